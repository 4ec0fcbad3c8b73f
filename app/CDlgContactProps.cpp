/// @brief CDlgContactProps: fifteen read-only fields; nothing is written back.
#include "app/CDlgContactProps.h"

#include "core/CYVContact.h"
#include "widgets/CDialogTools.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// Shows a contact's data in a form of read-only fields. The constructor creates each field through
// makeField under the object name "ctl_" plus a short key, and UpdateFields finds it again by that
// key to set its text. The filling runs once at construction and again at each show, so changes
// made to the contact in between appear.
QLineEdit* makeField(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QStringLiteral("ctl_") + QLatin1String(name));
  edit->setReadOnly(true);
  return edit;
}
}  // namespace

CDlgContactProps::CDlgContactProps(QWidget* parent, CYVContact* contact) : QDialog(parent), m_pContact(contact) {
  CDialogTools::Name(this, IDD);
  setWindowTitle(CDialogTools::Pick("Propri\xE9t\xE9 d'un contact", "Contact Properties"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // One label can head several fields side by side: "name1" and "name2" share the row "Nom".
  auto row = [&](const char* french, const char* english, std::initializer_list<const char*> names) {
    auto* line = new QHBoxLayout;
    for (const char* name : names) line->addWidget(makeField(this, name));
    form->addRow(CDialogTools::Pick(french, english), line);
  };
  row("Pseudonyme", "Nickname", {"pseudo"});
  row("UID", "UID", {"uid"});
  row("Groupe", "Group", {"group"});
  row("Cat\xE9gorie", "Category", {"category"});
  row("Nom", "Name", {"name1", "name2"});
  row("Compagnie", "Company", {"company"});
  row("Adresse", "Address", {"address1"});
  // The empty label makes this row a continuation of the address above.
  row("", "", {"address2", "address3"});
  row("Pays", "Country", {"country"});
  row("T\xE9l\xE9phone", "Phone", {"phone"});
  row("Email", "Email", {"email"});
  row("Web", "Web", {"web"});
  row("Informations", "Resume", {"resume"});
  layout->addLayout(form);
  layout->addWidget(CDialogTools::Buttons(this, QDialogButtonBox::Ok));
  // Comes last, since the fields have to exist before they can be found by name.
  UpdateFields();
}

QLineEdit* CDlgContactProps::Field(const char* name) {
  // A key without a field gives null, and UpdateFields uses the result directly, so its keys must
  // match those of the rows.
  return findChild<QLineEdit*>(QStringLiteral("ctl_") + QLatin1String(name));
}

void CDlgContactProps::UpdateFields() {
  // Without a contact the form simply stays blank.
  if (m_pContact == nullptr) return;
  const CYVContact& c = *m_pContact;
  // The entries of m_strInfo are taken by fixed position, not in form order: the group, third on
  // the form, is entry 9.
  auto set = [&](const char* name, const std::string& text) { Field(name)->setText(CDialogTools::Latin1(text)); };
  set("pseudo", c.m_strPseudo);
  set("uid", std::to_string(static_cast<int>(c.m_nUID)));
  set("group", c.m_strInfo[9]);
  set("category", c.m_strLabel);
  set("name1", c.m_strInfo[0]);
  set("name2", c.m_strInfo[1]);
  set("company", c.m_strInfo[2]);
  set("address1", c.m_strInfo[3]);
  set("address2", c.m_strInfo[4]);
  set("address3", c.m_strInfo[5]);
  set("country", c.m_strInfo[6]);
  set("phone", c.m_strInfo[7]);
  set("email", c.m_strEmail);
  set("web", c.m_strInfo[8]);
  set("resume", c.m_strResume);
}

void CDlgContactProps::showEvent(QShowEvent* event) {
  // The contact is read again through the stored pointer, so it must still exist at every show.
  UpdateFields();
  QDialog::showEvent(event);
}
