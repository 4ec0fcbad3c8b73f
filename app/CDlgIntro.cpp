/// @brief The start-up notice.
#include "app/CDlgIntro.h"

#include "app/CAppStrings.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CDlgIntro::CDlgIntro(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ctl_528"));
  setWindowTitle(QString::fromLatin1(CAppStrings::Pick("Important : avant de commencer...",
                                                       "Important: before you start...")));
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(QString::fromLatin1(CAppStrings::Pick(
                              "Yolvane range vos documents par cat\xE9gories et interroge les moteurs de recherche "
                              "et le r\xE9seau P2P pour vous.",
                              "Yolvane files your documents by category and searches the engines and the P2P "
                              "network for you.")),
                          this);
  text->setWordWrap(true);
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ctl_1"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}
