/// @brief CTabOptionsUser: its controls, loading and registered state.
#include "app/CTabOptionsUser.h"

#include "app/CYolvaneApp.h"
#include "platform/Text.h"
#include "widgets/CDialogTools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Reverse of CDialogTools::Latin1, which fills the fields; characters outside Latin-1 are lost.
std::string fromQt(const QString& text) { return text.toLatin1().toStdString(); }

}  // namespace

// Makes a text field whose object name is ctl_ followed by the given name. The limit counts
// characters and applies to text set by the program as well as to typing: a stored login of 25
// characters is shown as its first 20, and saving returns those 20.
QLineEdit* CTabOptionsUser::Edit(const char* name, int limit) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QStringLiteral("ctl_") + QLatin1String(name));
  edit->setMaxLength(limit);
  Watch(edit);
  return edit;
}

// The check box counterpart of Edit, with the same naming; the text is taken as Latin-1.
QCheckBox* CTabOptionsUser::Check(const char* name, const char* text) {
  auto* box = new QCheckBox(QString::fromLatin1(text), this);
  box->setObjectName(QStringLiteral("ctl_") + QLatin1String(name));
  Watch(box);
  return box;
}

// Creates all the controls first, then arranges them. No values are loaded here; that is left to
// OnInitDialog.
CTabOptionsUser::CTabOptionsUser(QWidget* parent) : COptionsPage(parent) {
  setObjectName(QStringLiteral("dlg_%1").arg(IDD));
  m_checkEmail = Check("bEmail", "Email");
  m_editEmail = Edit("eMail", 50);
  m_editUserInfo = Edit("UserInfo", 200);
  m_editPassword = Edit("Password", 20);
  m_editPassword->setEchoMode(QLineEdit::Password);
  m_editLogin = Edit("Login", 20);
  m_checkLoginAtStart = Check("bLoginAtStart", "Memorize password");
  m_checkResume = Check("bResume", "Resume");
  m_editUID = Edit("UID", 10);
  m_checkAddress = Check("bAdress", "Address");
  m_checkCompany = Check("bCompany", "Company");
  m_checkName = Check("bName", "Name");
  m_checkPhone = Check("bPhone", "Phone");
  m_checkWeb = Check("bWeb", "Web");
  m_editAddress = Edit("sAddress", 200);
  m_editZip = Edit("sZip", 10);
  m_editCity = Edit("sCity", 30);
  m_editCompany = Edit("sCompany", 20);
  m_editCountry = Edit("sCountry", 20);
  m_editGroup = Edit("sGroup", 20);
  m_editPhone = Edit("sPhone", 20);
  m_editWeb = Edit("sWeb", 100);
  m_editFirstName = Edit("sFirstName", 20);
  m_editLastName = Edit("sLastName", 20);
  m_comboSpeed = new QComboBox(this);
  m_comboSpeed->setObjectName(QStringLiteral("ctl_Speed"));
  // The position in this list is the value kept in m_nSpeed: 36 Kb is 0, ADSL is 3 and T1 is 5.
  // Reordering or inserting entries would change the meaning of values already held; only
  // appending keeps them.
  m_comboSpeed->addItems({QStringLiteral("36 Kb"), QStringLiteral("56 Kb"), QStringLiteral("64 Kb"),
                          QStringLiteral("ADSL"), QStringLiteral("Cable"), QStringLiteral("T1")});
  Watch(m_comboSpeed);
  m_editUID->setEnabled(false);
  m_editGroup->setEnabled(false);

  m_groupRegistration = new QGroupBox(QStringLiteral("Enregistrement"), this);
  m_groupRegistration->setObjectName(QStringLiteral("ctl_grpRegistration"));
  m_labelRegistered = new QLabel(QStringLiteral("VOUS ETES ENREGISTRE. MERCI."), this);
  m_labelRegistered->setObjectName(QStringLiteral("ctl_stRegistered"));

  // The layout belongs to the group box, so the controls added to it become the box's children
  // although they were created with the page as parent.
  auto* grid = new QGridLayout(m_groupRegistration);
  // The last widget of each line uses row++, which places it on the current row and then moves on.
  // Login and password share row 0, and the memorize box opens row 1. A new control must go before
  // the widget that carries the increment, or it lands one row lower.
  int row = 0;
  auto label = [this](const char* text) { return new QLabel(QString::fromLatin1(text), this); };
  grid->addWidget(label("Login (*)"), row, 0);
  grid->addWidget(m_editLogin, row, 1);
  grid->addWidget(label("Password (*)"), row, 2);
  grid->addWidget(m_editPassword, row++, 3);
  grid->addWidget(m_checkLoginAtStart, row, 1);
  grid->addWidget(label("UID"), row, 2);
  grid->addWidget(m_editUID, row++, 3);
  grid->addWidget(m_checkEmail, row, 0);
  // The last two arguments are spans: one row and three columns, filling columns 1 to 3.
  grid->addWidget(m_editEmail, row++, 1, 1, 3);
  grid->addWidget(m_checkName, row, 0);
  grid->addWidget(m_editFirstName, row, 1);
  grid->addWidget(m_editLastName, row++, 2, 1, 2);
  grid->addWidget(m_checkCompany, row, 0);
  grid->addWidget(m_editCompany, row, 1);
  grid->addWidget(label("Group"), row, 2);
  grid->addWidget(m_editGroup, row++, 3);
  grid->addWidget(m_checkAddress, row, 0);
  grid->addWidget(m_editAddress, row++, 1, 1, 3);
  grid->addWidget(m_editZip, row, 1);
  grid->addWidget(m_editCity, row++, 2, 1, 2);
  grid->addWidget(label("Country"), row, 0);
  grid->addWidget(m_editCountry, row, 1);
  grid->addWidget(label("Connexion"), row, 2);
  grid->addWidget(m_comboSpeed, row++, 3);
  grid->addWidget(m_checkPhone, row, 0);
  grid->addWidget(m_editPhone, row, 1);
  grid->addWidget(m_checkWeb, row, 2);
  grid->addWidget(m_editWeb, row++, 3);
  grid->addWidget(m_checkResume, row, 0);
  grid->addWidget(m_editUserInfo, row++, 1, 1, 3);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_groupRegistration);
  layout->addWidget(m_labelRegistered);
  layout->addStretch();
}

