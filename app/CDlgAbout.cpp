/// @brief CDlgAbout: the credits' calling pattern: open, run at each paint,
/// close when the window goes.
#include "app/CDlgAbout.h"

#include "app/CYolvaneApp.h"
#include "widgets/CDialogTools.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the About box and drives the credits drawn in its upper area. The first show opens them
// on that area, each paint event of the area then runs them through the event filter, and the
// destructor closes them.
CDlgAbout::CDlgAbout(QWidget* parent) : QDialog(parent), m_pCredits(new QWidget(this)) {
  CDialogTools::Name(this, IDD);
  setWindowTitle(QStringLiteral("About"));
  m_pCredits->setObjectName(QStringLiteral("ctl_credits"));
  m_pCredits->setMinimumSize(320, 200);
  m_pCredits->installEventFilter(this);
  auto* text = new QLabel(QStringLiteral("Yolvane Community V2.3"), this);
  text->setObjectName(QStringLiteral("ctl_static"));
  text->setAlignment(Qt::AlignCenter);
  auto* buttons = CDialogTools::Buttons(this, QDialogButtonBox::Ok);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ctl_1"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pCredits, 1);
  layout->addWidget(text);
  layout->addWidget(buttons);
}

// The child widgets are deleted later, by the QWidget base, so m_pCredits still exists here.
CDlgAbout::~CDlgAbout() {
  // The window goes: the animation stops before the area it draws in.
  m_credits.close();
}

void CDlgAbout::OnInitDialog() {
  // Every show comes through here; the flag keeps the credits from being opened twice.
  if (m_bInitialised) return;
  m_bInitialised = true;
  m_credits.open(m_pCredits, g_strInstallPath);
}

void CDlgAbout::showEvent(QShowEvent* event) {
  OnInitDialog();
  QDialog::showEvent(event);
}

bool CDlgAbout::eventFilter(QObject* watched, QEvent* event) {
  // Paints that come before the opening are passed over.
  if (watched == m_pCredits && event->type() == QEvent::Paint && m_bInitialised) m_credits.run();
  return QDialog::eventFilter(watched, event);
}
