/// @brief cCredits: the credits display of the About box, a slowly scrolling
/// text painted into a window.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <string>

class QTimer;
class QWidget;

// NOLINTBEGIN(readability-identifier-naming): the library keeps its own lower-case names.
/// The program calls open once when the dialog is set up, run at every paint
/// of the window and close when the window goes. Every call is made on the
/// user-interface thread.
class cCredits {
 public:
  cCredits();
  ~cCredits();
  cCredits(const cCredits&) = delete;
  cCredits& operator=(const cCredits&) = delete;

  /// Reads the text, Latin-1 lines of <installFolder>/share/yolvane/credits.txt,
  /// or uses the built-in text when the file is missing or empty.
  void open(QWidget* window, const std::string& installFolder);

  /// Paints one frame into the window (call it from the window's paint) and
  /// asks for the next one 40 ms later.
  void run();

  /// Stops asking for frames. Safe without any run, and twice.
  void close();

  /// The lines shown, in order.
  const QStringList& lines() const { return m_lines; }

 private:
  QPointer<QWidget> m_window;
  QStringList m_lines;
  std::unique_ptr<QTimer> m_next;
  QElapsedTimer m_clock;
};
// NOLINTEND(readability-identifier-naming)
