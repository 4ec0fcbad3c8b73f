// The tray icon without a tray host, its callback message, and the reduced
// mode; both modes grabbed to PNG files kept among the test artefacts and
// checked for their layout.
#include "app/CTrayIcon.h"
#include "platform/Messages.h"
#include "tests/app/FrameSupport.h"
#include "tests/support/ProgramRun.h"
#include "views/CPanePalette.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTest>

using yvtest::FrameTest;
using yvtest::PaneLog;
using yvtest::PumpUntil;

namespace {

// Adds nothing to FrameTest but a suite name. Each test calls StartWith first, because Frame() and
// Base() go through m_app, which needs the application started.
class FrameModes : public FrameTest {};

// The alpha byte is forced to 0xFF so that a comparison with qRgb(), which gives opaque values,
// depends on the colour alone.
QRgb Rgb(const QImage& image, const QPoint& p) { return image.pixel(p) | 0xFF000000u; }

// Where a pane lies in the frame's grab.
QRect InFrame(CMainFrame& frame, QWidget* pane) { return QRect(pane->mapTo(&frame, QPoint(0, 0)), pane->size()); }

// The extension in the name picks the image format. A later run overwrites the file of the same
// name.
std::string Save(const QImage& image, const std::string& name) {
  const std::string path = yvtest::ProgramRun::ArtefactsDir() + "/" + name;
  image.save(QString::fromStdString(path));
  return path;
}

TEST_F(FrameModes, TheTrayKeepsItsStateWithoutATrayHostAndAnswersItsMessage) {
  StartWith({"full/libYVPeerSeek.so"});
  // A precondition: with no tray to look at, the checks below read the state CTrayIcon keeps for
  // itself.
  EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  const CTrayIcon& tray = Frame().Tray();
  EXPECT_TRUE(tray.m_bShown);
  EXPECT_EQ(tray.m_nID, CMainFrame::kTrayIconId);
  EXPECT_EQ(tray.m_nIcon, 232);
  EXPECT_EQ(tray.m_strTip, "Yolvane Community");
  // The message number is obtained from a registered name, not fixed in the code. This line ties
  // the icon's callback to that name, the next one ties it to the number the frame reports.
  EXPECT_EQ(tray.m_nCallback, yv::RegisterWindowMessage("YV Tray Icon Click"));
  EXPECT_EQ(tray.m_nCallback, CMainFrame::TrayMessage());
  const std::string longTip(100, 'x');
  // A tip that is too long is cut, not refused: 100 characters go in, the call succeeds and 63
  // remain.
  EXPECT_TRUE(Frame().TrayModify(tray.m_nCallback, CMainFrame::kTrayIconId, 233, longTip));
  EXPECT_EQ(tray.m_strTip, std::string(63, 'x'));
  // With 1 in place of kTrayIconId the call is refused.
  EXPECT_FALSE(Frame().TrayModify(tray.m_nCallback, 1, 233, "autre"));

  // Right button up: the tray menu at the cursor.
  EXPECT_EQ(yv::SendMessage(Frame().Handle(), tray.m_nCallback, CMainFrame::kTrayIconId, CTrayIcon::WM_RBUTTONUP), 1);
  QMenu* menu = Frame().TrayMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  std::vector<std::string> entries;
  for (QAction* action : menu->actions()) entries.push_back(action->objectName().toStdString() + " " + Text(action->text()));
  EXPECT_EQ(entries, (std::vector<std::string>{"ctl_32847 Envoyer une requ\xEAte", "ctl_32845 Passer Online",
                                               "ctl_32848 Quitter"}));
  EXPECT_FALSE(menu->actions()[0]->isEnabled());  // off line: no query to send
  menu->hide();
  // On line, the tray's query entry opens the query dialog, new, without parent.
  Base().m_bOnline = true;
  // The flag was set directly, so nothing has told the menu. Its entries are brought up to date
  // when it is about to show, and emitting the signal by hand does that without opening it.
  emit menu->aboutToShow();
  EXPECT_TRUE(menu->actions()[0]->isEnabled());
  EXPECT_EQ(Text(menu->actions()[1]->text()), "Passer Offline");
  QString title;
  bool orphan = false;
  // Runs in place of the user while the dialog exists, so title and parent are copied out here.
  // Rejected ends it without making a query.
  dialogAnswer = [&](QDialog& dialog) {
    title = dialog.windowTitle();
    orphan = dialog.parentWidget() == nullptr;
    return static_cast<int>(QDialog::Rejected);
  };
  menu->actions()[0]->trigger();
  // The literal is in two pieces because "e" is a hexadecimal digit: written in one, the escape
  // would swallow it.
  EXPECT_EQ(Text(title), "Cr\xE9" "er une requ\xEAte");
  EXPECT_TRUE(orphan);
  Base().m_bOnline = false;

  // A double click restores a minimised window.
  Frame().showMinimized();
  // A predicate that is never true makes PumpUntil process events for its whole time limit, so
  // that the minimising takes effect first.
  PumpUntil([] { return false; }, 20);
  EXPECT_EQ(yv::SendMessage(Frame().Handle(), tray.m_nCallback, CMainFrame::kTrayIconId, CTrayIcon::WM_LBUTTONDBLCLK),
            1);
  EXPECT_FALSE(Frame().isMinimized());
  EXPECT_TRUE(Frame().isVisible());

  // The tray's exit closes the frame; the icon goes.
  Base().m_bModified = false;
  // Entry 2 is the last of the list checked above. The base was marked unmodified beforehand, so
  // the exit meets no unsaved change.
  menu->actions()[2]->trigger();
  EXPECT_FALSE(Frame().isVisible());
  EXPECT_FALSE(tray.m_bShown);
}

TEST_F(FrameModes, TheReducedModeShowsTheMiniTreeAloneAndTheNormalModeComesBack) {
  StartWith({"full/libYVPeerSeek.so"});
  Add<CYVCenterOfInterest>("Sport");
  Base().m_pRoot->m_strName = "Racine";
  // In 5-6-5 bits 0x07E0 sets all six green bits and nothing else, which the grab shows as qRgb(0,
  // 255, 0).
  Frame().GetInfoMap()->m_nBackColor = 0x07E0;  // green: the map is easy to find
  Frame().showNormal();
  // The return from the reduced mode must restore exactly this rectangle.
  Frame().setGeometry(40, 60, 1000, 720);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
  PumpUntil([] { return false; }, 50);

  // The normal mode: the panes where the splitters put them, in their colours.
  const QImage normal = Frame().grab().toImage();
  Save(normal, "frame-normal.png");
  // Beside the centre: clear of the grid's lines, the cross-hair and the root's node.
  const QPoint besideCentre(60, 30);
  // The pixel tests use frame coordinates, so the pane's centre is mapped before the offset is
  // added.
  const QPoint mapCentre = InFrame(Frame(), Frame().GetInfoMap()).center() + besideCentre;
  EXPECT_EQ(Rgb(normal, mapCentre), qRgb(0, 255, 0));
  const QRgb pane = CPanePalette::Background().rgb();
  EXPECT_EQ(Rgb(normal, InFrame(Frame(), Frame().GetProperties()).center()), pane);
  const QRect lists = InFrame(Frame(), Frame().GetListItems());
  EXPECT_EQ(Rgb(normal, QPoint(lists.center().x(), lists.bottom() - 5)), pane);  // below the last list's rows
  EXPECT_EQ(Rgb(normal, InFrame(Frame(), Frame().GetTopView()).center()), pane);
  EXPECT_EQ(Rgb(normal, InFrame(Frame(), Frame().GetConsole()).center()), qRgb(0, 0, 0));
  // QRect::right() is the last column inside the rectangle, so the strict comparison also holds
  // for panes that touch: a width of 240 from x 0 ends at 239.
  EXPECT_LT(InFrame(Frame(), Frame().GetTreeItems()).right(), InFrame(Frame(), Frame().GetInfoMap()).left());

  // Emptied so that the InsertItems check further down sees only what entering the reduced mode
  // causes.
  PaneLog::Calls().clear();
  const QPoint corner = Frame().geometry().topLeft();
  Frame().EnterMiniMode();
  PumpUntil([] { return false; }, 50);
  EXPECT_TRUE(Frame().m_bMiniMode);
  EXPECT_EQ(Frame().geometry(), QRect(corner, QSize(150, 400)));
  // Qt's window types share bits, so the type is compared as a whole under its mask. Testing
  // single bits could match another type.
  EXPECT_EQ(Frame().windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(Frame().windowFlags() & Qt::WindowStaysOnTopHint);
  // setWindowFlags() hides a shown widget, so being visible here means that the frame was shown
  // again after the change.
  EXPECT_TRUE(Frame().isVisible());
  EXPECT_FALSE(Frame().menuBar()->isVisible());
  EXPECT_FALSE(Frame().statusBar()->isVisible());
  EXPECT_FALSE(Frame().m_wndSplitMain->isVisible());
  EXPECT_FALSE(Frame().m_tbFile->isVisible());
  EXPECT_TRUE(Frame().m_wndMiniTree->isVisible());
  EXPECT_EQ(PaneLog::With("InsertItems"), std::vector<std::string>{"InsertItems Racine clear"});
  const QRect tree = InFrame(Frame(), Frame().m_wndMiniTree), button = InFrame(Frame(), Frame().m_btnMaximize);
  EXPECT_EQ(tree.topLeft(), QPoint(0, 0));
  // Tree and button fill the 400 pixels of height without a gap: 380 for the tree, then 20 for the
  // button from y 380.
  EXPECT_EQ(tree.size(), QSize(150, 380));
  EXPECT_EQ(button, QRect(0, 380, 150, 20));
  EXPECT_TRUE(Frame().m_btnMaximize->isVisible());
  EXPECT_EQ(Frame().m_btnMaximize->text(), QStringLiteral("Maximize"));
  const QImage mini = Frame().grab().toImage();
  Save(mini, "frame-reduced.png");
  EXPECT_EQ(Rgb(mini, tree.center()), pane);
  EXPECT_NE(Rgb(mini, button.center()), pane);

  // Back with the button.
  Frame().m_btnMaximize->click();
  PumpUntil([] { return false; }, 50);
  EXPECT_FALSE(Frame().m_bMiniMode);
  EXPECT_EQ(Frame().geometry(), QRect(40, 60, 1000, 720));
  EXPECT_EQ(Frame().windowFlags() & Qt::WindowType_Mask, Qt::Window);
  EXPECT_FALSE(Frame().windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(Frame().menuBar()->isVisible());
  EXPECT_TRUE(Frame().statusBar()->isVisible());
  EXPECT_TRUE(Frame().m_wndSplitMain->isVisible());
  EXPECT_TRUE(Frame().m_tbFile->isVisible());
  EXPECT_FALSE(Frame().m_wndMiniTree->isVisible());
  EXPECT_FALSE(Frame().m_btnMaximize->isVisible());
  const QImage again = Frame().grab().toImage();
  // The map's place is worked out afresh, so this holds only if the splitters laid the panes out
  // again.
  EXPECT_EQ(Rgb(again, InFrame(Frame(), Frame().GetInfoMap()).center() + besideCentre), qRgb(0, 255, 0));
}

}  // namespace
