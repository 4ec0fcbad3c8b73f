// The query dialog over the fake plug-ins: its tabs and the plug-ins' calls,
// the name, the relevance and the category, OK and Cancel.
#include "app/CDlgNewQuery.h"
#include "app/CommandIds.h"
#include "tests/app/CommandSupport.h"
#include "tests/support/ProgramRun.h"
#include "views/CCtrlCategoryCombo.h"
#include "widgets/CMessageReceiver.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QSlider>
#include <QTabWidget>

using yvtest::CommandTest;
using yvtest::PluginSet;

namespace {

// Drives CDlgNewQuery without a user: a test starts the fixture, builds the dialog, calls
// OnInitDialog, changes controls found by their number, and ends with OnOK or OnCancel. A null
// query makes the dialog create one in its constructor; passing a query edits that one. The
// outcome is read from the query, from the base and its modified flag, and from the log of the
// fake plug-ins' calls. The fixture must be started first, since the dialog works on its base and
// plug-ins.
class QueryDialog : public CommandTest {
 protected:
  template <class W>
  static W* Control(CDlgNewQuery& dialog, int id) {
    // Controls carry object names built from their number, so 1100 is looked up as "ctl_1100". The
    // result is null unless a child has both that name and the type W.
    return dialog.findChild<W*>(QStringLiteral("ctl_%1").arg(id));
  }
  static std::vector<std::string> Tabs(CDlgNewQuery& dialog) {
    std::vector<std::string> captions;
    for (int i = 0; i < dialog.m_tabPlugins->count(); ++i) captions.push_back(Text(dialog.m_tabPlugins->tabText(i)));
    return captions;
  }
  /// The libraries whose entry was called since the log's line from, in order.
  std::vector<std::string> CallsOf(const std::string& entry, std::size_t from) {
    std::vector<std::string> found;
    std::vector<std::string> log = m_plugins->Log();
    // Starting at from skips calls logged earlier. The space before the entry and the bracket
    // after it make the whole name match, and the text up to the first space is the library:
    // "YVPeerSeek fNewDialog(" gives "YVPeerSeek".
    for (std::size_t i = from; i < log.size(); ++i)
      if (log[i].find(" " + entry + "(") != std::string::npos) found.push_back(log[i].substr(0, log[i].find(' ')));
    return found;
  }
};

}  // namespace

TEST_F(QueryDialog, OneTabPerPlugInInItsOrderAndThePlugInsCalledInTheirs) {
  StartFixture({"full/libYVPeerSeek.so"});
  {
    CDlgNewQuery dialog(nullptr, nullptr);
    dialog.OnInitDialog();
    EXPECT_EQ(Tabs(dialog), std::vector<std::string>{"P2P Search"});
    EXPECT_TRUE(dialog.m_bNew);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Cr\u00e9er une requ\u00eate"));
  }
  // Ends the first fixture, after its dialog has gone out of scope, so that the second one starts
  // with the full set of plug-ins.
  Finish();

  StartFixture(PluginSet::All());
  // Taken before the dialog is built, so calls made while the fixture started are not counted.
  const std::size_t from = m_plugins->Log().size();
  CDlgNewQuery dialog(nullptr, m_stopped);
  dialog.OnInitDialog();
  EXPECT_EQ(Tabs(dialog), (std::vector<std::string>{"Search Eng", "P2P Search", "WorkSpace Search", "Kleinberg Search",
                                                    "Web Pages ", "Databases "}));
  EXPECT_EQ(CallsOf("fNewDialog", from), (std::vector<std::string>{"YVPeerSeek", "YVMultiSeek", "YVHubSeek",
                                                                   "YVPageSeek", "YVLocalSeek", "YVDbSeek"}));
  // The tabs, fNewDialog, fGetParams and fSetParams each follow an order of their own, so sorting
  // one list for all of them would break this test.
  EXPECT_EQ(CallsOf("fGetParams", from), (std::vector<std::string>{"YVLocalSeek", "YVPeerSeek", "YVDbSeek",
                                                                   "YVPageSeek", "YVMultiSeek", "YVHubSeek"}));
  // Only the selected tab's page shows.
  dialog.m_tabPlugins->setCurrentIndex(2);
  // Asks whether the page would show if the dialog did, because the dialog itself is not on screen
  // yet. Index 2 is the "WorkSpace Search" tab.
  EXPECT_EQ(dialog.m_pPageLocal->isVisibleTo(&dialog), true);
  EXPECT_EQ(dialog.m_pPagePeer->isVisibleTo(&dialog), false);
  // As the user sees it (kept in the artefacts).
  dialog.show();
  const QImage shot = dialog.grab().toImage();
  EXPECT_FALSE(shot.isNull());
  shot.save(QString::fromStdString(yvtest::ProgramRun::ArtefactsDir() + "/query-dialog.png"));
  dialog.OnOK();
  EXPECT_EQ(CallsOf("fSetParams", from), (std::vector<std::string>{"YVMultiSeek", "YVHubSeek", "YVPeerSeek", "YVDbSeek",
                                                                   "YVLocalSeek", "YVPageSeek"}));
}

