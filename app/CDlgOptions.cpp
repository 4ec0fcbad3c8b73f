/// @brief The options sheet's stand-in.
#include "app/CDlgOptions.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

CDlgOptions::CDlgOptions(CInfosClient& user, QWidget* parent) : QDialog(parent), m_user(user) {
  setWindowTitle(QStringLiteral("Options"));
  auto* layout = new QVBoxLayout(this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ctl_2"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}
