// The application object's services and commands, over recording panes and
// the fake plug-ins.
#include "app/CDlgLoadBase.h"
#include "app/CMainFrame.h"
#include "app/CYolvaneApp.h"
#include "core/CAddDocuments.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "core/CYVQueryPlugin.h"
#include "platform/CYVRegistry.h"
#include "tests/app/AppObjectSupport.h"
#include "tests/core/LoopbackHttpServer.h"
#include "views/CWndButtonsSelect.h"
#include "views/CWndInfoMap.h"
#include "views/CWndListItems.h"
#include "views/CWndProperties.h"
#include "views/CWndTopView.h"
#include "views/CWndTreeItems.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using yvtest::AppObjectTest;
using yvtest::PluginSet;

namespace {

// What the recording panes were asked, in order.
std::vector<std::string> g_calls;

// Gives a null item the label "null", so a pane called with no item still leaves a line that can
// be compared. The name is copied when the call comes; renaming the item later does not change
// what was logged.
std::string Name(CYVItem* item) { return item != nullptr ? item->m_strName : "null"; }

// Stands in for the real pane: the override only logs, so the properties display itself is not
// exercised by these tests.
class RecProperties : public CWndProperties {
 public:
  using CWndProperties::CWndProperties;
  void ShowItem(CYVItem* item) override { g_calls.push_back("ShowItem " + Name(item)); }
};
class RecListItems : public CWndListItems {
 public:
  using CWndListItems::CWndListItems;
  // The call has no argument, so the name logged is that of the pane's current item at this
  // moment. A line such as "RefillLists Sport" therefore also shows that the current item was set
  // before the refill, not after it.
  void RefillLists() override { g_calls.push_back("RefillLists " + Name(m_pCurrentItem)); }
};
class RecInfoMap : public CWndInfoMap {
 public:
  using CWndInfoMap::CWndInfoMap;
  // Answering true lets the caller carry on as if the map had been built, while no graphics work
  // is done. ComputeLayout does the same.
  bool InitMap() override {
    g_calls.push_back("InitMap");
    return true;
  }
  bool ComputeLayout() override {
    g_calls.push_back("ComputeLayout");
    return true;
  }
  void Redraw(bool /*bFlag*/ = true) override { g_calls.push_back("Redraw"); }
  void ZoomToItem(CYVItem* item) override { g_calls.push_back("ZoomToItem " + Name(item)); }
};
class RecTree : public CCtrlItemTree {
 public:
  using CCtrlItemTree::CCtrlItemTree;
  // The suffix " clear" appears only when the flag is true, so "InsertItems Shown clear" in an
  // expectation matches a refill from scratch and not a plain insertion.
  void InsertItems(CYVItem* item, bool clear) override {
    g_calls.push_back("InsertItems " + Name(item) + (clear ? " clear" : ""));
  }
  void SelectItem(CYVItem* item) override { g_calls.push_back("SelectItem " + Name(item)); }
  // Emptied for real: the load's notices add nodes of the next base, and a
  // node left over would name an item the load destroyed.
  void DeleteAllItems() override {
    g_calls.push_back("DeleteAllItems");
    CCtrlItemTree::DeleteAllItems();
  }
};
class RecTreeItems : public CWndTreeItems {
 public:
  // The recording tree has to go in through the constructor; replacing the pane alone would leave
  // an ordinary tree inside it, and its calls would not be logged.
  RecTreeItems(IViewHost* host, QWidget* parent) : CWndTreeItems(host, parent, new RecTree(host)) {}

 protected:
  // Nothing is painted and the base handler is not called. The line is logged when Qt delivers a
  // paint event, which needs a visible pane of some size that is not covered by another one.
  void paintEvent(QPaintEvent*) override { g_calls.push_back("paint tree pane"); }
};
class RecTopView : public CWndTopView {
 public:
  using CWndTopView::CWndTopView;

 protected:
  void paintEvent(QPaintEvent*) override { g_calls.push_back("paint search bar"); }
};

class Services : public AppObjectTest {
 protected:
  // The factories are replaced here, before a test starts the application, because the frame makes
  // its panes from them during the start. g_calls is shared by the whole process and still holds
  // the previous test's lines, hence the clearing. Factories not named here keep their defaults.
  void SetUp() override {
    AppObjectTest::SetUp();
    g_calls.clear();
    CPaneFactories& panes = CMainFrame::PaneFactories();
    panes.properties = [](IViewHost* h, QWidget* p) { return new RecProperties(h, p); };
    panes.listItems = [](IViewHost* h, QWidget* p) { return new RecListItems(h, p); };
    panes.infoMap = [](IViewHost* h, QWidget* p) { return new RecInfoMap(h, p); };
    panes.treeItems = [](IViewHost* h, QWidget* p) { return new RecTreeItems(h, p); };
    panes.topView = [](IViewHost* h, QWidget* p) { return new RecTopView(h, p); };
  }
  // The factories outlive the fixture, so they are put back for the tests that follow. This also
  // removes a factory that a single test installed, such as the one for the type buttons.
  void TearDown() override {
    AppObjectTest::TearDown();
    CMainFrame::PaneFactories() = CMainFrame::DefaultPaneFactories();
  }