TEST_F(QueryDialog, ANewQueryIsNamedByTheNumberOfQueriesAndStartsInTheCurrentCategory) {
  StartFixture();
  Base().m_pSelected = m_art;
  CDlgNewQuery dialog(nullptr, nullptr);
  // Set before OnInitDialog, which is what puts the preset text into the control.
  dialog.m_strPresetKeywords = "tennis";
  dialog.OnInitDialog();
  // The fixture holds two queries, and the new one is not counted in its own name. The text is
  // Latin-1, where \xEA is the single byte of the accented letter.
  EXPECT_EQ(Text(Control<QLineEdit>(dialog, 1100)->text()), "Requ\xEAte(2)");
  EXPECT_EQ(Text(Control<QLineEdit>(dialog, 1053)->text()), "tennis");
  EXPECT_EQ(dialog.m_cboCategory->m_pCategory, m_art);
  EXPECT_TRUE(Control<QCheckBox>(dialog, 1279)->isChecked());
  // Looked up as plain QWidget because the test needs only the enabled state, whatever kind of
  // control each number is.
  for (int id : {1236, 1264, 1269, 1247, 1267, 1265, 1266, 1263, 1246, 1268, 1005, 1271})
    EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("ctl_%1").arg(id))->isEnabled()) << id;
  EXPECT_EQ(Control<QSlider>(dialog, 1233)->tickInterval(), 10);
}

TEST_F(QueryDialog, AnEmptyCategoryDisablesTheRelevanceAndOneWithWordsEnablesItAgain) {
  StartFixture();
  GiveWord(m_art, "peinture");
  Base().m_pSelected = m_jeux;  // no word
  CDlgNewQuery dialog(nullptr, nullptr);
  CYVQuery* query = dialog.m_pQuery;
  // Set on the query before the dialog opens: the control shows 0 while the category has no word,
  // and the 40 must come back once a category with words is chosen.
  query->m_nMinCommon = 40;
  dialog.OnInitDialog();
  auto* relevance = Control<QLineEdit>(dialog, 1154);
  auto* slider = Control<QSlider>(dialog, 1233);
  EXPECT_FALSE(relevance->isEnabled());
  EXPECT_FALSE(slider->isEnabled());
  EXPECT_EQ(relevance->text(), QStringLiteral("0"));

  dialog.m_cboCategory->OnChoose(m_art);
  EXPECT_TRUE(relevance->isEnabled());
  EXPECT_EQ(relevance->text(), QStringLiteral("40"));
  slider->setValue(70);
  EXPECT_EQ(relevance->text(), QStringLiteral("70"));

  dialog.m_cboCategory->OnChoose(m_jeux);
  EXPECT_FALSE(slider->isEnabled());
  Control<QCheckBox>(dialog, 1279)->setChecked(false);
  dialog.OnOK();
  // The slider was at 70, but the last category chosen has no word, so OK stores 0 and not the
  // value set earlier.
  EXPECT_EQ(query->m_nMinCommon, 0);
  EXPECT_EQ(query->m_lstParents, std::vector<CYVItem*>{m_jeux});
}

