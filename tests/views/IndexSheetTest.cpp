// The document-index sheet, typed addresses read on a worker against a
// loopback server, and the new-contact window.
#include "app/CCtrlOnlineUserList.h"
#include "app/CDlgChat.h"
#include "app/CDlgNewContact.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "platform/CYVRegistry.h"
#include "pluginapi/CPeerPublicMessage2.h"
#include "tests/core/LoopbackHttpServer.h"
#include "tests/views/ViewsSupport.h"
#include "views/CCtrlTreeListPeer.h"
#include "views/CCtrlTreeListUrls.h"
#include "views/CDlgDocumentIndex.h"
#include "views/CTreeListFrame.h"

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <fstream>
#include <functional>
#include <memory>

using yvtest::ViewsTest;

namespace {

// Every test here starts from the small base with the lists' import update replaced by a recorder,
// and with the favourites option pointing at a temporary folder that holds a single shortcut. A
// favourites page therefore shows exactly one row, "News", and an import leaves its batch in
// m_batches. Tests that need the acquisition's real update put it back themselves with
// SetGoUpdate(nullptr).
class IndexSheet : public ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    StartWith();
    BuildFixture();
    CCtrlTreeList::SetGoUpdate(
        [this](std::vector<CYVItem*>* items, CYVWorkSpace*, CYVItem*, bool) { m_batches.push_back(*items); });
    ASSERT_TRUE(m_folder.isValid());
    // The stream is a temporary: it is destroyed at the end of this statement, so the shortcut is
    // flushed and closed before a sheet looks in the folder.
    std::ofstream(m_folder.path().toStdString() + "/News.url") << "[InternetShortcut]\nURL=http://news.example.org\n";
    // This has to be set before a sheet is shown, because the favourites page takes its rows from
    // the folder named here.
    CYVRegistry().SetString("Options", "Favorites", m_folder.path().toStdString());
  }
  void TearDown() override {
    // Workers still running post to the lists: let them end first.
    EXPECT_TRUE(QTest::qWaitFor([] { return CCtrlTreeListUrls::RunningWorkers() == 0; }, 10000));
    // The recorder captures this fixture, so it must be taken out before the fixture is destroyed.
    // The wait above uses EXPECT rather than ASSERT so that a timeout still reaches this line.
    CCtrlTreeList::SetGoUpdate(nullptr);
    ViewsTest::TearDown();
  }
  // Gives the column 0 texts of the direct children of a row, in display order. A null row stands
  // for the top level, reached through the tree's invisible root. Deeper levels are not walked.
  static std::vector<std::string> Labels(CCtrlTreeList& list, QTreeWidgetItem* row) {
    std::vector<std::string> labels;
    QTreeWidgetItem* holder = row != nullptr ? row : list.invisibleRootItem();
    for (int i = 0; i < holder->childCount(); ++i) labels.push_back(list.GetRowColumnText(holder->child(i), 0));
    return labels;
  }
  // The wait keeps the event loop running while it polls, and gives false after 15 seconds.
  // Callers still process events afterwards, since a result posted just as the count reached zero
  // may not have been delivered yet.
  static bool WorkersDone() {
    return QTest::qWaitFor([] { return CCtrlTreeListUrls::RunningWorkers() == 0; }, 15000);
  }
  QTemporaryDir m_folder;
  // One inner vector for each call of the update, so the size tells how many batches were started,
  // not how many items.
  std::vector<std::vector<CYVItem*>> m_batches;
};

