/// @brief CDlgSendMail: the stand-in mail dialog and its recipients.
#include "app/CDlgSendMail.h"

#include "app/CDialogTools.h"

#include <QLineEdit>
#include <QVBoxLayout>

CDlgSendMail::CDlgSendMail(QWidget* parent) : QDialog(parent) {
  CDialogTools::Name(this, IDD);
  setWindowTitle(CDialogTools::Pick("Envoyer un email", "Send an email"));
  auto* layout = new QVBoxLayout(this);
  auto* to = new QLineEdit(this);
  to->setObjectName(QStringLiteral("ctl_1005"));
  to->setReadOnly(true);
  layout->addWidget(to);
  layout->addWidget(CDialogTools::Buttons(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
}

void CDlgSendMail::showEvent(QShowEvent* event) {
  findChild<QLineEdit*>(QStringLiteral("ctl_1005"))->setText(CDialogTools::Latin1(m_strTo));
  QDialog::showEvent(event);
}
