/// @brief CQtMessageBox: the MB_* types mapped to a QMessageBox and back.
#include "app/CQtMessageBox.h"

#include "app/CMainFrame.h"
#include "platform/Event.h"
#include "platform/UiHooks.h"
#include "widgets/CModalRunner.h"
#include "widgets/CQtDispatcher.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <memory>

namespace {

// Shows message boxes for callers on any thread and turns the button clicked back into an ID
// value. On the dispatch thread Show runs the box directly; from another it hands over a task and
// blocks on an event, which is set when the task is destroyed, whether or not it ran.
constexpr UINT kButtonsMask = 0x0F;
// The masks split type into independent fields: 0x24 gives 0x04 for the buttons and 0x20 for the
// icon.
constexpr UINT kIconMask = 0xF0;

QMessageBox::StandardButtons buttonsOf(UINT type) {
  switch (type & kButtonsMask) {
    case MB_OKCANCEL: return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNOCANCEL: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO: return QMessageBox::Yes | QMessageBox::No;
    default: return QMessageBox::Ok;
  }
}

QMessageBox::Icon iconOf(UINT type) {
  switch (type & kIconMask) {
    case MB_ICONSTOP: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// The answer of a box closed without a button, or never shown.
int cancelAnswer(UINT type) {
  QMessageBox::StandardButtons buttons = buttonsOf(type);
  if (buttons & QMessageBox::Cancel) return IDCANCEL;
  if (buttons & QMessageBox::No) return IDNO;
  return IDOK;
}

int showHere(const std::string& text, const std::string& caption, UINT type) {
  QMessageBox box(iconOf(type), QString::fromLatin1(caption.data(), static_cast<qsizetype>(caption.size())),
                  QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())), buttonsOf(type),
                  CMainFrame::MainWindow());
  CModalRunner::Run(box);
  // The answer comes from the button clicked, not from Run's result. With no click there is no
  // standard button, and the default case gives the cancel answer.
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return cancelAnswer(type);
  }
}

// The answer of a box shown for another thread; given once.
struct Answer {
  explicit Answer(int fallback) : value(fallback) {}
  int value;
  yv::Event given;
};

// Gives the fallback answer when the task is destroyed without having run.
struct AnswerGuard {
  explicit AnswerGuard(std::shared_ptr<Answer> a) : answer(std::move(a)) {}
  AnswerGuard(const AnswerGuard&) = delete;
  AnswerGuard& operator=(const AnswerGuard&) = delete;
  ~AnswerGuard() { answer->given.Set(); }
  std::shared_ptr<Answer> answer;
};

}  // namespace

void CQtMessageBox::Install() { yv::SetMessageBoxHook(&CQtMessageBox::Show); }

int CQtMessageBox::Show(const std::string& text, const std::string& caption, UINT type) {
  CQtDispatcher* dispatcher = CQtDispatcher::Instance();
  if (dispatcher == nullptr) return cancelAnswer(type);  // no user-interface thread to show it on
  if (dispatcher->IsDispatchThread()) return showHere(text, caption, type);
  // Held apart from the guard because this thread still needs the event and the value after the
  // guard is gone. The value starts as the cancel answer, which stands if the task never runs.
  auto answer = std::make_shared<Answer>(cancelAnswer(type));
  auto guard = std::make_shared<AnswerGuard>(answer);
  dispatcher->Dispatch([guard, text, caption, type] { guard->answer->value = showHere(text, caption, type); });
  // Leaves the task as the guard's only owner. While this thread kept its reference the guard
  // could not be destroyed, so the event would never be set and Wait would not return.
  guard.reset();
  answer->given.Wait();
  return answer->value;
}
