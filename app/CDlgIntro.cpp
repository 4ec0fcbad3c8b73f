/// @brief CDlgIntro: the notice's texts and buttons.
#include "app/CDlgIntro.h"

#include "app/AppUrls.h"
#include "app/CYolvaneApp.h"
#include "platform/CYVRegistry.h"
#include "widgets/CDialogTools.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Shows two explanatory boxes, each with a button that opens an address, and a check box that can
// suppress the notice. The addresses come from the settings, with build-time defaults, and are
// looked up at each click, so a changed setting takes effect while the window is open. The buttons
// leave the window open; OK records the check box and closes it.
std::string CDlgIntro::TutorialUrl() { return CYVRegistry().GetString("Options", "TutorialUrl", YV_TUTORIAL_URL); }

std::string CDlgIntro::RegisterUrl() { return CYVRegistry().GetString("Options", "RegisterUrl", YV_REGISTER_URL); }

CDlgIntro::CDlgIntro(QWidget* parent)
    : QDialog(parent),
      m_checkHide(new QCheckBox(CDialogTools::Pick("Ne plus afficher cette fenetre au d\xE9marrage",
                                                   "Do not show this window at start again"),
                                this)) {
  CDialogTools::Name(this, IDD);
  setWindowTitle(CDialogTools::Pick("Important : avant de commencer...", "Important : before using Yolvane..."));
  m_checkHide->setObjectName(QStringLiteral("ctl_1236"));

  // Builds one titled box with its text above its button. The button is created with the dialog as
  // parent, but adding it to the box's layout makes the box its parent, so the box then deletes
  // it.
  auto group = [this](const char* title, const char* french, const char* english, QPushButton* button) {
    auto* box = new QGroupBox(QString::fromLatin1(title), this);
    auto* text = new QLabel(CDialogTools::Pick(french, english), box);
    // Without wrapping, each paragraph would stay on one line and stretch the dialog to its width.
    text->setWordWrap(true);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(text);
    layout->addWidget(button, 0, Qt::AlignRight);
    return box;
  };
  auto* tutorial = new QPushButton(CDialogTools::Pick("Ouvrir le tutoriel", "Open the tutorial"), this);
  tutorial->setObjectName(QStringLiteral("ctl_1290"));
  connect(tutorial, &QPushButton::clicked, this, &CDlgIntro::OnTutorial);
  auto* registration = new QPushButton(
      CDialogTools::Pick("Obtenir un login et un mot de passe", "Get a login and a password"), this);
  registration->setObjectName(QStringLiteral("ctl_1292"));
  connect(registration, &QPushButton::clicked, this, &CDlgIntro::OnRegister);

  auto* buttons = CDialogTools::Buttons(this, QDialogButtonBox::Ok);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ctl_1"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group("Tutoriel",
                          "Avant d'utiliser Yolvane, suivez le tutoriel : il montre en quelques pages comment "
                          "classer vos documents et lancer vos requ\xEAtes. Vous le retrouverez plus tard dans le "
                          "menu d'aide.",
                          "Before using Yolvane, follow the tutorial: in a few pages it shows how to file your "
                          "documents and run your queries. You will find it later in the help menu too.",
                          tutorial));
  layout->addWidget(group("Enregistrement",
                          "Pour utiliser le r\xE9seau P2P il vous faut un login et un mot de passe. Si vous ne les "
                          "avez pas re\xE7us par e-mail, enregistrez-vous aupr\xE8s du serveur central que vous "
                          "utilisez.",
                          "The P2P network needs a login and a password. If you did not receive them by e-mail, "
                          "register with the central server you use.",
                          registration));
  layout->addWidget(m_checkHide);
  layout->addWidget(buttons);
}

// Does not close the dialog, so the user can open the tutorial and then still register or tick the
// box.
void CDlgIntro::OnTutorial() {
  std::string address = TutorialUrl();
  // A failed opening shows its box; the notice stays.
  if (theApp != nullptr) theApp->OpenUrl(address);
}

void CDlgIntro::OnRegister() {
  std::string address = RegisterUrl();
  if (theApp != nullptr) theApp->OpenUrl(address);
}

// Reached through accept(). Escape goes to QDialog::reject instead, so a ticked box is then not
// stored.
void CDlgIntro::OnOK() {
  m_bHideIntro = m_checkHide->isChecked() ? 1 : 0;
  // Written only when the box is ticked. An unticked box leaves the stored value as it was, and 0
  // is not written.
  if (m_bHideIntro != 0) CYVRegistry().SetDWord("", "bHideIntro", 1);
  // The base version is named because accept() in this class calls OnOK; an unqualified call would
  // loop.
  QDialog::accept();
}