  /// Started with the plug-ins given, off line, the calls so far forgotten.
  void StartWith(const std::vector<std::string>& fakes) {
    // The order counts: the plug-ins, the user and the setting must be in place before Start reads
    // them. The registered user avoids a login dialog, and bOnlineAtStart at 0 keeps the
    // connection calls out of the log. A failed assertion leaves only this helper, and the test
    // goes on after it.
    m_plugins = std::make_unique<PluginSet>(fakes);
    RegisteredUser();
    CYVRegistry().SetDWord("P2P", "bOnlineAtStart", 0);
    ASSERT_TRUE(Start());
    g_calls.clear();
  }
  CYVWorkSpace& Base() { return m_app->m_workspace; }
  // The item is named before it is added, so whatever the base notifies already sees the name. The
  // tests do not delete what they add here.
  template <class T>
  T* Add(const std::string& name) {
    auto* item = new T(&Base());
    item->m_strName = name;
    Base().AddItem(item);
    return item;
  }
  /// A new query of the base (the plug-ins fill its slots), added.
  CYVQuery* NewQuery(const std::string& name) {
    // The base makes the query itself, which is when the plug-ins are told of it and create their
    // records. The name can only follow, so the plug-ins' creation lines do not show it.
    CYVQuery* query = Base().NewQuery();
    query->m_strName = name;
    Base().AddItem(query);
    return query;
  }
  /// A base file whose root is named name, with three categories.
  void WriteBase(const std::string& path, const std::string& name) {
    // Uses a workspace of its own, so the application's base is not touched. Loading a path that
    // does not exist is a way to get an empty base that has a root, which the next lines need.
    CYVWorkSpace base;
    base.Load("/nonexistent/none.yvs");
    base.m_pRoot->m_strName = name;
    for (const char* son : {"A", "B", "C"}) {
      auto* category = new CYVCenterOfInterest(&base);
      category->m_strName = son;
      base.AddItem(category);
      base.m_pRoot->SonAttach(category, false);
    }
    // Save answers 1 for success. Stopping here keeps a missing file from showing up later as a
    // puzzling load failure, though the assertion leaves only the helper.
    ASSERT_EQ(base.Save(path, false), 1);
  }
  /// Keeps an acquisition batch running for a while: its page is held back
  /// by the loopback server.
  void RunBatch(yvtest::LoopbackHttpServer& server) {
    // The reply is held for 1500 ms, which is the time the caller has to make its checks while the
    // batch runs. The server must outlive the batch, so callers run WaitBatch before the block
    // that holds the server ends.
    yvtest::HttpReply slow;
    slow.contentType = "text/html";
    slow.body = "<html><body>lent</body></html>";
    slow.delay = std::chrono::milliseconds(1500);
    server.Serve("/slow.html", slow);
    auto* document = new CYVDocument(&Base());
    document->SetURL(server.Address("/slow.html").c_str());
    std::vector<CYVDocument*> documents{document};
    ASSERT_TRUE(CAddDocuments::GoAddDocuments(&documents, "test", &Base(), nullptr, nullptr));
    // If the batch were already over, a load tried next would be accepted and the refusal tests
    // would check nothing; this stops the helper at that point.
    ASSERT_NE(Base().RunningWorkers(), 0);
  }
  void WaitBatch() {
    // Events are served during the wait, so work that the batch hands to the user-interface thread
    // can complete. A wait that runs out is reported, and the test continues.
    EXPECT_TRUE(yvtest::PumpUntil([this] { return Base().RunningWorkers() == 0; }));
  }
};

}  // namespace

TEST_F(Services, UpdateViewsMakesTheItemCurrentInEveryPaneInOrder) {
  StartWith({});
  auto* category = Add<CYVCenterOfInterest>("Sport");
  // Apart, so that repainting one does not paint the other.
  m_app->m_pMainWnd->GetTreeItems()->setGeometry(0, 100, 100, 100);
  m_app->m_pMainWnd->GetTopView()->setGeometry(200, 100, 100, 100);
  // The casts give the list one element type; the two panes are of different classes and the
  // compiler could not deduce a common one.
  for (QWidget* pane : {static_cast<QWidget*>(m_app->m_pMainWnd->GetTreeItems()),
                        static_cast<QWidget*>(m_app->m_pMainWnd->GetTopView())}) {
    pane->show();
    pane->raise();  // above the console
  }
  // The condition is never true, so events are served for the full 100 ms. Clearing the log
  // afterwards means that a paint line found later was caused by UpdateViews.
  yvtest::PumpUntil([] { return false; }, 100);  // the paints the showing asked for
  g_calls.clear();
  m_app->UpdateViews(category);
  // No events are pumped between the call and this comparison. The two paint lines can be there
  // only if UpdateViews repaints both panes before it returns; a merely queued update would come
  // too late.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"ShowItem Sport", "RefillLists Sport", "Redraw", "ZoomToItem Sport",
                                               "SelectItem Sport", "paint tree pane", "paint search bar"}));
  EXPECT_EQ(Base().m_pSelected, category);
  g_calls.clear();
  // A null item stands for the root: the panes are given the root itself, not null, and it becomes
  // the selected item.
  m_app->UpdateViews(nullptr);  // the root
  EXPECT_EQ(g_calls.front(), "ShowItem " + Base().m_pRoot->m_strName);
  EXPECT_EQ(Base().m_pSelected, Base().m_pRoot);
}

