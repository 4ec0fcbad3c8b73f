/// @brief CDlgSendMail: its controls and the sending.
#include "app/CDlgSendMail.h"

#include "app/CMapiMail.h"
#include "widgets/CDialogTools.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Sends one text to several recipients as separate mails. The caller fills m_strTo, which is only
// displayed, and m_pAddresses, which decides who gets a mail; showEvent displays the first and
// OnOK walks the second.
CDlgSendMail::CDlgSendMail(QWidget* parent)
    : QDialog(parent), m_editTo(new QLineEdit(this)), m_editSubject(new QLineEdit(this)), m_editBody(new QPlainTextEdit(this)) {
  CDialogTools::Name(this, IDD);
  setWindowTitle(CDialogTools::Pick("Envoyer un email", "Send an email"));
  m_editTo->setObjectName(QStringLiteral("ctl_1005"));
  m_editTo->setReadOnly(true);
  m_editSubject->setObjectName(QStringLiteral("ctl_1254"));
  m_editBody->setObjectName(QStringLiteral("ctl_1255"));
  auto* form = new QFormLayout;
  form->addRow(CDialogTools::Pick("A", "To"), m_editTo);
  form->addRow(CDialogTools::Pick("Titre", "Title"), m_editSubject);
  auto* buttons = CDialogTools::Buttons(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ctl_1"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ctl_2"));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(m_editBody);
  layout->addWidget(buttons);
}

void CDlgSendMail::showEvent(QShowEvent* event) {
  // Copied on show, because the caller sets m_strTo after construction.
  m_editTo->setText(CDialogTools::Latin1(m_strTo));
  QDialog::showEvent(event);
}

void CDlgSendMail::OnOK() {
  // Subject and body are reduced to Latin-1, so other characters are lost.
  m_strSubject = m_editSubject->text().toLatin1().toStdString();
  m_strBody = m_editBody->toPlainText().toLatin1().toStdString();
  CMapiMail mail;
  // Every recipient is tried: one address refused says nothing of the next.
  if (m_pAddresses != nullptr)
    for (const std::string& address : *m_pAddresses) mail.Send(address, m_strSubject, m_strBody);
  QDialog::accept();
}
