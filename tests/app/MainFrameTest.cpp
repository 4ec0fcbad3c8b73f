// The stand-in main window: its title, its console fed by notifications,
// and the signals that close it.
#include "app/CMainFrame.h"
#include "app/CQuitOnSignal.h"
#include "platform/Messages.h"
#include "tests/app/AppTestSupport.h"
#include "widgets/CModalRunner.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>

using yvtest::AppTest;
using yvtest::PumpUntil;

// Drives a real CMainFrame through the static MainWindow pointer, messages sent to its handle, and
// signals relayed by CQuitOnSignal. What comes from a worker thread or a signal takes effect only
// as the event loop turns, so those tests wait in PumpUntil before checking the frame. Every frame
// lives on its test's stack.
class MainFrame : public AppTest {};

TEST_F(MainFrame, ShowsItsTitleAndStatusBarAndIsTheMainWindow) {
  EXPECT_EQ(CMainFrame::MainWindow(), nullptr);
  {
    CMainFrame frame;
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Yolvane Community V2.3"));
    EXPECT_NE(frame.findChild<QStatusBar*>(), nullptr);
    EXPECT_EQ(CMainFrame::MainWindow(), &frame);
    EXPECT_TRUE(yv::IsReceiver(frame.Handle()));
  }
  EXPECT_EQ(CMainFrame::MainWindow(), nullptr);
}

TEST_F(MainFrame, LogLinesSentFromAnyThreadReachTheConsole) {
  CMainFrame frame;
  std::string first = "[09:05] D\xE9marrage";
  // WPARAM carries the address of a std::string, which must stay alive until SendMessage returns.
  // Its bytes are single-byte text: E9 reaches the list as é.
  yv::SendMessage(frame.Handle(), WM_YV_LOG_TEXT, reinterpret_cast<WPARAM>(&first), 0);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    std::string second = "Connect\xE9 au r\xE9seau P2P";
    yv::SendMessage(frame.Handle(), WM_YV_LOG_TEXT, reinterpret_cast<WPARAM>(&second), 0);
    yv::SendMessage(frame.Handle(), WM_YV_LOG_TEXT, 0, 0);  // no text: ignored
    done = true;
  });
  // Pumping has to come before the join: the worker's SendMessage is handled on this thread, so
  // joining first could wait for ever.
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  ASSERT_EQ(frame.ConsoleList()->count(), 2);
  // Each after the console's own time stamp.
  EXPECT_TRUE(frame.ConsoleList()->item(0)->text().endsWith(QString::fromUtf8("] [09:05] Démarrage")));
  EXPECT_TRUE(frame.ConsoleList()->item(1)->text().endsWith(QString::fromUtf8("] Connecté au réseau P2P")));
}

TEST_F(MainFrame, SigtermAndSigintCloseTheWindow) {
  for (int signal : {SIGTERM, SIGINT}) {
    CMainFrame frame;
    frame.show();
    // Made before the raise, since by default either signal would end the whole test process.
    CQuitOnSignal quit(frame);
    ASSERT_EQ(::raise(signal), 0);
    EXPECT_TRUE(PumpUntil([&] { return !frame.isVisible(); })) << signal;
  }
}

TEST_F(MainFrame, ASignalDuringAModalWindowClosesItFirstAndTheWindowOnlyAfter) {
  // A dialog and a context menu, each with a box above it: what their
  // callers hold of the base must outlive them, so the window stays until
  // every loop has ended.
  for (bool menu : {false, true}) {
    CMainFrame frame;
    frame.show();
    CQuitOnSignal quit(frame);
    bool shownAfterInner = false;
    bool shownAfterOuter = false;
    QDialog box(&frame);
    // Queued before the outer loop exists, so it fires inside that loop and stacks the box on top;
    // the inner timer likewise raises SIGTERM only once the box's own loop runs.
    QTimer::singleShot(0, &frame, [&] {
      QTimer::singleShot(0, &frame, [] { ::raise(SIGTERM); });
      EXPECT_EQ(CModalRunner::Run(box), QDialog::Rejected);
      // Read between the two endings: the inner loop is over, the outer one has not yet returned.
      shownAfterInner = frame.isVisible();
    });
    if (menu) {
      QMenu context(&frame);
      context.addAction(QStringLiteral("Ouvrir"));
      EXPECT_EQ(CModalRunner::RunMenu(context, QPoint(10, 10)), nullptr) << "nothing chosen";
    } else {
      QDialog dialog(&frame);
      EXPECT_EQ(CModalRunner::Run(dialog), QDialog::Rejected) << "as if cancelled";
    }
    shownAfterOuter = frame.isVisible();
    EXPECT_TRUE(shownAfterInner) << menu;
    EXPECT_TRUE(shownAfterOuter) << menu;
    EXPECT_TRUE(PumpUntil([&] { return !frame.isVisible(); })) << menu;
  }
}
