// The program's message boxes: CMainFrame::ShowMessage and ShowMessageText
// down to the hook, and the Qt hook itself (CQtMessageBox).
#include "app/CMainFrame.h"
#include "app/CQtMessageBox.h"
#include "platform/UiHooks.h"
#include "tests/app/AppTestSupport.h"
#include "widgets/CAppStrings.h"
#include "widgets/CModalRunner.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <atomic>
#include <thread>

using yvtest::AppTest;
using yvtest::BoxRecorder;
using yvtest::PumpUntil;

namespace {

// Tests message boxes at two levels. For the upper one a BoxRecorder takes the boxes and answers a
// fixed id, so the text, caption and type that CMainFrame passes down can be compared without a
// window. For the lower one CQtMessageBox builds a real QMessageBox, and a runner set in
// CModalRunner replaces its modal loop: it copies the box into a SeenBox, then clicks or closes
// it.
class MessageBoxes : public AppTest {
 protected:
  void TearDown() override {
    // The language is shared by the whole process, so a test that chose English must not leave it
    // to the next one.
    CAppStrings::SetLanguage(CAppStrings::kFrench);
    AppTest::TearDown();
  }
};

// What a runner saw of the QMessageBox it was given.
struct SeenBox {
  QString text;
  QString caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QStringList buttonTexts;
  QWidget* parent = nullptr;
  std::thread::id thread;
};

// A runner that records the box and clicks the given button (NoButton: closes
// it without one).
CModalRunner::Runner clicking(QMessageBox::StandardButton which, SeenBox& seen) {
  // The button is copied but the SeenBox is held by reference, so it must outlive every call of
  // the runner.
  return [which, &seen](QDialog& dialog) {
    // A cast to a reference throws on a mismatch, so a dialog that is no QMessageBox fails the
    // test here.
    auto& box = dynamic_cast<QMessageBox&>(dialog);
    seen.text = box.text();
    seen.caption = box.windowTitle();
    seen.icon = box.icon();
    seen.buttons = box.standardButtons();
    seen.buttonTexts.clear();
    // Labels can hold a mnemonic mark; without it "&Oui" compares equal to "Oui".
    for (QAbstractButton* b : box.buttons()) seen.buttonTexts << b->text().remove(u'&');
    seen.parent = box.parentWidget();
    seen.thread = std::this_thread::get_id();
    // The button asked for must be one the box has, as button() returns null for the others.
    if (which != QMessageBox::NoButton) box.button(which)->click();
    else box.reject();
    // After a click this is the standard button's value, after reject() it is 0, so the two
    // endings stay distinct.
    return box.result();
  };
}

}  // namespace

TEST_F(MessageBoxes, ShowMessageMapsKindAndButtonsToTheBoxType) {
  // Kinds 0 to 3 pick the stop, information, question and exclamation icons; 7 and -1 give none.
  // Buttons 0 means OK and 4 Yes/No, while 3, 1 and 99 all become Yes/No/Cancel, so 1 is not read
  // as MB_OKCANCEL, whose value it equals.
  struct {
    int kind;
    int buttons;
    UINT type;
  } table[] = {
      {0, 0, MB_ICONSTOP | MB_OK},        {1, 4, MB_ICONINFORMATION | MB_YESNO},
      {2, 3, MB_ICONQUESTION | MB_YESNOCANCEL}, {3, 0, MB_ICONEXCLAMATION | MB_OK},
      {7, 0, MB_OK},                      {-1, 1, MB_YESNOCANCEL},
      {3, 99, MB_ICONEXCLAMATION | MB_YESNOCANCEL},
  };
  // IDYES comes back even for the OK-only rows, which shows that the recorder's answer is returned
  // unchanged.
  BoxRecorder boxes(IDYES);
  for (auto row : table) {
    EXPECT_EQ(CMainFrame::ShowMessage(row.kind, 61453, "", row.buttons), IDYES);
  }
  auto seen = boxes.Boxes();
  // Stops the test on a different count, since the loop below uses the same index for both lists.
  ASSERT_EQ(seen.size(), std::size(table));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].type, table[i].type) << "row " << i;
    EXPECT_EQ(seen[i].caption, "Yolvane Community");
  }
}

TEST_F(MessageBoxes, TheTextIsTheStringOfTheLanguageAndTheExtraLine) {
  BoxRecorder boxes;
  CMainFrame::ShowMessage(3, 61460, "", 0);
  CMainFrame::ShowMessage(3, 61460, "d\xE9tail", 0);
  // The same id 61460 now gives "Invalid password": the string is looked up at each call, not kept
  // from the French ones.
  CAppStrings::SetLanguage(CAppStrings::kEnglish);
  CMainFrame::ShowMessage(3, 61460, "", 0);
  CMainFrame::ShowMessage(0, 61466, "x", 0);
  auto seen = boxes.Boxes();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].text, "Mot de passe incorrect");
  EXPECT_EQ(seen[1].text, "Mot de passe incorrect\nd\xE9tail");
  EXPECT_EQ(seen[2].text, "Invalid password");
  EXPECT_EQ(seen[3].text, "Unable to join and register P2P network\nx");
}

