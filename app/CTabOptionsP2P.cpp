/// @brief CTabOptionsP2P: its controls, loading and validation.
#include "app/CTabOptionsP2P.h"

#include "app/CDlgProxy.h"
#include "app/CMainFrame.h"
#include "platform/CYVRegistry.h"
#include "widgets/CDialogTools.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

constexpr const char* kSection = "P2P";

/// The field's number; false when it is empty or not a number.
bool readNumber(QLineEdit* edit, std::int32_t& out) {
  bool ok = false;
  // toInt also fails on overflow, so 99999999999 is refused just like an empty field. Surrounding
  // blanks are accepted.
  const int value = edit->text().trimmed().toInt(&ok);
  if (ok) out = value;
  return ok;
}

// The registry holds unsigned values; 0xFFFFFFFF comes back as -1, which the clamps in
// OnInitDialog rely on.
std::int32_t signedValue(const CYVRegistry& registry, const char* name, DWORD def) {
  return static_cast<std::int32_t>(registry.GetDWord(kSection, name, def));
}

}  // namespace

std::string CTabOptionsP2P::DefaultServer() { return YV_CENTRAL_HOST ":80:http"; }

CTabOptionsP2P::CTabOptionsP2P(QWidget* parent)
    : COptionsPage(parent),
      m_btnConfigure(new QPushButton(CDialogTools::Pick("Configurer", "Configure"), this)),
      m_checkOnline(new QCheckBox(CDialogTools::Pick("Online au d\xE9marrage", "Online at startup"), this)),
      m_editEnergy(new QLineEdit(this)),
      m_editNbCtc(new QLineEdit(this)),
      m_editPertinence(new QLineEdit(this)),
      m_editNode(new QLineEdit(this)),
      m_checkProxy(new QCheckBox(QStringLiteral("proxy"), this)) {
  setObjectName(QStringLiteral("dlg_%1").arg(IDD));
  m_btnConfigure->setObjectName(QStringLiteral("ctl_m_btnConfigure"));
  m_checkOnline->setObjectName(QStringLiteral("ctl_m_bOnlineAtStart"));
  m_editEnergy->setObjectName(QStringLiteral("ctl_m_nEnergyQry"));
  m_editNbCtc->setObjectName(QStringLiteral("ctl_m_nNbCtcByQry"));
  m_editPertinence->setObjectName(QStringLiteral("ctl_m_nPertinenceQry"));
  m_editNode->setObjectName(QStringLiteral("ctl_m_strMainP2PNode"));
  m_checkProxy->setObjectName(QStringLiteral("ctl_m_bUseProxy"));
  for (QLineEdit* number : {m_editEnergy, m_editNbCtc, m_editPertinence}) {
    // Limits typing to digits but accepts an empty field and any length, so presence and range are
    // left to UpdateData. Text set by the program is not filtered.
    number->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), number));
    Watch(number);
  }
  Watch(m_checkOnline);
  Watch(m_editNode);
  Watch(m_checkProxy);
  // clicked comes from the user's action and not from setChecked. Loading the page therefore does
  // not reach OnProxyCheck, and OnInitDialog has to set the button's state itself.
  connect(m_checkProxy, &QCheckBox::clicked, this, [this] { OnProxyCheck(); });
  connect(m_btnConfigure, &QPushButton::clicked, this, [this] { OnConfigure(); });

  auto* form = new QFormLayout;
  form->addRow(QString(), m_checkOnline);
  form->addRow(CDialogTools::Pick("Energie d'une requ\xEAte (1-100)", "Query energy (0-100)"), m_editEnergy);
  form->addRow(CDialogTools::Pick("Nombre de contacts par requ\xEAte (1-10)", "Number of contacts by query (1-10)"),
               m_editNbCtc);
  form->addRow(CDialogTools::Pick("Pertinence d\xE9sir\xE9" "e (0 - 100)", "Query Pertinence (0-100)"), m_editPertinence);
  form->addRow(QStringLiteral("P2P"), m_editNode);
  form->addRow(m_checkProxy, m_btnConfigure);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addStretch();
}