// A page builds its list only when it is first shown. This ticks the one favourite and checks that
// OK imports from the page that exists, without creating the history page just to ask it.
TEST_F(IndexSheet, OkImportsOnlyThePagesShown) {
  CDlgDocumentIndex sheet(&Host());
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Indexer de nouveaux documents"));
  EXPECT_EQ(sheet.m_tabs->tabText(0), QStringLiteral("Favoris"));
  EXPECT_EQ(sheet.m_tabs->tabText(2), QStringLiteral("Document Internet"));
  EXPECT_FALSE(sheet.m_btnApply->isEnabled());
  EXPECT_TRUE(sheet.m_pageIE.IsCreated());
  EXPECT_FALSE(sheet.m_pageHistory.IsCreated());
  EXPECT_EQ(sheet.m_timer.interval(), 2000);
  CCtrlTreeList* favourites = sheet.m_pageIE.TreeList();
  ASSERT_NE(favourites, nullptr);
  ASSERT_EQ(Labels(*favourites, nullptr), (std::vector<std::string>{"News"}));
  QTreeWidgetItem* news = favourites->topLevelItem(0);
  // Taken before OK, because the imported row leaves the favourites list and the document could no
  // longer be reached through it.
  CYVItem* document = favourites->GetRowItem(news);
  news->setCheckState(0, Qt::Checked);
  sheet.resize(700, 500);
  QApplication::processEvents();
  const QRect client = sheet.rect();
  // The buttons hang from the bottom right corner. With a client of 700 by 500, Apply starts at
  // (620, 475) and OK 160 pixels further left, at (460, 475).
  EXPECT_EQ(sheet.m_btnApply->geometry(), QRect(client.width() - 80, client.height() - 25, 60, 20));
  EXPECT_EQ(sheet.m_btnOK->geometry().topLeft(), QPoint(client.width() - 240, client.height() - 25));
  Grab(&sheet, "index_sheet");
  sheet.accept();
  EXPECT_FALSE(sheet.m_pageHistory.IsCreated());
  // One page had a tick, so there is one batch; the pages without any add no empty batch of their
  // own.
  ASSERT_EQ(m_batches.size(), 1U);
  EXPECT_EQ(m_batches[0], (std::vector<CYVItem*>{document}));
  EXPECT_TRUE(Base().IsKnownItem(document));
  EXPECT_EQ(favourites->topLevelItemCount(), 0);
}

/// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  int m_nPaints = 0;

 protected:
  // Returning false lets the event go on to the widget, so counting does not stop the painting
  // that is being counted.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++m_nPaints;
    return false;
  }
};

// Progress is a plain field changed by a worker, and changing it triggers no repaint. The test
// changes it by hand and checks that the sheet's timer handler paints the list.
TEST_F(IndexSheet, TheTimerRepaintsTheShownLists) {
  CDlgDocumentIndex sheet(&Host());
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  // The paints still pending from showing the sheet are delivered here, before the counter is
  // installed; otherwise they could be counted as the timer's.
  QApplication::processEvents();
  CCtrlTreeList* favourites = sheet.m_pageIE.TreeList();
  ASSERT_NE(favourites, nullptr);
  PaintCounter counter;
  // The filter goes on the viewport because an item view receives its paint events there, not on
  // the view itself.
  favourites->viewport()->installEventFilter(&counter);
  // A worker advances a row's progress: nothing asks for a paint but the timer.
  favourites->GetRowItem(favourites->topLevelItem(0))->m_nStepTotal = 6;
  // Called directly instead of waiting for the 2000 ms interval. The count is checked with no
  // event loop in between, so the paint must have happened by the time this returns; one merely
  // queued would not count.
  sheet.OnTimer();
  EXPECT_GE(counter.m_nPaints, 1);
  favourites->viewport()->removeEventFilter(&counter);
  favourites->GetRowItem(favourites->topLevelItem(0))->m_nStepTotal = 0;
}

// With no tick the update must not be called at all. A call with an empty vector would also fail
// here, since m_batches would then hold one entry.
TEST_F(IndexSheet, NothingTickedStartsNoBatch) {
  CDlgDocumentIndex sheet(&Host());
  sheet.show();
  sheet.m_tabs->setCurrentIndex(1);
  EXPECT_TRUE(sheet.m_pageHistory.IsCreated());
  sheet.accept();
  EXPECT_TRUE(m_batches.empty());
}