TEST_F(Services, SendQueryClearsTheCountersThenCallsThePlugInsInOrder) {
  StartWith(PluginSet::All());
  CYVQuery* query = NewQuery("Q");
  // The plug-ins made their records when the base announced the query.
  std::vector<std::string> created;
  // Reads the log from its start, because the creation lines were written inside NewQuery. Their
  // order is not the order in which the query is sent further down.
  for (const std::string& line : m_plugins->Log()) {
    if (line.find(" fNewParams(") != std::string::npos) created.push_back(line);
  }
  // (The query has no name yet when the base announces it.)
  EXPECT_EQ(created, (std::vector<std::string>{"YVPeerSeek fNewParams()", "YVMultiSeek fNewParams()",
                                               "YVDbSeek fNewParams()", "YVLocalSeek fNewParams()",
                                               "YVPageSeek fNewParams()", "YVHubSeek fNewParams()"}));
  ASSERT_TRUE(Fake<yvfake_SetParamsActive_t>("yvfake_SetParamsActive")(query, true));
  // The values are all different from zero and add up to 25. A plug-in called before the clearing
  // would log a sum other than 0, and the expected "fSendQuery(Q, 0)" would not match.
  query->m_nDocsRead = 3;
  query->m_nDocsKnown = 4;
  query->m_nDocsIrrelevant = 5;
  query->m_nDocsInserted = 6;
  query->m_nDocsNotFound = 7;
  // Log returns the whole log each time, so its length is kept as a mark and only the lines from
  // there on are examined.
  std::size_t before = m_plugins->Log().size();
  m_app->SendQuery(query);
  std::vector<std::string> log = m_plugins->Log();
  std::vector<std::string> calls;
  for (std::size_t i = before; i < log.size(); ++i) {
    // rfind with position 0 tests for a prefix. The console's lines are dropped because they are
    // not part of the sending order.
    if (log[i].rfind("YVLogbook ", 0) != 0) calls.push_back(log[i]);  // the console lines
  }
  // The first call already sees the five counters at 0 (the sum is logged).
  ASSERT_GE(calls.size(), 6u);
  // Only the first six calls are compared, so further plug-in calls may follow them. The size
  // check just before keeps begin() + 6 inside the vector.
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 6),
            (std::vector<std::string>{"YVLocalSeek fSendQuery(Q, 0)", "YVPeerSeek fNewQuery(Q, user)",
                                      "YVMultiSeek fSendQuery(Q, 0)", "YVDbSeek fSendQuery(Q, 0)",
                                      "YVPageSeek fSendQuery(Q, 0)", "YVHubSeek fSendQuery(Q, 0)"}));
  EXPECT_EQ(query->m_nStatus, YVQUERY_RUNNING);  // the peer plug-in launched it
  EXPECT_EQ(Base().m_pSelected, query);
  // A running query is not sent again.
  before = m_plugins->Log().size();
  m_app->SendQuery(query);
  EXPECT_EQ(m_plugins->Log().size(), before);
  // The status is put back by hand, since a query left running keeps the frame from closing.
  query->m_nStatus = YVQUERY_STOPPED;
}

TEST_F(Services, QuerySummaryIsTheFixedTextThenThePlugInsParts) {
  // With the peer plug-in alone, the summary has exactly one plug-in part after the fixed text,
  // and the whole string can be compared.
  StartWith({"full/libYVPeerSeek.so"});
  CYVQuery* query = NewQuery("Q");
  ASSERT_TRUE(Fake<yvfake_SetParamsActive_t>("yvfake_SetParamsActive")(query, true));
  query->m_strEquation = "a b";
  query->m_bContent = true;
  query->m_bTitle = true;
  query->m_bHTM = true;
  // Each of the flags is given a value, so the expected text does not depend on how a new query is
  // initialised.
  query->m_bResume = query->m_bURL = query->m_bDOC = query->m_bPDF = query->m_bOther = false;
  std::string text;
  m_app->GetQuerySummary(query, text);
  // The text is Latin-1, where \xE9 is one byte, with CR LF line ends. Each chosen word is
  // followed by two spaces, including the last one of its line, so "Titre  " ends with blanks that
  // must stay.
  EXPECT_EQ(text,
            "Recherche\r\n=================\r\na b\r\n\r\nContenu  Titre  \r\n\r\nHtml  \r\n\r\n"
            "Search P2P :\r\n===========================\r\nUtilis\xE9\r\n\r\n");
  query->m_bResume = true;
  text.clear();
  m_app->GetQuerySummary(query, text);
  // The third word lands between the other two although its flag was set last: the words come in a
  // fixed order.
  EXPECT_NE(text.find("Contenu  R\xE9sum\xE9  Titre  \r\n"), std::string::npos);
  text = "kept";
  // A null query leaves the caller's string as it was; it is not emptied.
  m_app->GetQuerySummary(nullptr, text);
  EXPECT_EQ(text, "kept");
}