void CTabOptionsP2P::OnInitDialog() {
  // Starts disabled, and is enabled below only when the stored proxy flag is non-zero.
  m_btnConfigure->setEnabled(false);
  CYVRegistry registry;
  m_bOnlineAtStart = static_cast<int>(registry.GetDWord(kSection, "bOnlineAtStart", 1));
  m_nEnergyQry = signedValue(registry, "EnergyQry", 100);
  m_nPertinenceQry = signedValue(registry, "PertinenceQry", 80);
  m_nNbCtcByQry = signedValue(registry, "NbCtcByQry", 3);
  m_strMainP2PNode = registry.GetString(kSection, "MainP2PNode", DefaultServer());
  m_bUseProxy = static_cast<int>(registry.GetDWord(kSection, "UseProxy", 0));
  if (m_bUseProxy != 0) m_btnConfigure->setEnabled(true);
  // Signed comparisons: a stored -1 stays -1.
  if (m_nEnergyQry > 100) m_nEnergyQry = 100;
  if (m_nNbCtcByQry > 10) m_nNbCtcByQry = 10;
  if (m_nPertinenceQry > 100) m_nPertinenceQry = 100;
  // A stored zero is replaced by the default, while the tests above cut values that are too large:
  // an energy of 250 becomes 100, and so does 0.
  if (m_nEnergyQry == 0) m_nEnergyQry = 100;
  if (m_nNbCtcByQry == 0) m_nNbCtcByQry = 3;
  if (m_nPertinenceQry == 0) m_nPertinenceQry = 80;
  // Overrides whatever was read and clamped: a stored 7 passes the tests above as 7 and still
  // becomes 3. The field, disabled below, then shows a value that passes the 1 to 10 check on
  // saving.
  m_nNbCtcByQry = 3;
  m_editNbCtc->setEnabled(false);
  // Last, so that the fields show the adjusted values and not the stored ones.
  UpdateData(false);
}

bool CTabOptionsP2P::UpdateData(bool save) {
  if (!save) {
    m_checkOnline->setChecked(m_bOnlineAtStart != 0);
    m_editEnergy->setText(QString::number(m_nEnergyQry));
    m_editNbCtc->setText(QString::number(m_nNbCtcByQry));
    m_editPertinence->setText(QString::number(m_nPertinenceQry));
    m_editNode->setText(CDialogTools::Latin1(m_strMainP2PNode));
    m_checkProxy->setChecked(m_bUseProxy != 0);
    return true;
  }
  // Each row ties a field to its member, its inclusive range and its message number. The order of
  // the rows decides which bad field is reported first. The pertinence row spans the whole integer
  // range, so only text that is not a number is refused there.
  struct Number {
    QLineEdit* edit;
    std::int32_t* member;
    std::int32_t low;
    std::int32_t high;
    UINT message;
  } numbers[] = {
      {m_editEnergy, &m_nEnergyQry, 1, 100, 62071},
      {m_editNbCtc, &m_nNbCtcByQry, 1, 10, 62072},
      {m_editPertinence, &m_nPertinenceQry, INT32_MIN, INT32_MAX, 62073},
  };
  // Holds the parsed numbers until all three have passed, so a refusal leaves the members as they
  // were.
  std::int32_t values[3] = {};
  for (int i = 0; i < 3; ++i) {
    const Number& n = numbers[i];
    // The bounds are compared only after a successful read. An energy of 150 is read, exceeds 100,
    // shows message 62071 and ends the call; the later fields are not examined.
    if (!readNumber(n.edit, values[i]) || values[i] < n.low || values[i] > n.high) {
      CMainFrame::ShowMessage(3, n.message, "", 0);
      n.edit->setFocus();
      n.edit->selectAll();
      return false;
    }
  }
  // Nothing of the page changes until every field passed.
  for (int i = 0; i < 3; ++i) *numbers[i].member = values[i];
  // Reached only when the three numbers are valid, so these settings too keep their old values
  // after a refusal.
  m_bOnlineAtStart = m_checkOnline->isChecked() ? 1 : 0;
  // Stored as Latin-1, matching the conversion used when the field is filled.
  m_strMainP2PNode = m_editNode->text().toLatin1().toStdString();
  m_bUseProxy = m_checkProxy->isChecked() ? 1 : 0;
  return true;
}

void CTabOptionsP2P::OnProxyCheck() {
  m_btnConfigure->setEnabled(m_checkProxy->isChecked());
}

void CTabOptionsP2P::OnConfigure() {
  CDlgProxy proxy(this);
  proxy.DoModal();
}