TEST_F(QueryDialog, OkWithLaunchFilesTheNewQueryAndLaunchesIt) {
  StartFixture();
  GiveWord(m_art, "peinture");
  Base().m_pSelected = m_art;
  // The base's value at the time of creation is what the new query must carry as m_nForce below.
  Base().m_nEnergyQry = 77;
  CDlgNewQuery dialog(nullptr, nullptr);
  CYVQuery* query = dialog.m_pQuery;
  dialog.OnInitDialog();
  Control<QLineEdit>(dialog, 1053)->setText(QStringLiteral("huile toile"));
  Control<QLineEdit>(dialog, 1100)->setText(QStringLiteral("Peintres"));
  Control<QLineEdit>(dialog, 1154)->setText(QStringLiteral("35"));
  // Control 1279 is left ticked here, unlike in the tests that untick it before OK, so one more
  // fNewQuery call is expected after OK.
  const std::size_t sent = m_plugins->Log("YVPeerSeek fNewQuery").size();
  dialog.OnOK();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.m_bNew);
  EXPECT_EQ(query->m_strName, "Peintres");
  EXPECT_EQ(query->m_strEquation, "huile toile");
  EXPECT_EQ(query->m_nMinCommon, 35);
  EXPECT_EQ(query->m_nForce, 77);
  EXPECT_EQ(query->m_lstParents, std::vector<CYVItem*>{m_art});
  EXPECT_EQ(query->m_pProfile->m_map.GetCount(), 1);
  // The two queries of the fixture and the new one, which is filed in the base only by OK.
  EXPECT_EQ(Base().m_arQueries.size(), 3u);
  EXPECT_EQ(m_plugins->Log("YVPeerSeek fNewQuery").size(), sent + 1);
  // Sets the launched query to stopped by hand, so that the fixture does not end with it marked as
  // running.
  query->m_nStatus = YVQUERY_STOPPED;
}

TEST_F(QueryDialog, AnEditedQueryMovedToAnotherCategoryLosesItsOtherParents) {
  StartFixture();
  m_jeux->SonAttach(m_stopped, false);  // Art and Jeux
  // Attaching the second parent may have marked the base, so the flag is cleared here; the true
  // found at the end then comes from the dialog.
  Base().m_bModified = false;
  CDlgNewQuery dialog(nullptr, m_stopped);
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.m_cboCategory->m_pCategory, m_art);  // its first parent
  EXPECT_EQ(Text(Control<QLineEdit>(dialog, 1100)->text()), "Qstop");
  dialog.m_cboCategory->OnChoose(m_sport);
  Control<QCheckBox>(dialog, 1279)->setChecked(false);
  dialog.OnOK();
  // Choosing Sport replaces the whole list of parents: both Art and Jeux go, not just the first
  // parent that the combo showed.
  EXPECT_EQ(m_stopped->m_lstParents, std::vector<CYVItem*>{m_sport});
  EXPECT_TRUE(Base().m_bModified);
  EXPECT_EQ(Base().m_arQueries.size(), 2u);
}

TEST_F(QueryDialog, APeriodicQueryKeepsItsPeriodEditable) {
  StartFixture();
  m_stopped->m_bPeriodic = true;
  m_stopped->m_nPeriods = 3;
  m_stopped->m_nPeriod = 1;
  CDlgNewQuery dialog(nullptr, m_stopped);
  dialog.OnInitDialog();
  EXPECT_TRUE(Control<QLineEdit>(dialog, 1004)->isEnabled());
  EXPECT_TRUE(Control<QComboBox>(dialog, 1256)->isEnabled());
  // m_nPeriod is the index in the combo and m_nPeriods the number in the edit, so 1 and 3 must not
  // be swapped.
  EXPECT_EQ(Control<QComboBox>(dialog, 1256)->currentIndex(), 1);
  EXPECT_EQ(Control<QLineEdit>(dialog, 1004)->text(), QStringLiteral("3"));
  EXPECT_FALSE(Control<QCheckBox>(dialog, 1236)->isEnabled());
  EXPECT_TRUE(Control<QCheckBox>(dialog, 1236)->isChecked());
}

TEST_F(QueryDialog, ARelevanceOutOfRangeKeepsTheDialogOpen) {
  StartFixture();
  // A category without words disables the relevance and OK stores 0, so this one gets a word to
  // make the typed value count.
  GiveWord(m_sport, "balle");
  Base().m_pSelected = m_sport;
  CDlgNewQuery dialog(nullptr, nullptr);
  dialog.OnInitDialog();
  // One value above the range, one below it and one that is no number. The same dialog serves all
  // three, since a refused OK leaves it open with its query still new.
  for (const char* text : {"150", "-1", "abc"}) {
    Control<QLineEdit>(dialog, 1154)->setText(QString::fromLatin1(text));
    dialog.OnOK();
    EXPECT_TRUE(dialog.m_bNew) << text;
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Entrez un nombre entier entre 0 et 100."}) << text;
  }
  EXPECT_EQ(Base().m_arQueries.size(), 2u);
}