TEST_F(Services, QueryDialogFanOutsCallEachPlugInInItsOrder) {
  StartWith(PluginSet::All());
  CYVQuery* query = NewQuery("Q");
  // Returns the plug-in names, in call order, of the lines that mention one entry point. The blank
  // before the name and the bracket after it prevent a match on a longer name: from "YVPeerSeek
  // fNewDialog(..." the result is "YVPeerSeek".
  auto callsOf = [this](const std::string& entry, std::size_t from) {
    std::vector<std::string> found;
    std::vector<std::string> log = m_plugins->Log();
    for (std::size_t i = from; i < log.size(); ++i) {
      if (log[i].find(" " + entry + "(") != std::string::npos) found.push_back(log[i].substr(0, log[i].find(' ')));
    }
    return found;
  };
  // One mark serves the three fan-outs below. They are told apart by the entry name, so the mark
  // need not move. Each fan-out has its own plug-in order, and one must not be copied from
  // another.
  std::size_t from = m_plugins->Log().size();
  CPluginPages pages;
  QWidget parent;
  m_app->NewDialogs(pages, &parent, query);
  EXPECT_EQ(callsOf("fNewDialog", from), (std::vector<std::string>{"YVPeerSeek", "YVMultiSeek", "YVHubSeek",
                                                                   "YVPageSeek", "YVLocalSeek", "YVDbSeek"}));
  // Each fake makes its page in its own slot.
  for (QWidget* page : {pages.pPeerSeek, pages.pMultiSeek, pages.pHubSeek, pages.pPageSeek, pages.pLocalSeek,
                        pages.pDbSeek})
    EXPECT_NE(page, nullptr);
  // The object name carries the name of the plug-in that made the page, which shows that the slot
  // was filled by the right one and not merely filled.
  EXPECT_EQ(pages.pDbSeek->objectName(), QStringLiteral("page_YVDbSeek"));
  m_app->GetParams(query);
  EXPECT_EQ(callsOf("fGetParams", from), (std::vector<std::string>{"YVLocalSeek", "YVPeerSeek", "YVDbSeek",
                                                                   "YVPageSeek", "YVMultiSeek", "YVHubSeek"}));
  // The page's boxes go into the peer record.
  pages.pPeerSeek->findChild<QCheckBox*>("ctl_1236")->setChecked(true);
  // The box ticked on the page reaches the query's record only through this call; the check on
  // m_bActive at the end depends on it.
  m_app->SetParams(query);
  EXPECT_EQ(callsOf("fSetParams", from), (std::vector<std::string>{"YVMultiSeek", "YVHubSeek", "YVPeerSeek",
                                                                   "YVDbSeek", "YVLocalSeek", "YVPageSeek"}));
  EXPECT_TRUE(query->m_pPluginPP->m_bActive);
}

