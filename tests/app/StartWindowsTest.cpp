// The start-up window, the first-run notice and the About box.
#include "app/CDlgAbout.h"
#include "app/CDlgIntro.h"
#include "app/CDlgSplash.h"
#include "tests/app/DialogsSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

using yvtest::DialogsTest;

namespace {

using StartWindows = DialogsTest;

}  // namespace

// The test never calls show(), so the window is visible here only if its constructor shows it.
TEST_F(StartWindows, TheSplashIsFramelessVisibleAtOnceAndShowsItsPicture) {
  CDlgSplash splash;
  EXPECT_TRUE(splash.isVisible());
  EXPECT_TRUE((splash.windowFlags() & Qt::FramelessWindowHint) != 0);
  auto* picture = Control<QLabel>(splash, "ctl_1210");
  ASSERT_NE(picture, nullptr);
  EXPECT_FALSE(picture->pixmap().isNull());
}

// The cases share one stored value, so their order counts. The first two must leave it at 0,
// otherwise the next Start() would show no notice and the count of one dialog would fail. Ticked
// with OK comes last because it stores 1, which the final Start() after the loop relies on.
TEST_F(StartWindows, TheNoticeIsHiddenForGoodOnlyByOkWithTheBoxTicked) {
  CYVRegistry().SetDWord("", "bHideIntro", 0);
  struct Case {
    bool tick;
    bool ok;
    DWORD stored;
  } cases[] = {{true, false, 0}, {false, true, 0}, {true, true, 1}};
  for (const Case& c : cases) {
    dialogs.clear();
    dialogAnswer = [&c](QDialog& dialog) {
      if (auto* intro = dynamic_cast<CDlgIntro*>(&dialog)) {
        intro->findChild<QCheckBox*>(QStringLiteral("ctl_1236"))->setChecked(c.tick);
        if (c.ok) {
          // A real click runs the dialog's own button handling; the returned code is only the
          // answer handed back to whoever opened it.
          intro->findChild<QPushButton*>(QStringLiteral("ctl_1"))->click();
          return static_cast<int>(QDialog::Accepted);
        }
      }
      return static_cast<int>(QDialog::Rejected);
    };
    ASSERT_TRUE(Start());
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].className, "CDlgIntro");
    EXPECT_EQ(dialogs[0].title, "Important : avant de commencer...");
    // The default of 9 matches no expected value, so a missing entry fails instead of passing for
    // a stored 0.
    EXPECT_EQ(CYVRegistry().GetDWord("", "bHideIntro", 9), c.stored);
    Finish();
  }
  dialogs.clear();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(dialogs.empty());
}

TEST_F(StartWindows, TheNoticesButtonsOpenTheirSettingsAddresses) {
  ASSERT_TRUE(Start());
  CYVRegistry().SetString("Options", "TutorialUrl", "http://127.0.0.1/tutorial.html");
  CYVRegistry().SetString("Options", "RegisterUrl", "https://127.0.0.1/register");
  CDlgIntro intro;
  intro.show();
  Control<QPushButton>(intro, "ctl_1290")->click();
  Control<QPushButton>(intro, "ctl_1292")->click();
  ASSERT_EQ(m_urls->urls.size(), 2u);
  EXPECT_EQ(m_urls->urls[0], QUrl(QStringLiteral("http://127.0.0.1/tutorial.html")));
  EXPECT_EQ(m_urls->urls[1], QUrl(QStringLiteral("https://127.0.0.1/register")));
  EXPECT_TRUE(intro.isVisible());
  // A failed opening shows its box and the notice stays.
  CYVRegistry().SetString("Options", "RegisterUrl", "ftp://127.0.0.1/x");
  // The dialog is still the one opened before the setting changed, so this click passes only if
  // the address is read at click time.
  Control<QPushButton>(intro, "ctl_1292")->click();
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(intro.isVisible());
  // The defaults are the installed help page and its section on registering.
  CYVRegistry().SetString("Options", "RegisterUrl", "");
  EXPECT_EQ(CDlgIntro::RegisterUrl(), "");
  FreshSettings();
  EXPECT_NE(CDlgIntro::RegisterUrl().find("/yolvane/help/index.html#register"), std::string::npos);
  EXPECT_NE(CDlgIntro::TutorialUrl().find("/yolvane/help/index.html"), std::string::npos);
}

TEST_F(StartWindows, TheAboutBoxClosesWithoutPaintAndDrawsItsCreditsWhenPainted) {
  ASSERT_TRUE(Start());
  {
    // This box is destroyed without ever being shown, so its teardown has to work with credits
    // that were never painted.
    CDlgAbout about;
    about.OnInitDialog();
  }
  CDlgAbout about;
  EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
  about.show();
  // grab() renders the widget at once, with no wait for a paint event.
  QImage image = about.m_pCredits->grab().toImage();
  // The credits' sky, dark blue at the top.
  const QColor top(image.pixel(2, 2));
  // Bounds leave room for shade changes: white fails on red, black on blue.
  EXPECT_LT(top.red(), 40);
  EXPECT_GT(top.blue(), 60);
  EXPECT_EQ(about.focusWidget() == about.m_pCredits, false);
}