void CTabOptionsUser::OnInitDialog() {
  // A copy, so edits on the page do not touch the application's record. Without an application
  // object the page shows what m_fields already holds.
  if (theApp != nullptr) m_fields = theApp->m_user;
  // The identifier is a number in the record but the field takes text, so it has its own string,
  // which must be ready before UpdateData shows it.
  m_strUID = yv::FormatC("%d", static_cast<int>(m_fields.m_nUID));
  UpdateData(false);
  UpdateRegisteredState();
}

// Two tables pair each control with its value and serve both directions, so a new text or flag
// needs a single row. The rows point into this page's own members. The combo is handled apart
// because its value is an index.
void CTabOptionsUser::UpdateData(bool save) {
  struct Text {
    QLineEdit* edit;
    std::string* value;
  } texts[] = {
      {m_editEmail, &m_fields.m_strEmail},         {m_editUserInfo, &m_fields.m_strUserInfo},
      {m_editPassword, &m_fields.m_strPassword},   {m_editLogin, &m_fields.m_strLogin},
      {m_editUID, &m_strUID},                      {m_editAddress, &m_fields.m_strAddress},
      {m_editZip, &m_fields.m_strZip},             {m_editCity, &m_fields.m_strCity},
      {m_editCompany, &m_fields.m_strCompany},     {m_editCountry, &m_fields.m_strCountry},
      {m_editGroup, &m_fields.m_strGroup},         {m_editPhone, &m_fields.m_strPhone},
      {m_editWeb, &m_fields.m_strWeb},             {m_editFirstName, &m_fields.m_strFirstName},
      {m_editLastName, &m_fields.m_strLastName},
  };
  // Flags are integers: saving writes 0 or 1, and loading treats any non-zero value as checked.
  struct Flag {
    QCheckBox* box;
    std::int32_t* value;
  } flags[] = {
      {m_checkEmail, &m_fields.m_bEmail},     {m_checkLoginAtStart, &m_fields.m_bLoginAtStart},
      {m_checkResume, &m_fields.m_bResume},   {m_checkAddress, &m_fields.m_bAddress},
      {m_checkCompany, &m_fields.m_bCompany}, {m_checkName, &m_fields.m_bName},
      {m_checkPhone, &m_fields.m_bPhone},     {m_checkWeb, &m_fields.m_bWeb},
  };
  if (save) {
    // Disabled fields are read back too, so the UID and the group return as displayed. The UID
    // goes to m_strUID, and m_fields.m_nUID is left alone.
    for (const Text& t : texts) *t.value = fromQt(t.edit->text());
    for (const Flag& f : flags) *f.value = f.box->isChecked() ? 1 : 0;
    m_fields.m_nSpeed = m_comboSpeed->currentIndex();
  } else {
    for (const Text& t : texts) t.edit->setText(CDialogTools::Latin1(*t.value));
    for (const Flag& f : flags) f.box->setChecked(*f.value != 0);
    // An index outside the list leaves the combo with no selection. With six entries, 0 to 5 are
    // accepted and 6 becomes -1; saving without a new choice then stores -1.
    m_comboSpeed->setCurrentIndex(m_fields.m_nSpeed >= 0 && m_fields.m_nSpeed < m_comboSpeed->count() ? m_fields.m_nSpeed
                                                                                                      : -1);
  }
}

void CTabOptionsUser::UpdateRegisteredState() {
  // Looks at the application's own record and not at the page's copy, so edits in progress have no
  // influence. Without an application object the user counts as not registered.
  const bool registered = theApp != nullptr && theApp->m_user.m_nUID != 0;
  for (QWidget* control : std::initializer_list<QWidget*>{
           m_checkName, m_checkCompany, m_checkAddress, m_checkWeb, m_checkPhone, m_checkResume, m_editFirstName,
           m_editLastName, m_editCompany, m_editAddress, m_editZip, m_editCity, m_editCountry, m_editWeb,
           m_editPhone, m_editUserInfo, m_comboSpeed})
    control->setEnabled(registered);
  // Only this label depends on the registration; the group box stays visible in both states.
  m_labelRegistered->setVisible(registered);
  // These five stay usable in both states, so an unregistered user can still fill in the email,
  // login and password.
  for (QWidget* control : std::initializer_list<QWidget*>{m_checkEmail, m_editEmail, m_editLogin, m_editPassword,
                                                          m_checkLoginAtStart})
    control->setEnabled(true);
  // The UID and the group appear in neither list above and stay disabled whether or not the user
  // is registered.
  m_editUID->setEnabled(false);
  m_editGroup->setEnabled(false);
}