TEST_F(Services, SelectedItemsFollowTheMarksTheShownListsAndTheMask) {
  StartWith({});
  auto* c1 = Add<CYVCenterOfInterest>("C1");
  auto* c2 = Add<CYVCenterOfInterest>("C2");
  auto* doc = Add<CYVDocument>("D");
  CYVQuery* query = NewQuery("Q");
  // The mask adds type bits: 2 takes categories, and 6 (2 + 4) takes queries as well, but not
  // documents. Marks count only while the list of their type is shown. In the first case c1 and c2
  // are marked but their list is hidden, so the current item c1 is used instead; in the second the
  // current item is a document, outside mask 2, and the result is empty.
  struct Case {
    const char* name;
    std::vector<CYVItem*> marked;
    bool listCat, listQry;
    CYVItem* current;
    int mask;
    std::vector<CYVItem*> expected;
  } cases[] = {
      {"marked categories, list hidden, current a category", {c1, c2}, false, false, c1, 2, {c1}},
      {"marked categories, list hidden, current a document", {c1, c2}, false, false, doc, 2, {}},
      {"marked categories, list shown", {c1, c2}, true, false, doc, 2, {c1, c2}},
      {"a marked query, query list shown, mask 6", {query}, false, true, doc, 6, {query}},
      {"nothing marked, current in the mask", {}, true, true, c2, 2, {c2}},
      {"nothing marked, current not in the mask", {}, true, true, doc, 6, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The marks live in the items and would carry over from the previous case, so they are removed
    // from the whole base first.
    for (CYVItem* item : Base().m_arItems) item->m_bSelected = 0;
    for (CYVItem* item : c.marked) item->m_bSelected = 1;
    m_app->m_bListCat = c.listCat;
    m_app->m_bListQry = c.listQry;
    Base().m_pSelected = c.current;
    std::vector<CYVItem*> list{Base().m_pRoot};  // emptied first
    // The answer is true even in the cases where the list comes back empty, so a caller has to
    // look at the list to know whether anything was selected.
    EXPECT_TRUE(m_app->GetSelectedItems(list, c.mask));
    EXPECT_EQ(list, c.expected);
  }
}

TEST_F(Services, OpenUrlOpensWebPagesAndPlainLocalDocumentsOnly) {
  StartWith({});
  namespace fs = std::filesystem;
  std::string install = Root() + "/install";
  // Addresses that begin with "../" are resolved against this folder: "../help/index.html" becomes
  // <install>/help/index.html.
  g_strInstallPath = install;
  fs::create_directories(install + "/help");
  fs::create_directories(Root() + "/docs");
  // The mode is set with chmod after the file is written, so the execute bit does not depend on
  // the process's umask. The temporary stream is closed at the end of its statement.
  auto write = [](const std::string& path, bool executable) {
    std::ofstream(path) << "x";
    chmod(path.c_str(), executable ? 0755 : 0644);
  };
  write(install + "/help/index.html", false);
  // The two dots here are part of a file name, not a step to the parent folder, so this document
  // must open.
  write(Root() + "/docs/a..b.txt", false);
  write(Root() + "/docs/tool.sh", true);
  // This file has no execute bit and is refused all the same, so the check cannot rest on the mode
  // alone.
  write(Root() + "/docs/app.desktop", false);
  struct Case {
    std::string address;
    std::string opened;  // empty: refused with 62005
  } cases[] = {
      {"www.x.org", "http://www.x.org"},
      {"HTTPS://A.ORG/x", "https://a.org/x"},
      {"../help/index.html", "file://" + install + "/help/index.html"},
      {Root() + "/docs/a..b.txt", "file://" + Root() + "/docs/a..b.txt"},
      {"file://" + Root() + "/docs/a..b.txt", "file://" + Root() + "/docs/a..b.txt"},
      {Root() + "/docs/tool.sh", ""},
      {Root() + "/docs/app.desktop", ""},
      {Root() + "/docs/missing.txt", ""},
      {"file://" + Root() + "/docs/tool.sh", ""},
      {"javascript:x", ""},
      {"mailto:a@b", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    m_urls->urls.clear();
    boxes.clear();
    std::string address = c.address;
    m_app->OpenUrl(address);
    if (!c.opened.empty()) {
      // The count is asserted, not just expected, because the next line reads the first element.
      ASSERT_EQ(m_urls->urls.size(), 1u);
      EXPECT_EQ(m_urls->urls[0].toString().toStdString(), c.opened);
      EXPECT_TRUE(boxes.empty());
    } else {
      EXPECT_TRUE(m_urls->urls.empty());
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, "Yolvane n'ouvre pas ce type d'adresse :\n" + address);
      EXPECT_EQ(boxes[0].caption, "Error");
      EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONINFORMATION);
    }
  }
  // The desktop refuses: 62006.
  QDesktopServices::setUrlHandler("http", m_urls.get(), "NoSuchSlot");
  boxes.clear();
  std::string address = "www.y.org";
  m_app->OpenUrl(address);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Impossible d'ouvrir :\nhttp://www.y.org");
  EXPECT_EQ(boxes[0].caption, "Error");
  // A document opens its own address.
  auto* doc = Add<CYVDocument>("D");
  doc->m_strURL = "www.z.org/page.html";
  m_urls->urls.clear();
  // The handler is registered for the whole process, so the working slot has to be named again
  // before the next address is opened.
  QDesktopServices::setUrlHandler("http", m_urls.get(), "Open");
  m_app->OpenDocument(doc);
  ASSERT_EQ(m_urls->urls.size(), 1u);
  EXPECT_EQ(m_urls->urls[0].toString().toStdString(), "http://www.z.org/page.html");
  // The prefix is added for opening only; the address stored in the document must stay as it was.
  EXPECT_EQ(doc->m_strURL, "www.z.org/page.html");
}

TEST_F(Services, SaveBaseAnswersWhetherTheBaseWasWritten) {
  StartWith({});
  std::string blocker = Root() + "/file";
  std::ofstream(blocker) << "x";
  std::string unwritable = blocker + "/base.yvs";  // under a file: no one can create it
  EXPECT_FALSE(m_app->SaveBase(unwritable));
  ASSERT_EQ(boxes.size(), 1u);
  // The literal is cut after \xE9 because a hexadecimal escape takes in all the hex digits that
  // follow; "\xE9e" would be read as one escape that does not fit a char. The same cut appears
  // wherever an e comes after \xE9.
  EXPECT_EQ(boxes[0].text, "La base n'a pas pu \xEAtre enregistr\xE9" "e dans ce fichier :\n" + unwritable);
  EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONSTOP);
  std::string good = Root() + "/good.yvs";
  EXPECT_TRUE(m_app->SaveBase(good));
  EXPECT_TRUE(std::filesystem::exists(good));
  // No path: the save-as, which writes nothing yet.
  EXPECT_FALSE(m_app->SaveBase(""));
  // A running query refuses it.
  CYVQuery* query = NewQuery("Q");
  query->m_nStatus = YVQUERY_RUNNING;
  boxes.clear();
  // The same path was written successfully a moment ago, so this refusal can only come from the
  // running query.
  EXPECT_FALSE(m_app->SaveBase(good));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Les requetes doivent etre stopp\xE9" "es");
  query->m_nStatus = YVQUERY_STOPPED;
}

