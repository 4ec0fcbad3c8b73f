/// @brief CMainFrame: the stand-in window and the message boxes.
#include "app/CMainFrame.h"

#include "app/CAppStrings.h"
#include "platform/Messages.h"
#include "platform/UiHooks.h"

#include <QListWidget>
#include <QPointer>
#include <QStatusBar>

namespace {

constexpr const char* kCaption = "Yolvane Community";

QPointer<CMainFrame>& mainWindow() {
  static QPointer<CMainFrame> frame;
  return frame;
}

}  // namespace

CMainFrame::CMainFrame()
    : m_console(new QListWidget(this)),
      m_receiver(this, [this](UINT m, WPARAM w, LPARAM l) { return OnMessage(m, w, l); }) {
  setWindowTitle(QString::fromLatin1(kCaption) + QStringLiteral(" V2.3"));
  m_console->setObjectName(QStringLiteral("console"));
  setCentralWidget(m_console);
  statusBar();  // made now, so that the window shows it from the start
  resize(800, 600);
  mainWindow() = this;
}

CMainFrame::~CMainFrame() = default;

CMainFrame* CMainFrame::MainWindow() { return mainWindow(); }

LRESULT CMainFrame::OnMessage(UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_YV_LOG_TEXT && wParam != 0) {
    const auto* line = reinterpret_cast<const std::string*>(wParam);
    m_console->addItem(QString::fromLatin1(line->data(), static_cast<qsizetype>(line->size())));
    m_console->scrollToBottom();
  }
  return 0;
}

int CMainFrame::ShowMessage(int kind, UINT id, const std::string& extra, int buttons) {
  std::string text = CAppStrings::Load(id);
  if (!extra.empty()) text += "\n" + extra;
  UINT type = buttons == 0 ? MB_OK : buttons == 4 ? MB_YESNO : MB_YESNOCANCEL;
  switch (kind) {
    case 0: type |= MB_ICONSTOP; break;
    case 1: type |= MB_ICONINFORMATION; break;
    case 2: type |= MB_ICONQUESTION; break;
    case 3: type |= MB_ICONEXCLAMATION; break;
    default: break;
  }
  return yv::ShowMessageBox(text, kCaption, type);
}

int CMainFrame::ShowMessageText(const std::string& text, UINT type) {
  return yv::ShowMessageBox(text, kCaption, type);
}
