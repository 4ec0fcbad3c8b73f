/// @brief CDlgLogin: its controls and OnOK.
#include "app/CDlgLogin.h"

#include "app/CMainFrame.h"
#include "platform/CYVRegistry.h"
#include "platform/SecretStore.h"
#include "pluginapi/CInfosClient.h"
#include "widgets/CAppStrings.h"
#include "widgets/CModalRunner.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString latin1(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string fromQt(const QString& text) {
  QByteArray bytes = text.toLatin1();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool secretStoreAvailable() {
  std::shared_ptr<yv::SecretStore> store = yv::CurrentSecretStore();
  return store && store->Available();
}

}  // namespace

CDlgLogin::CDlgLogin(CInfosClient& user)
    : QDialog(nullptr),
      m_strPassword(user.m_strPassword),
      m_strLogin(user.m_strLogin),
      m_user(user),
      m_editLogin(new QLineEdit(this)),
      m_editPassword(new QLineEdit(this)),
      m_checkRemember(new QCheckBox(this)) {
  setWindowTitle(QStringLiteral("Login"));
  m_editLogin->setObjectName(QStringLiteral("ctl_1057"));
  m_editLogin->setEnabled(false);
  m_editPassword->setObjectName(QStringLiteral("ctl_1107"));
  m_editPassword->setEchoMode(QLineEdit::Password);
  m_checkRemember->setObjectName(QStringLiteral("ctl_1162"));
  m_checkRemember->setText(latin1(CAppStrings::Pick("M\xE9moriser le mot de passe", "Do not ask again")));

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("ctl_1"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(latin1(CAppStrings::Pick("Annuler", "Cancel")), this);
  cancel->setObjectName(QStringLiteral("ctl_2"));
  connect(ok, &QPushButton::clicked, this, &CDlgLogin::accept);
  connect(cancel, &QPushButton::clicked, this, &CDlgLogin::reject);

  auto* form = new QFormLayout;
  form->addRow(latin1(CAppStrings::Pick("Login :", "Login :")), m_editLogin);
  form->addRow(latin1(CAppStrings::Pick("Mot de passe :", "Password :")), m_editPassword);
  form->addRow(QString(), m_checkRemember);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
}

int CDlgLogin::DoModal() {
  UpdateData(false);
  return CModalRunner::Run(*this);
}

void CDlgLogin::UpdateData(bool save) {
  if (save) {
    m_strTyped = fromQt(m_editPassword->text());
    m_bRemember = m_checkRemember->isChecked();
  } else {
    m_editLogin->setText(latin1(m_strLogin));
    m_editPassword->setText(latin1(m_strTyped));
    m_checkRemember->setChecked(m_bRemember);
  }
}

void CDlgLogin::accept() {
  UpdateData(true);
  if (m_user.m_bPasswordKnown) {
    if (m_strTyped != m_strPassword) {
      CMainFrame::ShowMessage(3, 61460, "", 0);
      return;  // stays open; no limit on attempts
    }
  } else {
    // No stored password could be read (none was kept, or there is no
    // keyring): there is nothing to compare with, so the typed text is the
    // password of this run. The central server checks it on going online.
    m_strPassword = m_strTyped;
    m_user.m_strPassword = m_strTyped;
  }
  if (m_bRemember) {
    // Remembering needs the keyring: the password is never kept in the
    // settings file, and "no login at start" without it would go online
    // with no password.
    bool saved = false;
    if (secretStoreAvailable()) {
      m_user.m_bLoginAtStart = 1;
      saved = m_user.SaveToRegistry();
      if (!saved) {
        m_user.m_bLoginAtStart = 0;
        CYVRegistry().SetDWord("User Login", "bLoginAtStart", 0);
      }
    }
    if (!saved) CMainFrame::ShowMessage(3, 62001, "", 0);
  }
  QDialog::accept();
}