TEST_F(Services, ApplicationCommands) {
  StartWith({});
  // An empty path means that the base has no file yet, so there is nothing a plain save could
  // write to.
  EXPECT_FALSE(CYolvaneApp::IsFileSaveEnabled(""));
  EXPECT_TRUE(CYolvaneApp::IsFileSaveEnabled("/x.yvs"));
  // 33067 clears every new mark, then the lists are refilled.
  auto* doc = Add<CYVDocument>("D");
  auto* category = Add<CYVCenterOfInterest>("C");
  // The root is marked as well, since the command has to reach it along with the ordinary items.
  doc->m_bNew = category->m_bNew = Base().m_pRoot->m_bNew = true;
  g_calls.clear();
  EXPECT_TRUE(m_app->OnCommand(CYolvaneApp::ID_RESET_NEW_ITEMS));
  for (CYVItem* item : Base().m_arItems) EXPECT_FALSE(item->m_bNew) << item->m_strName;
  EXPECT_EQ(g_calls.size(), 1u);
  // 57603 saves to the current path.
  m_app->m_strBasePath = Root() + "/saved.yvs";
  EXPECT_TRUE(m_app->OnCommand(CYolvaneApp::ID_FILE_SAVE));
  EXPECT_TRUE(std::filesystem::exists(m_app->m_strBasePath));
  // 32959 closes the main window.
  EXPECT_TRUE(m_app->OnCommand(CYolvaneApp::ID_APP_EXIT));
  EXPECT_FALSE(m_app->m_pMainWnd->isVisible());
  // An identifier the application does not know is answered with false, which tells the caller
  // that the command was not handled.
  EXPECT_FALSE(m_app->OnCommand(1));
}

TEST_F(Services, LoadBaseIsRefusedWhileWorkRunsAndAsksToSaveAChangedBase) {
  StartWith({});
  std::string next = Root() + "/next.yvs";
  WriteBase(next, "Next");
  std::string current = Root() + "/current.yvs";
  WriteBase(current, "Current");
  // Loads the starting base through the application, so that its path, the window title and the
  // "Current Base" setting agree before the refusals are tried.
  ASSERT_TRUE(m_app->LoadBase(current));
  EXPECT_EQ(m_app->m_pMainWnd->windowTitle().toStdString(), "Yolvane Community READER  V2.3 : " + current);
  EXPECT_EQ(CYVRegistry().GetString("", "Current Base", ""), current);

  // A running query.
  CYVQuery* query = NewQuery("Q");
  query->m_nStatus = YVQUERY_RUNNING;
  boxes.clear();
  EXPECT_FALSE(m_app->LoadBase(next));
  ASSERT_EQ(boxes.size(), 1u);  // no save question
  EXPECT_EQ(boxes[0].text, "Les requetes doivent etre stopp\xE9" "es");
  EXPECT_EQ(Base().m_pRoot->m_strName, "Current");
  // Without this the next refusal could be due to the query instead of the batch.
  query->m_nStatus = YVQUERY_STOPPED;

  // A batch running.
  {
    // The server belongs to this block, and WaitBatch comes before its end, so the server is still
    // there when the batch's request completes.
    yvtest::LoopbackHttpServer server;
    RunBatch(server);
    boxes.clear();
    EXPECT_FALSE(m_app->LoadBase(next));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Des documents sont en cours d'indexation : attendez la fin de l'indexation.");
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(Base().m_pRoot->m_strName, "Current");
    EXPECT_EQ(m_app->m_strBasePath, current);
    WaitBatch();
  }

  // A modified base and each answer to the question.
  struct Case {
    // Cancel keeps the changed base, No loads the next one and drops the change, Yes writes the
    // change and then loads. Yes has to come last: it puts "changed" into current.yvs, and the
    // other cases expect that file to have an empty comment.
    int answer;
    bool loaded;
    bool saved;
  } cases[] = {{IDCANCEL, false, false}, {IDNO, true, false}, {IDYES, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ASSERT_TRUE(m_app->LoadBase(current));
    Base().m_pRoot->m_strComment = "changed";
    Base().m_bModified = true;
    // Cleared after the reload and not before it, so a box shown by the reload is not counted as
    // the question under test.
    boxes.clear();
    boxAnswer = c.answer;
    EXPECT_EQ(m_app->LoadBase(next), c.loaded);
    // The general answer is restored at once, so that a later box is not given this case's answer.
    boxAnswer = IDOK;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Enregistrer les modifications dans la base ?");
    EXPECT_EQ(boxes[0].type, MB_YESNOCANCEL | MB_ICONINFORMATION);
    EXPECT_EQ(Base().m_pRoot->m_strName, c.loaded ? "Next" : "Current");
    // The file is read into a separate workspace: the application's own base cannot tell whether
    // the change reached the disk.
    CYVWorkSpace reread;
    reread.Load(current);
    EXPECT_EQ(reread.m_pRoot->m_strComment, c.saved ? "changed" : "");
  }

  // A save that fails keeps the base.
  ASSERT_TRUE(m_app->LoadBase(current));
  // Points the save at a path below a regular file, where nothing can be created. Yes then leads
  // to a failed save, and the load must be given up so that the changes are not lost.
  m_app->m_strBasePath = current + "/under-a-file";
  Base().m_bModified = true;
  boxes.clear();
  boxAnswer = IDYES;
  EXPECT_FALSE(m_app->LoadBase(next));
  boxAnswer = IDOK;
  // The first box is the question, the second the report of the failed save.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text.rfind("La base n'a pas pu", 0), 0u);
  EXPECT_EQ(Base().m_pRoot->m_strName, "Current");
}

TEST_F(Services, LoadWindowShowsTheLoadAndLeavesTheBaseAloneWhenRefused) {
  StartWith({});
  std::string path = Root() + "/shown.yvs";
  WriteBase(path, "Shown");
  std::size_t consoleBefore = Console().size();
  HWND window;
  {
    CDlgLoadBase dialog(m_app->m_pMainWnd);
    window = dialog.Handle();
    dialog.show();
    g_calls.clear();
    int progress = 0;
    // Keeps the highest value seen, because the bar can go back to 0 when a new range is announced
    // and its final value would say little.
    QObject::connect(dialog.findChild<QProgressBar*>("ctl_1294"), &QProgressBar::valueChanged,
                     [&progress](int value) { progress = std::max(progress, value); });
    EXPECT_TRUE(dialog.Load(path));
    EXPECT_GT(dialog.findChild<QListWidget*>("ctl_1295")->count(), 0);
    EXPECT_GE(progress, 3);  // the three categories at least
    // While the window exists, the base holds its handle. The handle must be back at 0 once the
    // window is destroyed, which is checked after the block; otherwise the base would keep the
    // handle of a window that is gone.
    EXPECT_EQ(Base().m_hWndLoad, window);
    EXPECT_EQ(g_calls.front(), "DeleteAllItems");
  }
  EXPECT_EQ(Console().size(), consoleBefore);  // the log went to the window
  EXPECT_EQ(Base().m_hWndLoad, 0u);
  EXPECT_EQ(m_app->m_strBasePath, path);
  EXPECT_EQ(CYVRegistry().GetString("", "Current Base", ""), path);

  // Refused while a batch runs: path, "Current Base" and tree as before.
  std::string other = Root() + "/other.yvs";
  WriteBase(other, "Other");
  {
    yvtest::LoopbackHttpServer server;
    RunBatch(server);
    CDlgLoadBase dialog(m_app->m_pMainWnd);
    g_calls.clear();
    EXPECT_FALSE(dialog.Load(other));
    // The views let go of the base before the load, and show it again.
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls.front(), "DeleteAllItems");
    // The name in this line is the old root's: after a refusal the tree is filled again with the
    // base that stayed. Without that the user would face an empty tree, since it was emptied
    // before the load was refused.
    EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "InsertItems Shown clear"), g_calls.end());
    EXPECT_EQ(m_app->m_strBasePath, path);
    EXPECT_EQ(CYVRegistry().GetString("", "Current Base", ""), path);
    EXPECT_EQ(Base().m_pRoot->m_strName, "Shown");
    WaitBatch();
  }
}