// Follows three typed addresses through the sheet: a slow page, a missing one, and one whose
// document the base already has. It checks that the press does not wait for the network, which
// links appear under each row, and where the ticked page is filed.
TEST_F(IndexSheet, TypedAddressesAreReadOnAWorker) {
  yvtest::LoopbackHttpServer server;
  yvtest::HttpReply page;
  page.contentType = "text/html";
  page.body = "<html><head><title>Page</title></head><body>football stade <a href=\"http://" +
              server.Address("/a.html") + "\">a</a> <a href=\"http://" + server.Address("/b.html") +
              "\">b</a></body></html>";
  // The delay gives the timing check below its meaning. A read on the interface thread would hold
  // the press for at least 2000 ms, well over the 1500 allowed.
  page.delay = std::chrono::milliseconds(2000);
  server.Serve("/page.html", page);
  yvtest::HttpReply known;
  known.contentType = "text/html";
  known.body = "<html><body>connu <a href=\"http://" + server.Address("/c.html") + "\">c</a> <a href=\"http://" +
               server.Address("/a.html") + "\">a</a></body></html>";
  server.Serve("/known.html", known);
  auto* knownDoc = Add<CYVDocument>("Known");
  knownDoc->SetURL(server.Address("/known.html").c_str());

  CDlgDocumentIndex sheet(&Host());
  sheet.show();
  sheet.m_tabs->setCurrentIndex(2);
  CCtrlTreeList* list = sheet.m_pageURL.TreeList();
  ASSERT_NE(list, nullptr);
  QElapsedTimer clock;
  clock.start();
  sheet.m_pageURL.m_editURL->setText(QString::fromStdString(server.Address("/page.html")));
  // This press goes through the button's own connection; the later addresses call OnAdd directly.
  sheet.m_pageURL.m_btnAdd->click();
  EXPECT_LT(clock.elapsed(), 1500);  // the press returns while the server waits
  // The row exists as soon as the press returns, long before the server answers.
  ASSERT_EQ(list->topLevelItemCount(), 1);
  QTreeWidgetItem* row = list->topLevelItem(0);
  EXPECT_EQ(row->checkState(0), Qt::Checked);
  EXPECT_NE(list->GetRowItem(row)->m_nStepTotal, 0);  // the row shows the progress
  // Added without waiting for the first page, so a second worker can start while the first is
  // still held by the server.
  sheet.m_pageURL.m_editURL->setText(QString::fromStdString(server.Address("/missing.html")));
  sheet.m_pageURL.OnAdd();
  ASSERT_TRUE(WorkersDone());
  QApplication::processEvents();
  // This one must come after the first page's links are in the list. Its page links to c.html and
  // a.html, and a.html is left out only because a row already shows it.
  sheet.m_pageURL.m_editURL->setText(QString::fromStdString(server.Address("/known.html")));
  sheet.m_pageURL.OnAdd();
  ASSERT_TRUE(WorkersDone());
  QApplication::processEvents();
  ASSERT_EQ(list->topLevelItemCount(), 3);  // the missing page's row says why
  // A failed address keeps its row but has no document behind it, so code walking the rows must
  // expect a null item.
  EXPECT_EQ(list->GetRowItem(list->topLevelItem(1)), nullptr);
  row = list->topLevelItem(0);
  EXPECT_EQ(list->GetRowItem(row)->m_nStepTotal, 0);
  const std::vector<std::string> links = {"http://" + server.Address("/a.html"), "http://" + server.Address("/b.html")};
  EXPECT_EQ(Labels(*list, row), links);
  // Links come in unticked while the typed address itself comes in ticked, so OK takes the page
  // and not everything it points to.
  for (int i = 0; i < row->childCount(); ++i) EXPECT_EQ(row->child(i)->checkState(0), Qt::Unchecked);
  QTreeWidgetItem* knownRow = list->topLevelItem(2);
  EXPECT_TRUE(list->IsImported(knownRow));
  // Its links but the one a row shows already.
  EXPECT_EQ(Labels(*list, knownRow), std::vector<std::string>{"http://" + server.Address("/c.html")});
  Grab(&sheet, "index_sheet_urls");
  CYVItem* pageDoc = list->GetRowItem(row);
  sheet.accept();
  EXPECT_TRUE(Base().IsKnownItem(pageDoc));
  // No category was chosen for the page, so its only parent is the root.
  EXPECT_EQ(pageDoc->m_lstParents, (std::vector<CYVItem*>{Base().m_pRoot}));
}

