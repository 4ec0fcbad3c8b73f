/// @brief CQuitOnSignal: the self-pipe and its notifier.
#include "app/CQuitOnSignal.h"

#include "app/CYolvaneApp.h"
#include "widgets/CModalRunner.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_writeEnd = -1;

/// How often a close held back by a modal window or a wait is tried again.
constexpr int kRetryMs = 50;

extern "C" void onQuitSignal(int) {
  int saved = errno;
  char byte = 1;
  if (g_writeEnd >= 0) {
    ssize_t written = ::write(g_writeEnd, &byte, 1);  // a full pipe already holds a request
    (void)written;
  }
  errno = saved;
}

void setHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

CQuitOnSignal::CQuitOnSignal(QWidget& window) : m_window(window) {
  if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;  // the signals keep their default: the process ends
  m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &CQuitOnSignal::OnSignal);
  g_writeEnd = m_pipe[1];
  setHandler(&onQuitSignal);
}

CQuitOnSignal::~CQuitOnSignal() {
  if (m_pipe[0] < 0) return;
  setHandler(SIG_DFL);
  g_writeEnd = -1;
  ::close(m_pipe[0]);
  ::close(m_pipe[1]);
}

void CQuitOnSignal::OnSignal() {
  char buffer[64];
  while (::read(m_pipe[0], buffer, sizeof buffer) > 0) {
  }
  if (m_bClosing) return;  // already on its way
  m_bClosing = true;
  CloseWhenFree();
}

void CQuitOnSignal::CloseWhenFree() {
  const bool waiting = theApp != nullptr && theApp->IsWaiting();
  if (CModalRunner::IsRunning() || waiting) {
    // The innermost first: its loop ends, and the next is closed at the
    // next try.
    if (QWidget* popup = QApplication::activePopupWidget()) {
      popup->close();
    } else if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      dialog->done(QDialog::Rejected);
    }
    QTimer::singleShot(kRetryMs, this, &CQuitOnSignal::CloseWhenFree);
    return;
  }
  m_bClosing = false;
  m_window.close();
}