TEST_F(Services, LoadWindowBarReachesEachStepThatShowsAndTheEndOfItsRange) {
  StartWith({});
  CDlgLoadBase dialog(m_app->m_pMainWnd);
  dialog.show();
  auto* bar = dialog.findChild<QProgressBar*>("ctl_1294");
  // SendMessage returns once the window has handled the message, so the bar can be read on the
  // next line without pumping events.
  auto send = [&dialog](UINT msg, WPARAM wParam, int times) {
    for (int i = 0; i < times; ++i) yv::SendMessage(dialog.Handle(), msg, wParam, 0);
  };
  send(WM_YV_PROGRESS_RANGE, 1000, 1);
  EXPECT_EQ(bar->maximum(), 1000);
  EXPECT_EQ(bar->value(), 0);
  send(WM_YV_PROGRESS_STEP, 0, 10);
  EXPECT_EQ(bar->value(), 10);  // a new percentage is shown at once
  send(WM_YV_PROGRESS_STEP, 0, 990);
  EXPECT_EQ(bar->value(), 1000);
  send(WM_YV_PROGRESS_STEP, 0, 5);  // more steps than the range: the bar stays full
  EXPECT_EQ(bar->value(), 1000);
  // The counter starts at 1 when a range is set and is not limited by it: 1 + 10 + 990 + 5 = 1006,
  // while the bar stops at 1000.
  EXPECT_EQ(dialog.m_nStep, 1006);
  // A new range restarts both the bar and the counter. With a range of 3 a single step is a third
  // of the bar, so each one shows and the last reaches the end.
  send(WM_YV_PROGRESS_RANGE, 3, 1);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(dialog.m_nStep, 1);
  send(WM_YV_PROGRESS_STEP, 0, 3);
  EXPECT_EQ(bar->value(), 3);
}