TEST_F(QueryDialog, CancellingANewQueryLeavesNoTrace) {
  StartFixture();
  const std::size_t items = Base().m_arItems.size();
  const std::size_t dels = m_plugins->Log("YVPeerSeek fDelParams").size();
  {
    CDlgNewQuery dialog(nullptr, nullptr);
    dialog.OnInitDialog();
    dialog.OnCancel();
    EXPECT_EQ(dialog.m_pQuery, nullptr);
  }
  {
    // Destroyed without an answer (a test's runner, a closing program).
    CDlgNewQuery dialog(nullptr, nullptr);
  }
  EXPECT_EQ(Base().m_arItems.size(), items);
  EXPECT_EQ(Base().m_arQueries.size(), 2u);
  // One fDelParams call for the cancelled dialog and one for the dialog that was just destroyed:
  // both ways out must release the plug-in's parameters.
  EXPECT_EQ(m_plugins->Log("YVPeerSeek fDelParams").size(), dels + 2);
  // The modified flag as it was, or as another change made it while the
  // dialog was open (a worker filing a page).
  for (bool was : {false, true}) {
    // Of the four combinations, only false and false may end unmodified. Restoring the value seen
    // at opening would lose the change in the case of false, then true.
    for (bool meanwhile : {false, true}) {
      Base().m_bModified = was;
      CDlgNewQuery dialog(nullptr, nullptr);
      dialog.OnInitDialog();
      if (meanwhile) Base().m_bModified = true;
      dialog.OnCancel();
      EXPECT_EQ(Base().m_bModified, was || meanwhile) << was << meanwhile;
    }
  }
  // An edited query stays whatever happens.
  {
    CDlgNewQuery dialog(nullptr, m_stopped);
    dialog.OnCancel();
  }
  EXPECT_EQ(Base().m_arQueries.size(), 2u);
}

TEST_F(QueryDialog, APageFiledWhileTheNewQueryIsMadeKeepsTheBaseModified) {
  StartFixture();
  // The window learns of the new query while the dialog makes it; a worker
  // that files a page at that moment marks the base. That mark is what
  // offers the save at closing, so nothing of the dialog may take it back.
  const HWND frame = Base().m_hWnd.load();
  // Stands in for the frame's window and passes each message on to it, so the frame still reacts
  // as usual. The dialog sends from this thread, so the handler runs in the middle of the query's
  // creation.
  CMessageReceiver window(nullptr, [&](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    if (msg == WM_YV_QUERY_CREATED) {
      Base().Lock();
      Base().m_bModified = true;
      Base().Unlock();
    }
    return yv::SendMessage(frame, msg, w, l);
  });
  Base().m_hWnd = window.Handle();
  for (bool ok : {false, true}) {
    Base().m_bModified = false;
    {
      CDlgNewQuery dialog(nullptr, nullptr);
      dialog.OnInitDialog();
      Control<QCheckBox>(dialog, 1279)->setChecked(false);
      if (ok)
        dialog.OnOK();
      else
        dialog.OnCancel();
    }
    // Checked after the dialog's scope has closed, so the destructor is covered as well as OK and
    // Cancel.
    EXPECT_TRUE(Base().m_bModified) << ok;
  }
  // The receiver is a local object, so the base must get the frame's handle back before the test
  // ends.
  Base().m_hWnd = frame;
}

TEST_F(QueryDialog, TheMenusAndTheTrayOpenItWithoutAQuery) {
  StartFixture();
  std::vector<std::pair<bool, QWidget*>> opened;
  // Answers the dialog in place of a user. It returns Rejected without calling OnCancel, so the
  // new query is dropped when the dialog is destroyed.
  OnDialog<CDlgNewQuery>([&](CDlgNewQuery& dialog) {
    opened.emplace_back(dialog.m_bNew, dialog.parentWidget());
    return static_cast<int>(QDialog::Rejected);
  });
  m_app->OnCommand(yvcmd::ID_QUERIES_NEW);
  m_app->OnCommand(yvcmd::ID_TRAY_SEND_QUERY);
  EXPECT_EQ(opened, (std::vector<std::pair<bool, QWidget*>>{{true, nullptr}, {true, nullptr}}));
  EXPECT_EQ(Base().m_arQueries.size(), 2u);
}
