/// @brief CDlgProxy: loading and storing the proxy settings.
#include "app/CDlgProxy.h"

#include "app/CMainFrame.h"
#include "platform/CYVRegistry.h"
#include "platform/SecretStore.h"
#include "widgets/CDialogTools.h"
#include "widgets/CModalRunner.h"

#include <QPushButton>
#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <optional>

namespace {

// Loads the peer network's proxy settings into a form and writes them back on OK. Values travel in
// two steps: OnInitDialog and OnOK move them between the registry and the members, and UpdateData
// moves them between the members and the widgets. The password takes its own path through the
// protected store, with a fallback in memory that ProxyPassword, OnOK and ForgetSessionPassword
// share. The fields must be loaded before the dialog runs, which DoModal takes care of.
constexpr const char* kSection = "P2P";

/// The password of this run when no store could keep it.
std::optional<std::string>& sessionPassword() {
  // One value for the whole process, so it outlives the dialog that set it; no value means that
  // the store is asked instead.
  static std::optional<std::string> password;
  return password;
}

// Characters outside Latin-1 do not survive this conversion.
std::string fromQt(const QString& text) { return text.toLatin1().toStdString(); }

}  // namespace

CDlgProxy::CDlgProxy(QWidget* parent)
    : QDialog(parent),
      m_editPassword(new QLineEdit(this)),
      m_editLogin(new QLineEdit(this)),
      m_checkLogin(new QCheckBox(QStringLiteral("Login"), this)),
      m_editProxy(new QLineEdit(this)) {
  CDialogTools::Name(this, IDD);
  setWindowTitle(QStringLiteral("Dialog"));
  m_editProxy->setObjectName(QStringLiteral("ctl_m_strIPproxy"));
  m_checkLogin->setObjectName(QStringLiteral("ctl_m_bUseLogin"));
  m_editLogin->setObjectName(QStringLiteral("ctl_m_strProxyLogin"));
  m_editPassword->setObjectName(QStringLiteral("ctl_m_strProxyPW"));
  m_editPassword->setEchoMode(QLineEdit::Password);
  connect(m_checkLogin, &QCheckBox::clicked, this, [this] { OnLoginCheck(); });

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("IP Proxy"), m_editProxy);
  form->addRow(QString(), m_checkLogin);
  form->addRow(QStringLiteral("Login"), m_editLogin);
  form->addRow(QStringLiteral("Password"), m_editPassword);
  auto* buttons = CDialogTools::Buttons(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ctl_1"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ctl_2"));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

int CDlgProxy::DoModal() {
  OnInitDialog();
  return CModalRunner::Run(*this);
}

std::string CDlgProxy::ProxyPassword() {
  // The kept password goes first, because the store that refused it may still hold an older one.
  if (sessionPassword()) return *sessionPassword();
  std::string password;
  bool wasPlain = false;
  yv::ReadProtected(CYVRegistry(), kSection, "ProxyPW", password, &wasPlain);
  return password;
}

void CDlgProxy::ForgetSessionPassword() { sessionPassword().reset(); }

// True copies the widgets into the members, false copies the members into the widgets.
void CDlgProxy::UpdateData(bool save) {
  if (save) {
    m_strIPproxy = fromQt(m_editProxy->text());
    m_bUseLogin = m_checkLogin->isChecked() ? 1 : 0;
    m_strProxyLogin = fromQt(m_editLogin->text());
    m_strProxyPW = fromQt(m_editPassword->text());
  } else {
    m_editProxy->setText(CDialogTools::Latin1(m_strIPproxy));
    m_checkLogin->setChecked(m_bUseLogin != 0);
    m_editLogin->setText(CDialogTools::Latin1(m_strProxyLogin));
    m_editPassword->setText(CDialogTools::Latin1(m_strProxyPW));
  }
}

void CDlgProxy::OnInitDialog() {
  CYVRegistry registry;
  m_strIPproxy = registry.GetString(kSection, "IPproxy", "000.000.000.000:0000");
  m_bUseLogin = static_cast<int>(registry.GetDWord(kSection, "UseLogin", 0));
  m_strProxyLogin = registry.GetString(kSection, "ProxyLogin", "");
  m_strProxyPW = ProxyPassword();
  UpdateData(false);
  m_editLogin->setEnabled(m_bUseLogin != 0);
  m_editPassword->setEnabled(m_bUseLogin != 0);
}

void CDlgProxy::OnLoginCheck() {
  // Turns the tick into 0 or 1 in m_bUseLogin, which the two lines below depend on.
  UpdateData(true);
  m_editLogin->setEnabled(m_bUseLogin != 0);
  m_editPassword->setEnabled(m_bUseLogin != 0);
}

void CDlgProxy::OnOK() {
  UpdateData(true);
  CYVRegistry registry;
  registry.SetString(kSection, "IPproxy", m_strIPproxy);
  registry.SetDWord(kSection, "UseLogin", static_cast<DWORD>(m_bUseLogin));
  if (m_bUseLogin == 0) {
    // Unticking "Login" is how the user removes the stored proxy secrets.
    registry.SetString(kSection, "ProxyLogin", "");
    // If the protected write fails, the entry is emptied by a plain write instead.
    if (!yv::WriteProtected(registry, kSection, "ProxyPW", "")) registry.SetString(kSection, "ProxyPW", "");
    sessionPassword().reset();
  } else {
    // An empty login field leaves the stored login as it is, like the password below.
    if (!m_strProxyLogin.empty()) registry.SetString(kSection, "ProxyLogin", m_strProxyLogin);
    // An empty field keeps the stored password.
    if (!m_strProxyPW.empty()) {
      if (yv::WriteProtected(registry, kSection, "ProxyPW", m_strProxyPW)) {
        // The store now has the newer password; a value still kept here would win over it in
        // ProxyPassword.
        sessionPassword().reset();
      } else {
        // Never in the settings: for this run only.
        sessionPassword() = m_strProxyPW;
        CMainFrame::ShowMessage(3, 62070, "", 0);
      }
    }
  }
  // Must name the base class: this class's accept() calls OnOK, so an unqualified call would
  // recurse without end.
  QDialog::accept();
}