TEST_F(Services, LoadWindowRunModallyLoadsOnOkOnly) {
  StartWith({});
  std::string chosen = Root() + "/chosen.yvs";
  WriteBase(chosen, "Chosen");
  struct Case {
    // The case that does not load comes first: once "Chosen" is loaded it stays, and the check on
    // the root's name could no longer tell a cancelled window from an accepted one.
    int button;  // the control clicked
    bool loaded;
  } cases[] = {{2, false}, {1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // Takes the place of the modal loop: it shows the dialog, clicks the button of this case and
    // hands back the result the click produced. A missing button is reported and skipped, as an
    // ASSERT cannot be used in a function that returns a value.
    dialogAnswer = [&](QDialog& dialog) {
      dialog.show();
      auto* button = dialog.findChild<QPushButton*>(QStringLiteral("ctl_%1").arg(c.button));
      EXPECT_NE(button, nullptr);
      if (button != nullptr) QTest::mouseClick(button, Qt::LeftButton);
      return dialog.result();
    };
    CDlgLoadBase dialog(m_app->m_pMainWnd);
    dialog.m_strPath = chosen;
    int result = CModalRunner::Run(dialog);
    EXPECT_EQ(result, c.loaded ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(Base().m_pRoot->m_strName == "Chosen", c.loaded);
    EXPECT_EQ(dialog.findChild<QLineEdit*>("ctl_1004")->text().toStdString(), chosen);
    EXPECT_FALSE(dialog.findChild<QLineEdit*>("ctl_1004")->isEnabled());
    EXPECT_FALSE(dialog.findChild<QPushButton*>("ctl_1189")->isEnabled());
  }
  // Without a path set, the window offers the example base.
  CDlgLoadBase example(m_app->m_pMainWnd);
  // Called directly, without a modal run, because only the filling of an empty path is of interest
  // here.
  example.OnInitDialog();
  EXPECT_EQ(example.m_strPath, Home() + "/Documents/BasesYV/Exemple.yvs");
  EXPECT_EQ(example.windowTitle(), QStringLiteral("Load a Database"));
}

TEST_F(Services, TheReportLibraryWithoutItsNameIsReleasedAtTheFirstCall) {
  m_plugins = std::make_unique<PluginSet>(std::vector<std::string>{"missing/libYVDigest.so", "full/libYVSteward.so"});
  ASSERT_TRUE(Start());
  // The load itself succeeds; that the name is lacking comes out only when the function is first
  // asked for.
  EXPECT_TRUE(m_app->m_bDigestLoaded);
  // Looks at what the process has mapped, so the later check proves that the library was really
  // unloaded and not only that the handle was set to null.
  EXPECT_TRUE(yvtest::IsMapped(m_plugins->Folder() + "/libYVDigest.so"));
  m_app->CallSynthesisReport();
  EXPECT_FALSE(m_app->m_bDigestLoaded);
  EXPECT_EQ(m_app->m_hDigest, nullptr);
  EXPECT_FALSE(yvtest::IsMapped(m_plugins->Folder() + "/libYVDigest.so"));
  m_app->CallSynthesisReport();  // absent from now on
  m_app->CallAdminDialog();
  // The other library keeps working after the release, and it receives the main window's handle as
  // its argument.
  EXPECT_EQ(m_plugins->Log("YVSteward O"),
            std::vector<std::string>{"YVSteward OpenAdminDlg(" + std::to_string(m_app->m_pMainWnd->Handle()) + ")"});
  EXPECT_TRUE(m_plugins->Log("YVDigest O").empty());
}

TEST_F(Services, TheFrameClosesOnlyWhenNothingHoldsItAndGoesOffLineFirst) {
  StartWith({"full/libYVPeerSeek.so"});
  CMainFrame* frame = m_app->m_pMainWnd;
  // A running query keeps it.
  CYVQuery* query = NewQuery("Q");
  query->m_nStatus = YVQUERY_RUNNING;
  EXPECT_FALSE(frame->close());
  EXPECT_TRUE(frame->isVisible());
  query->m_nStatus = YVQUERY_STOPPED;
  // A modified base: Cancel keeps it, Yes with a save that fails keeps it.
  std::ofstream(Root() + "/file") << "x";
  // Saving to this path fails, which is what makes the Yes case keep the window open. The case
  // that closes stands last, since the frame is gone from the screen afterwards.
  m_app->m_strBasePath = Root() + "/file/base.yvs";
  struct Case {
    int answer;
    bool closes;
  } cases[] = {{IDCANCEL, false}, {IDYES, false}, {IDNO, true}};
  // StartWith starts off line, so the flag is set by hand; closing then has a connection to end.
  Base().m_bOnline = true;  // as the plug-in left it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Base().m_bModified = true;
    boxes.clear();
    boxAnswer = c.answer;
    EXPECT_EQ(frame->close(), c.closes);
    // At least one, not exactly one: the Yes case adds a second box about the failed save.
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Enregistrer les modifications dans la base ?");
    EXPECT_EQ(frame->isVisible(), !c.closes);
  }
  boxAnswer = IDOK;
  // Closing went off line through the plug-in.
  EXPECT_EQ(m_plugins->Log("YVPeerSeek fAsleep").size(), 1u);
}

TEST_F(Services, ResetTypeButtonRaisesTheButtonOfThatTypeOnly) {
  // Static because the member functions of a local class cannot use the automatic variables of the
  // enclosing function.
  static std::vector<std::string> raised;
  class RecButtons : public CWndButtonsSelect {
   public:
    using CWndButtonsSelect::CWndButtonsSelect;
    void ResetDocuments() override { raised.push_back("documents"); }
    void ResetCategories() override { raised.push_back("categories"); }
    void ResetQueries() override { raised.push_back("queries"); }
    void ResetContacts() override { raised.push_back("contacts"); }
  };
  // Installed before the start, when the frame makes its panes; TearDown puts the default back.
  CMainFrame::PaneFactories().buttonsSelect = [](IViewHost* h, QWidget* p) { return new RecButtons(h, p); };
  StartWith({});
  raised.clear();  // the list pane raised the buttons of its lists at the start
  // The value is compared as a whole, not bit by bit: 3 is 1 + 2 and yet raises neither documents
  // nor categories. 0 and 16 raise nothing either, so seven calls give four lines.
  for (int type : {1, 2, 4, 8, 0, 3, 16}) m_app->ResetTypeButton(type);
  EXPECT_EQ(raised, (std::vector<std::string>{"documents", "categories", "queries", "contacts"}));
}