// Runs four addresses that fail and two that are read, and compares the row, the console and
// finally the base. A failure must show the same reason in column 1 of its row and in exactly one
// console line.
TEST_F(IndexSheet, ATypedAddressThatIsRefusedOrFailsSaysWhyInItsRowAndOnTheConsole) {
  yvtest::LoopbackHttpServer server;
  yvtest::HttpReply page;
  page.contentType = "text/html";
  page.body = "<html><body>football stade</body></html>";
  server.Serve("/page.html", page);
  int closed = 0;
  {
    yvtest::LoopbackHttpServer other;
    // The inner server takes a free port and gives it up at the closing brace. Nothing listens
    // there afterwards, so a connection to it is refused rather than left to time out.
    closed = other.Port();
  }
  const std::string notes = m_folder.path().toStdString() + "/notes.txt";
  std::ofstream(notes) << "tribune gradins pelouse";
  struct Case {
    std::string typed;
    std::string reason;  // empty: indexed
  } cases[] = {
      {server.Address("/missing.html"), "erreur HTTP 404"},
      {"127.0.0.1:" + std::to_string(closed) + "/x.html", "connexion refus\xE9" "e"},
      {"hello world", "ce n'est pas une adresse"},
      {"/no/such/file.txt", "fichier introuvable"},
      {notes, ""},
      {server.Address("/page.html"), ""},
  };
  // Counted before anything is typed. Of the six cases four fail, so the base must end with two
  // documents more.
  const std::size_t documentsBefore = Base().m_arDocuments.size();
  CDlgDocumentIndex sheet(&Host());
  sheet.show();
  sheet.m_tabs->setCurrentIndex(2);
  CCtrlTreeList* list = sheet.m_pageURL.TreeList();
  ASSERT_NE(list, nullptr);
  QListWidget* console = Frame().ConsoleList();
  // The cases run one at a time, each awaited to its end. That is what makes the last row and the
  // next console line belong to the case in hand.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const int linesBefore = console->count();
    sheet.m_pageURL.m_editURL->setText(QString::fromLatin1(c.typed));
    sheet.m_pageURL.OnAdd();
    ASSERT_TRUE(WorkersDone());
    QApplication::processEvents();
    Frame().FlushRepaints();  // the console takes its lines at the panes' next tick
    QTreeWidgetItem* row = list->topLevelItem(list->topLevelItemCount() - 1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(list->GetRowColumnText(row, 0), c.typed);
    EXPECT_EQ(list->GetRowColumnText(row, 1), c.reason);
    // An empty reason means the input was read: the console stays silent, and the document already
    // has its words before any import.
    if (c.reason.empty()) {
      EXPECT_EQ(console->count(), linesBefore);
      ASSERT_NE(list->GetRowItem(row), nullptr);
      EXPECT_TRUE(CCtrlTreeList::ProfileHasWords(list->GetRowItem(row)));
      continue;
    }
    EXPECT_EQ(list->GetRowItem(row), nullptr);
    // An invalid value differs from Qt::Unchecked: without data for this role Qt draws no check
    // box, so a failed row cannot be ticked for import.
    EXPECT_FALSE(row->data(0, Qt::CheckStateRole).isValid());  // nothing to tick
    // Fatal on purpose: the next check dereferences the item at linesBefore, which exists only if
    // the line was written.
    ASSERT_EQ(console->count(), linesBefore + 1);
    // Only the end is compared, which leaves room for whatever the console puts before the
    // message. The literals are cut after \xE9 because a hex escape takes every hex digit that
    // follows, and the "e" would become part of it.
    EXPECT_TRUE(console->item(linesBefore)->text().endsWith(
        QString::fromLatin1("Adresse non index\xE9" "e (" + c.reason + ") : " + c.typed)))
        << console->item(linesBefore)->text().toStdString();
  }
  Grab(&sheet, "index_sheet_failures");
  sheet.accept();
  // Only the two that answered entered the base.
  EXPECT_EQ(Base().m_arDocuments.size(), documentsBefore + 2);
}

// Uses the real update to check the whole path: a typed page is read, filed under a category at
// OK, and the category then gets words of its own.
TEST_F(IndexSheet, ACategoryThatTakesTypedPagesHasWordsAfterTheImport) {
  // The acquisition's own update, not the recording one.
  CCtrlTreeList::SetGoUpdate(nullptr);
  yvtest::LoopbackHttpServer server;
  yvtest::HttpReply page;
  page.contentType = "text/html";
  page.body = "<html><head><title>Stade</title></head><body>football stade tribune</body></html>";
  server.Serve("/page.html", page);
  auto* security = Add<CYVCenterOfInterest>("Security");
  CDlgDocumentIndex sheet(&Host());
  sheet.show();
  sheet.m_tabs->setCurrentIndex(2);
  CCtrlTreeList* list = sheet.m_pageURL.TreeList();
  ASSERT_NE(list, nullptr);
  sheet.m_pageURL.m_editURL->setText(QString::fromStdString(server.Address("/page.html")));
  sheet.m_pageURL.OnAdd();
  ASSERT_TRUE(WorkersDone());
  QApplication::processEvents();
  ASSERT_EQ(list->topLevelItemCount(), 1);
  CYVItem* document = list->GetRowItem(list->topLevelItem(0));
  ASSERT_TRUE(CCtrlTreeList::ProfileHasWords(document));  // read when its row was made
  // The item's m_pBestCI decides the parent given at OK, so it is set by hand before accept. Left
  // alone, the page could go to the root as in the earlier test.
  document->m_pBestCI = security;
  sheet.accept();
  EXPECT_EQ(document->m_lstParents, (std::vector<CYVItem*>{security}));
  // The category's words are computed after accept returns, so they are polled for rather than
  // checked at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return CCtrlTreeList::ProfileHasWords(security); }, 15000));
  // TearDown waits for the lists' workers, which are counted apart from the base's. The base's own
  // workers are therefore awaited here.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Base().RunningWorkers() == 0; }, 15000));
}

