/// @brief What the program's widget tests share: the user-interface
/// thread's dispatcher for each test, event pumping, and recorded boxes.
#pragma once

#include "platform/UiHooks.h"
#include "widgets/CModalRunner.h"
#include "widgets/CQtDispatcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace yvtest {

/// Runs the event loop until pred holds or timeoutMs passed; answers pred.
inline bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!pred()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

/// Types the text into the widget key by key, accented letters too (QTest's
/// keyClicks takes ASCII only).
inline void TypeText(QWidget* widget, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(widget, &release);
  }
}

struct RecordedBox {
  std::string text;
  std::string caption;
  UINT type;
};

/// Records every box shown through yv::ShowMessageBox and answers it.
class BoxRecorder {
 public:
  explicit BoxRecorder(int answer = IDOK) : m_answer(answer) {
    yv::SetMessageBoxHook([this](const std::string& text, const std::string& caption, UINT type) {
      std::lock_guard lock(m_mutex);
      m_boxes.push_back({text, caption, type});
      return m_answer;
    });
  }
  ~BoxRecorder() { yv::SetMessageBoxHook({}); }
  std::vector<RecordedBox> Boxes() const {
    std::lock_guard lock(m_mutex);
    return m_boxes;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<RecordedBox> m_boxes;
  int m_answer;
};

/// A test with the user-interface thread's dispatcher; every hook and the
/// modal runner are restored afterwards.
class AppTest : public testing::Test {
 protected:
  void SetUp() override { m_dispatcher = std::make_unique<CQtDispatcher>(); }
  void TearDown() override {
    CModalRunner::SetRunner({});
    yv::SetMessageBoxHook({});
    yv::SetRepaintHook({});
    m_dispatcher.reset();
  }
  std::unique_ptr<CQtDispatcher> m_dispatcher;
};

}  // namespace yvtest