TEST_F(MessageBoxes, ShowMessageTextKeepsItsTextAndType) {
  BoxRecorder boxes(IDNO);
  EXPECT_EQ(CMainFrame::ShowMessageText("Yolvane est d\xE9j\xE0 lanc\xE9...", MB_OK), IDNO);
  // The literal is split because a hex escape takes every hex digit after it: unsplit, the "e" of
  // "es" would join \xE9.
  EXPECT_EQ(CMainFrame::ShowMessageText("Les requetes doivent etre stopp\xE9"
                                        "es",
                                        MB_YESNO | MB_ICONSTOP),
            IDNO);
  auto seen = boxes.Boxes();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text, "Yolvane est d\xE9j\xE0 lanc\xE9...");
  EXPECT_EQ(seen[0].type, static_cast<UINT>(MB_OK));
  EXPECT_EQ(seen[1].type, static_cast<UINT>(MB_YESNO | MB_ICONSTOP));
  EXPECT_EQ(seen[1].caption, "Yolvane Community");
}

TEST_F(MessageBoxes, TheQtBoxHasTheButtonsAndIconOfTheTypeAndAnswersWhatWasClicked) {
  // The last three rows close the box without a click: the answer is IDCANCEL where there is a
  // Cancel button, IDNO for Yes/No and IDOK for a lone OK.
  struct {
    UINT type;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon;
    QMessageBox::StandardButton click;
    int answer;
  } table[] = {
      {MB_OK, QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::Ok, IDOK},
      {MB_OKCANCEL | MB_ICONINFORMATION, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Information,
       QMessageBox::Cancel, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question, QMessageBox::Yes,
       IDYES},
      {MB_YESNO | MB_ICONSTOP, QMessageBox::Yes | QMessageBox::No, QMessageBox::Critical, QMessageBox::No, IDNO},
      {MB_YESNOCANCEL | MB_ICONEXCLAMATION, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
       QMessageBox::Warning, QMessageBox::Cancel, IDCANCEL},
      // Closed without a button: the box's cancel.
      {MB_YESNOCANCEL, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoIcon,
       QMessageBox::NoButton, IDCANCEL},
      {MB_YESNO, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoIcon, QMessageBox::NoButton, IDNO},
      {MB_OK, QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::NoButton, IDOK},
  };
  for (const auto& row : table) {
    SeenBox seen;
    // Set again for each row, as the previous runner refers to a SeenBox that is gone.
    CModalRunner::SetRunner(clicking(row.click, seen));
    EXPECT_EQ(CQtMessageBox::Show("t\xE9l\xE9", "Cap", row.type), row.answer) << "type " << row.type;
    EXPECT_EQ(seen.buttons, row.buttons) << "type " << row.type;
    EXPECT_EQ(seen.icon, row.icon) << "type " << row.type;
    EXPECT_EQ(seen.text, QString::fromUtf8("télé"));
    EXPECT_EQ(seen.caption, QStringLiteral("Cap"));
  }
}

TEST_F(MessageBoxes, FromAWorkerTheQtBoxRunsOnTheUserInterfaceThreadOwnedByTheMainWindow) {
  // Puts the Qt box behind CMainFrame::ShowMessage, so that the call below reaches the runner.
  CQtMessageBox::Install();
  CMainFrame frame;
  SeenBox seen;
  CModalRunner::SetRunner(clicking(QMessageBox::No, seen));
  // Atomic because this thread polls it while the worker runs; the plain answer is read only after
  // the join.
  std::atomic<bool> returned{false};
  int answer = 0;
  std::thread worker([&] {
    // Kind 2 with buttons 4 makes a Yes/No question, so the runner has a No to click.
    answer = CMainFrame::ShowMessage(2, 61587, "", 4);
    returned = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(answer, IDNO);
  // The test body itself runs on the user interface thread, so its own id is the one expected.
  EXPECT_EQ(seen.thread, std::this_thread::get_id());
  EXPECT_EQ(seen.parent, &frame);
  EXPECT_EQ(seen.text, QString::fromUtf8("Voulez vous mettre à jours tous ces éléments ?"));
  EXPECT_EQ(seen.icon, QMessageBox::Question);
}

TEST_F(MessageBoxes, FrenchBoxesUseQtsFrenchButtons) {
  // Comes before the box is built, because Qt translates the standard labels when it creates the
  // buttons.
  ASSERT_TRUE(CAppStrings::InstallQtTranslation(*qApp));
  SeenBox seen;
  CModalRunner::SetRunner(clicking(QMessageBox::Yes, seen));
  // This type puts all three labels in one box; the answer does not matter here.
  CQtMessageBox::Show("x", "y", MB_YESNOCANCEL);
  EXPECT_TRUE(seen.buttonTexts.contains(QStringLiteral("Oui"))) << seen.buttonTexts.join(u',').toStdString();
  EXPECT_TRUE(seen.buttonTexts.contains(QStringLiteral("Non")));
  EXPECT_TRUE(seen.buttonTexts.contains(QStringLiteral("Annuler")));
}