// In a Qt dialog the Enter key normally presses the default button. Here it must add the typed
// address instead, with the sheet still open and nothing imported.
TEST_F(IndexSheet, EnterInTheAddressFieldAddsItsRowAndLeavesTheSheetOpen) {
  yvtest::LoopbackHttpServer server;
  yvtest::HttpReply page;
  page.contentType = "text/html";
  page.body = "<html><body>football stade</body></html>";
  server.Serve("/page.html", page);
  CDlgDocumentIndex sheet(&Host());
  sheet.show();
  sheet.m_tabs->setCurrentIndex(2);
  CCtrlTreeList* list = sheet.m_pageURL.TreeList();
  ASSERT_NE(list, nullptr);
  QLineEdit* edit = sheet.m_pageURL.m_editURL;
  edit->setFocus();
  edit->setText(QString::fromStdString(server.Address("/page.html")));
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_TRUE(sheet.isVisible()) << "Enter is not the sheet's OK";
  EXPECT_EQ(list->topLevelItemCount(), 1);
  ASSERT_TRUE(WorkersDone());
  QApplication::processEvents();
  EXPECT_TRUE(m_batches.empty());
  EXPECT_EQ(Base().DocumentIsKnown(server.Address("/page.html")), nullptr) << "nothing filed yet";
  // Qt tells the main Return key from the keypad's Enter, so both are tried. No text is set again
  // before this press, and the same address may have a second row.
  QTest::keyClick(edit, Qt::Key_Enter);
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_EQ(list->topLevelItemCount(), 2);
}

