/// @brief What a program window that receives notifications uses: its
/// window handle, its handler, and the repaint hook that reaches it.
#pragma once

#include "platform/Messages.h"

#include <QPointer>
#include <QWidget>

/// Registers the handler with the user-interface thread's dispatcher
/// (CQtDispatcher) and hands out the window's handle, the HWND that the
/// model and the peer plug-in send to. Make it on the user-interface thread,
/// usually as a member of the window; it unregisters when destroyed, and a
/// sender still waiting for it then gets 0.
///
/// An exception that escapes the handler is caught here and the result is 0,
/// with nothing shown, as the frame's window procedure swallowed them.
///
/// A handler must never wait for a worker thread or for the peer plug-in's
/// threads: they may be blocked in a send to this very window, and would
/// wait for the handler in turn.
class CMessageReceiver {
 public:
  using Handler = yv::MessageHandler;

  /// widget is the window repainted by yv::RepaintWindowNow on this handle
  /// (may be null).
  CMessageReceiver(QWidget* widget, Handler handler);
  ~CMessageReceiver();
  CMessageReceiver(const CMessageReceiver&) = delete;
  CMessageReceiver& operator=(const CMessageReceiver&) = delete;

  /// The window handle (never 0 while registered).
  HWND Handle() const { return m_hWnd; }
  QWidget* Widget() const { return m_widget; }

  /// The widget of a live receiver, or null. User-interface thread only.
  static QWidget* WidgetOf(HWND window);
  /// The handle of a live receiver whose widget it is, or 0.
  static HWND HandleOf(const QWidget* widget);

  /// Installs the repaint hook: on the user-interface thread the window is
  /// repainted at once; from another thread the repaint is queued there and
  /// the caller goes on without waiting.
  static void InstallRepaintHook();

 private:
  LRESULT Receive(UINT msg, WPARAM wParam, LPARAM lParam);

  QPointer<QWidget> m_widget;
  Handler m_handler;
  HWND m_hWnd = 0;
};
