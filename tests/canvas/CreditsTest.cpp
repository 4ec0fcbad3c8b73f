// The credits display: its text, its frames and its end.
#include "canvas/cCredits.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>

#include <filesystem>
#include <fstream>

namespace {

// Runs the credits display on widgets, from loading its text to its end. This window draws a frame
// with run() in every paint event and counts those events, while pump() lets the event loop
// deliver them, so the count tells whether the animation is still going.
class CreditsWindow : public QWidget {
 public:
  cCredits credits;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    credits.run();
  }
};

// Repaints and timers get their turn only while this loop runs; a plain sleep would freeze the
// animation.
void pump(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(CreditsTest, ReadsItsLatin1FileOrUsesItsOwnText) {
  QTemporaryDir install;
  const std::string prefix = install.path().toStdString();
  QWidget window;
  cCredits credits;
  // The directory is still empty here, so the built-in text is used.
  credits.open(&window, prefix);
  ASSERT_FALSE(credits.lines().isEmpty());
  EXPECT_TRUE(credits.lines().first().startsWith(QStringLiteral("Yolvane Community")));

  std::filesystem::create_directories(prefix + "/share/yolvane");
  std::ofstream(prefix + "/share/yolvane/credits.txt") << "Premi\xE8re ligne\r\n\r\nDerni\xE8re\r\n\r\n";
  credits.open(&window, prefix);
  // Opening again replaces the earlier lines. Carriage returns go, the blank line in the middle
  // stays and the blank one at the end is dropped.
  EXPECT_EQ(credits.lines(), QStringList({QStringLiteral("Premi\u00E8re ligne"), QString(),
                                          QStringLiteral("Derni\u00E8re")}));
  credits.close();
}

TEST(CreditsTest, CloseIsSafeWithoutRunAndTwice) {
  QWidget window;
  {
    cCredits credits;
    credits.open(&window, "/nonexistent");
    credits.close();
  }
  {
    cCredits credits;
    credits.open(&window, "/nonexistent");
  }  // the destructor closes
}

TEST(CreditsTest, AnimatesUntilClosed) {
  CreditsWindow window;
  window.resize(200, 120);
  window.credits.open(&window, "/nonexistent");
  window.show();
  pump(400);
  const int running = window.paints;
  EXPECT_GE(running, 4);  // one frame asks for the next
  // A grab paints the window too and so raises the count, which is why the count is read before
  // it.
  const QImage first = window.grab().toImage();
  pump(300);
  EXPECT_NE(window.grab().toImage(), first);  // the text has moved

  window.credits.close();
  window.credits.close();
  // Lets paint events that were already waiting arrive before the count is taken.
  pump(50);
  const int closed = window.paints;
  pump(300);
  EXPECT_EQ(window.paints, closed);
}

}  // namespace