// Gives the same six kinds of input to the sheet and to a drop on the list pane, and expects both
// to file the plain text and refuse the other five.
TEST_F(IndexSheet, TheSheetAndADropRefuseAndFileTheSameInputs) {
  yvtest::LoopbackHttpServer server;
  // The length is given because the data holds NUL bytes: built from the pointer alone, the string
  // would stop after the first 8 of its 20 bytes.
  const std::string png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10", 20);
  yvtest::HttpReply image;
  image.contentType = "image/png";
  image.body = png;
  // The same bytes announced as a page. The declared type lets them through, so they can be
  // refused only by looking at the content.
  yvtest::HttpReply imageAsPage;
  imageAsPage.contentType = "text/html";
  imageAsPage.body = png;
  yvtest::HttpReply text;
  text.contentType = "text/plain";
  text.body = "tribune gradins pelouse\n";
  // Each road has its own addresses. With shared ones, a text filed by the sheet would already be
  // known when dropped, and the drop would prove nothing.
  for (const char* road : {"/sheet", "/drop"}) {
    server.Serve(std::string(road) + "/image.png", image);
    server.Serve(std::string(road) + "/image.html", imageAsPage);
    server.Serve(std::string(road) + "/notes.txt", text);
  }
  int closed = 0;
  {
    yvtest::LoopbackHttpServer other;
    closed = other.Port();
  }
  const std::string missingFile = m_folder.path().toStdString() + "/missing.txt";
  struct Case {
    const char* what;
    // Takes the road because the served addresses differ by it. The refused port and the missing
    // file ignore it and are the same input both times.
    std::function<std::string(const char* road)> address;
    bool filed;
    std::string sheetReason;
  } cases[] = {
      {"404", [&](const char* road) { return server.Address(std::string(road) + "/missing.html"); }, false,
       "erreur HTTP 404"},
      {"refused port", [&](const char*) { return "127.0.0.1:" + std::to_string(closed) + "/x.html"; }, false,
       "connexion refus\xE9" "e"},
      {"text", [&](const char* road) { return server.Address(std::string(road) + "/notes.txt"); }, true, ""},
      {"PNG", [&](const char* road) { return server.Address(std::string(road) + "/image.png"); }, false,
       "ce n'est pas du texte (image/png)"},
      {"PNG as text/html", [&](const char* road) { return server.Address(std::string(road) + "/image.html"); },
       false, "ce n'est pas du texte (contenu binaire)"},
      {"a missing file", [&](const char*) { return missingFile; }, false, "fichier introuvable"},
  };
  QListWidget* console = Frame().ConsoleList();
  // Tells whether a console line at or after the given index names the address. The start index
  // matters for the refused port and the missing file: their addresses are the same on both roads,
  // and a line left by the sheet would otherwise pass for the drop's.
  auto consoleNames = [&](int from, const std::string& address) {
    Frame().FlushRepaints();
    for (int i = from; i < console->count(); ++i)
      if (console->item(i)->text().contains(QString::fromLatin1(address))) return true;
    return false;
  };

  // The sheet: each typed address read on its row, then OK.
  CDlgDocumentIndex sheet(&Host());
  sheet.show();
  sheet.m_tabs->setCurrentIndex(2);
  CCtrlTreeList* list = sheet.m_pageURL.TreeList();
  ASSERT_NE(list, nullptr);
  std::vector<int> sheetLines;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("sheet: ") + c.what);
    sheetLines.push_back(console->count());
    sheet.m_pageURL.m_editURL->setText(QString::fromLatin1(c.address("/sheet")));
    sheet.m_pageURL.OnAdd();
    ASSERT_TRUE(WorkersDone());
    QApplication::processEvents();
    QTreeWidgetItem* row = list->topLevelItem(list->topLevelItemCount() - 1);
    EXPECT_EQ(list->GetRowColumnText(row, 1), c.sheetReason);
    // On this road a refused input is named on the console and a filed one is not, hence the
    // negation.
    EXPECT_EQ(consoleNames(sheetLines.back(), c.address("/sheet")), !c.filed);
  }
  sheet.accept();

  // The same inputs dropped on the list pane, each read by the acquisition.
  Show();
  // Eight pixels above the pane's bottom edge, where no row is expected, so that the drop lands on
  // the list and not on an item.
  const QPoint empty(40, Lists().height() - 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("drop: ") + c.what);
    const std::string address = c.address("/drop");
    QMimeData data;
    // A path becomes a file URL, as a file manager would give it; an address goes as plain text
    // with its scheme.
    if (address.front() == '/') {
      data.setUrls({QUrl::fromLocalFile(QString::fromStdString(address))});
    } else {
      data.setText(QString::fromStdString("http://" + address));
    }
    const int before = console->count();
    // Enter, move and drop are sent in the order Qt delivers them in a real drag. The events only
    // point to the data, which must stay alive until the drop is handled.
    QDragEnterEvent enter(empty, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Lists(), &enter);
    QDragMoveEvent move(empty, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Lists(), &move);
    QDropEvent drop(QPointF(empty), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(&Lists(), &drop);
    // What is dropped is read by the base's workers, not the lists', so it is their count that
    // must reach zero before the outcome is checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Base().RunningWorkers() == 0; }, 15000));
    QApplication::processEvents();
    // Refused, the console says which (filed, it tells the filing).
    if (!c.filed) EXPECT_TRUE(consoleNames(before, address));
  }

  // The same outcome on both roads: only the text was filed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Base().DocumentIsKnown(c.address("/sheet")) != nullptr, c.filed);
    EXPECT_EQ(Base().DocumentIsKnown(c.address("/drop")) != nullptr, c.filed);
  }
}

