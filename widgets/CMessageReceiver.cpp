/// @brief CMessageReceiver: registration, the exception guard and the
/// repaint hook.
#include "widgets/CMessageReceiver.h"

#include "platform/UiHooks.h"
#include "widgets/CQtDispatcher.h"

#include <map>

namespace {

// Handle to receiver; touched on the user-interface thread only.
std::map<HWND, CMessageReceiver*>& receivers() {
  static std::map<HWND, CMessageReceiver*> map;
  return map;
}

void repaintNow(HWND window) {
  if (QWidget* widget = CMessageReceiver::WidgetOf(window)) widget->repaint();
}

}  // namespace

CMessageReceiver::CMessageReceiver(QWidget* widget, Handler handler)
    : m_widget(widget), m_handler(std::move(handler)) {
  CQtDispatcher* dispatcher = CQtDispatcher::Instance();
  if (dispatcher == nullptr) return;  // no user-interface thread: a window without a handle
  m_hWnd = yv::RegisterReceiver(*dispatcher, [this](UINT m, WPARAM w, LPARAM l) { return Receive(m, w, l); });
  if (m_hWnd != 0) receivers()[m_hWnd] = this;
}

CMessageReceiver::~CMessageReceiver() {
  if (m_hWnd == 0) return;
  yv::UnregisterReceiver(m_hWnd);
  receivers().erase(m_hWnd);
}

LRESULT CMessageReceiver::Receive(UINT msg, WPARAM wParam, LPARAM lParam) {
  try {
    return m_handler ? m_handler(msg, wParam, lParam) : 0;
  } catch (...) {
    return 0;
  }
}

QWidget* CMessageReceiver::WidgetOf(HWND window) {
  auto it = receivers().find(window);
  return it == receivers().end() ? nullptr : it->second->Widget();
}

HWND CMessageReceiver::HandleOf(const QWidget* widget) {
  if (widget == nullptr) return 0;
  for (const auto& [window, receiver] : receivers())
    if (receiver->Widget() == widget) return window;
  return 0;
}

void CMessageReceiver::InstallRepaintHook() {
  yv::SetRepaintHook([](HWND window) {
    CQtDispatcher* dispatcher = CQtDispatcher::Instance();
    if (dispatcher == nullptr) return;
    if (dispatcher->IsDispatchThread()) {
      repaintNow(window);
    } else {
      // The widget is looked up when the task runs: the window may be gone by then.
      dispatcher->Dispatch([window] { repaintNow(window); });
    }
  });
}