// A favourite is imported without having been read first, so it enters the base before anyone
// knows what its page holds. When the update finds an image there, the document has to leave again
// and the console has to say so.
TEST_F(IndexSheet, AFavouriteWhosePageIsNotTextLeavesTheBaseAfterItsImport) {
  // The acquisition's own update, not the recording one.
  CCtrlTreeList::SetGoUpdate(nullptr);
  yvtest::LoopbackHttpServer server;
  yvtest::HttpReply image;
  image.contentType = "image/png";
  image.body = std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
  // An address the import reads (an HTML ending) that answers with an image.
  server.Serve("/logo.html", image);
  // Opening the stream truncates the shortcut written by SetUp, so there is still one favourite,
  // now aimed at the loopback server. This must precede the sheet, which reads the folder.
  std::ofstream(m_folder.path().toStdString() + "/News.url")
      << "[InternetShortcut]\nURL=http://" << server.Address("/logo.html") << "\n";
  CDlgDocumentIndex sheet(&Host());
  sheet.show();
  CCtrlTreeList* favourites = sheet.m_pageIE.TreeList();
  ASSERT_NE(favourites, nullptr);
  ASSERT_EQ(favourites->topLevelItemCount(), 1);
  // Ticked unread, it enters the base with OK and is read by the import's update.
  favourites->topLevelItem(0)->setCheckState(0, Qt::Checked);
  const int before = Frame().ConsoleList()->count();
  sheet.accept();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Base().RunningWorkers() == 0; }, 15000));
  QApplication::processEvents();
  Frame().FlushRepaints();
  EXPECT_EQ(Base().DocumentIsKnown(server.Address("/logo.html")), nullptr);
  QListWidget* console = Frame().ConsoleList();
  // The whole range written since OK is searched, because the import may put other lines on the
  // console around this one.
  bool told = false;
  for (int i = before; i < console->count(); ++i)
    told = told || console->item(i)->text().endsWith(QString::fromStdString(
                       "Document non lu, ce n'est pas du texte : " + server.Address("/logo.html") + " (image/png)"));
  EXPECT_TRUE(told);
}

// Holds a download open to look at the progress bar in three states: nothing done, half done, and
// ended by a failure. The colours are read from grabbed pixels, so the test covers what is painted
// and not only the fields.
TEST_F(IndexSheet, AUrlRowShowsItsDownloadsProgress) {
  // The page's head answers, its body never comes until the server goes:
  // the worker stays in the download.
  auto server = std::make_unique<yvtest::LoopbackHttpServer>();
  yvtest::HttpReply held;
  held.contentType = "text/html";
  held.body = "<html><body>lent</body></html>";
  held.stall = true;
  server->Serve("/held.html", held);
  CDlgDocumentIndex sheet(&Host());
  sheet.show();
  sheet.m_tabs->setCurrentIndex(2);
  CCtrlTreeList* list = sheet.m_pageURL.TreeList();
  ASSERT_NE(list, nullptr);
  sheet.m_pageURL.m_editURL->setText(QString::fromStdString(server->Address("/held.html")));
  sheet.m_pageURL.OnAdd();
  ASSERT_EQ(list->topLevelItemCount(), 1);
  QTreeWidgetItem* row = list->topLevelItem(0);
  CYVItem* document = list->GetRowItem(row);
  // The check, then the download.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server->CountFor("/held.html") >= 2; }, 10000));
  // Column 1's bar inside its two frames; the left quarter green once half done.
  const QRect bar = list->visualRect(list->indexFromItem(row, 1)).adjusted(2, 2, -2, -2);
  auto green = [&](const QImage& image, int x) { return image.pixel(x, bar.top() + 1) == qRgb(0, 255, 0); };
  QImage shot = Grab(list->viewport(), "index_sheet_progress_start");
  EXPECT_FALSE(green(shot, bar.left() + 2));
  // A step done on the worker: nothing repaints the row but the sheet's timer.
  document->SetStep(3);
  sheet.OnTimer();
  shot = Grab(list->viewport(), "index_sheet_progress_half");
  // For a bar 100 pixels wide the samples lie at 2, 25 and 75: the first two must be green and the
  // last not, which brackets a half-filled bar without depending on its exact edge.
  EXPECT_TRUE(green(shot, bar.left() + 2));
  EXPECT_TRUE(green(shot, bar.left() + bar.width() / 4));
  EXPECT_FALSE(green(shot, bar.left() + bar.width() * 3 / 4));
  // The server goes, the download fails, and the progress ends with it.
  server.reset();
  ASSERT_TRUE(WorkersDone());
  QApplication::processEvents();
  ASSERT_EQ(list->topLevelItemCount(), 1);
  // The row and its document outlive the failure; only the progress goes back to zero. The bar
  // disappears at the next timer pass.
  EXPECT_EQ(document->m_nStepTotal, 0);
  sheet.OnTimer();
  shot = Grab(list->viewport(), "index_sheet_progress_end");
  EXPECT_FALSE(green(shot, bar.left() + 2));
}

// The new-contact window -----------------------------------------------------------------------

class NewContact : public ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    StartWith();
    BuildFixture();
    // Contacts are imported here without any follow-up, so the update does nothing. It captures
    // nothing either, but is still taken out in TearDown because the setting is shared by all
    // lists.
    CCtrlTreeList::SetGoUpdate([](std::vector<CYVItem*>*, CYVWorkSpace*, CYVItem*, bool) {});
  }
  void TearDown() override {
    CCtrlTreeList::SetGoUpdate(nullptr);
    ViewsTest::TearDown();
  }
};

// Walks the window through its use: choosing a user asks for their categories, the answer fills
// the tree, a ticked category becomes a contact, and the chat opens with the same user.
TEST_F(NewContact, LayoutRequestImportAndChat) {
  CDlgNewContact dialog;
  dialog.resize(600, 400);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // At 600 by 400 the margins are 10 pixels: the user list spans 10 to 140, the tree 150 to 590,
  // and the close button also ends at 590.
  EXPECT_EQ(dialog.m_listUsers->geometry(), QRect(10, 40, 130, 320));
  EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("ctl_1286"))->geometry(), QRect(150, 40, 440, 320));
  EXPECT_EQ(dialog.m_btnClose->geometry(), QRect(520, 370, 70, 20));
  CCtrlTreeListPeer* list = dialog.TreeList();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->m_bSubscribe);
  EXPECT_EQ(list->m_nTypeMask, 2U);

  const std::size_t before = m_plugins->Log().size();
  auto* user = new QListWidgetItem(QStringLiteral("carol (7)"), dialog.m_listUsers);
  // The user's number travels in the item's data, and 7 is what the request must carry. The chat
  // later shows only "carol", without the number in brackets.
  user->setData(Qt::UserRole, 7U);
  dialog.m_listUsers->setCurrentItem(user);
  // The request is looked for after an idle pass, not straight after the selection changes.
  ASSERT_TRUE(FakeIdle());
  const std::vector<std::string> log = m_plugins->Log();
  ASSERT_GT(log.size(), before);
  EXPECT_NE(log.back().find("fGetPublicCIEx(" + std::to_string(list->Handle()) + ", 7, "), std::string::npos)
      << log.back();

  // Plays the peer's answer by hand: one category, number 3, named "Jazz". The son arrays run in
  // parallel, so each needs one entry to match m_nSons.
  CPeerPublicMessage2 record;
  record.m_nSenderUID = 7;
  record.m_nSons = 1;
  record.m_arSonIDs = {3};
  record.m_arSonTypes = {YVITEM_CATEGORY};
  record.m_arSonHasSons = {0};
  record.m_lstSonNames = {"Jazz"};
  list->OnCategoryDetails(record);
  QTreeWidgetItem* jazz = list->topLevelItem(0);
  jazz->setCheckState(0, Qt::Checked);
  list->GetRowItem(jazz)->m_pBestCI = m_music;
  dialog.OnAddContacts();
  // The second call is deliberate: importing the same ticked category again must not create a
  // second contact.
  dialog.OnAddContacts();
  int contacts = 0;
  // A contact is identified by user and category together, so both numbers are compared. The
  // conditional applies to the whole && expression, adding 1 for a match and 0 otherwise.
  for (CYVContact* contact : Base().m_arContacts) contacts += contact->m_nUID == 7 && contact->m_nCIID == 3 ? 1 : 0;
  EXPECT_EQ(contacts, 1);
  EXPECT_TRUE(dialog.isVisible());

  // The chat opens with the chosen user, a contact of no base.
  const std::size_t chats = Frame().m_arChatDialogs.size();
  dialog.OnChat();
  ASSERT_EQ(Frame().m_arChatDialogs.size(), chats + 1);
  const CDlgChat* chat = Frame().m_arChatDialogs.back();
  ASSERT_EQ(chat->Participants().size(), 1u);
  EXPECT_EQ(chat->Participants()[0].name, "carol");
  EXPECT_EQ(chat->Participants()[0].uid, 7u);
  EXPECT_TRUE(chat->isVisible());
  dialog.m_btnClose->click();
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
