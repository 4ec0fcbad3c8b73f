// The acquisition workers over a transport that answers from a table: the
// per-document pipeline, its counters, log lines and message order, the
// stop rule, the batch ends on every path, filing races, result pages,
// check-box pages, refreshes and the reachability test.
#include "core/CHttpQuery.h"
#include "tests/core/AcquisitionSupport.h"
#include "tests/core/ReaderTestSupport.h"
#include "platform/UiHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace yvtest;

namespace {

using Strings = std::vector<std::string>;

// The status text sent when the profiles are recomputed. Tests count it to tell how many times
// that pass ran, so it must match the program's text exactly.
const char* const kProfilePass = "Calcul du profil des items";

// Looks only in the parent's list of sons; the son's own m_lstParents is not checked.
bool IsSonOf(const CYVItem* son, const CYVItem* parent) {
  return std::find(parent->m_lstSons.begin(), parent->m_lstSons.end(), son) != parent->m_lstSons.end();
}

// Batches run on other threads, so the tests call these helpers only after WaitForWorkers has
// returned; before that, the log and the base may still be changing.
class Acquisition : public AcquisitionFixture {
 protected:
  // Both the kind and the whole text must match, whereas the receiver's own Count goes by kind
  // alone. The conditional binds last, so each message adds 1 or 0.
  std::size_t Count(UINT msg, const std::string& text) const {
    std::size_t n = 0;
    for (const RecordedMessage& m : m_receiver.Messages()) n += m.msg == msg && m.text == text ? 1 : 0;
    return n;
  }
  /// Whether the lines appear in the log in this order (others may come between).
  bool LogHasInOrder(const Strings& lines) const {
    // Taken once and kept, because the iterators compared below must belong to one and the same
    // vector.
    Strings log = Logs();
    auto at = log.begin();
    for (const std::string& line : lines) {
      at = std::find(at, log.end(), line);
      if (at == log.end()) return false;
      // Steps past the match so that one log entry cannot serve two expected lines: {A, A} against
      // a log holding a single A gives false.
      ++at;
    }
    return true;
  }
  CYVDocument* Filed(const std::string& url) { return m_base.DocumentIsKnown(url); }
};

TEST_F(Acquisition, QueryCountersAndLogLinesOverKnownMissingAndGoodAddresses) {
  CYVQuery* q = RunningQuery("Chats", "chat");
  Document("ancien chat", "host/known");
  Page("http://host/missing.html", "absent", 404);
  Page("http://host/chats", "<html><title>Bon chat</title><body>le chat noir</body></html>");
  // The batch has to be counted before it starts: its end takes one off m_nPending, and reaching 0
  // is what stops the query here.
  q->m_nPending = 1;
  // The known address and the good one end with a slash: both are looked up and read without it.
  Batch({"host/known/", "host/missing.html", "host/chats/"}, q, q, "origine");
  ASSERT_TRUE(WaitForWorkers(m_base));

  // Every address taken up counts as read, even the known one that is never fetched: 1 known + 1
  // not found + 1 inserted = 3.
  EXPECT_EQ(q->m_nDocsRead, 3);
  EXPECT_EQ(q->m_nDocsKnown, 1);
  EXPECT_EQ(q->m_nDocsNotFound, 1);
  EXPECT_EQ(q->m_nDocsInserted, 1);
  EXPECT_EQ(q->m_nDocsIrrelevant, 0);
  EXPECT_EQ(m_web.Requested(), (Strings{"http://host/missing.html", "http://host/chats"}));
  // The second literal is split after \xE9 because a hexadecimal escape takes in every hex digit
  // that follows, and the next letter, e, is one.
  EXPECT_TRUE(LogHasInOrder({"Document d\xE9j\xE0 connu : host/known", "Page non trouv\xE9" "e : host/missing.html",
                             "Chats : Insertion du document : host/chats", "Arret de la requete : Chats"}));

  CYVDocument* d = Filed("host/chats");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->m_strName, "Bon chat");
  EXPECT_EQ(d->m_strFrom, "origine");
  EXPECT_TRUE(d->m_bNew);
  EXPECT_EQ(d->m_nDocType, YVDOC_HTML);
  EXPECT_TRUE(IsSonOf(d, q));
  // The last batch of the query stopped it.
  EXPECT_EQ(q->m_nStatus, YVQUERY_STOPPED);
  EXPECT_EQ(q->m_nPending, 0);
  EXPECT_EQ(m_receiver.Count(WM_YV_QUERY_STOPPED), 1u);
  EXPECT_EQ(g_destroyed, 2) << "the known and the missing document were freed";
}

TEST_F(Acquisition, StopRuleAndTheUsersStop) {
  TempDir dir;
  // Each case offers 30 matching files, more than any of them takes, so the number inserted shows
  // where the batch stopped. With one batch pending it takes 25 and frees 5; with two it takes 24,
  // frees 6 and leaves the query running with one batch pending.
  const struct {
    int pending;       // batches of the query running, this one included
    int stopAt;        // the user stops the query once this many are inserted (0: never)
    int inserted;
    std::int32_t status;
  } cases[] = {
      {1, 0, 25, YVQUERY_STOPPED},
      {2, 0, 24, YVQUERY_RUNNING},  // the other batch has yet to end
      {1, 3, 3, YVQUERY_STOPPED},
  };
  int run = 0;
  for (const auto& c : cases) {
    ++run;
    CYVQuery* q = RunningQuery("q" + std::to_string(run), "chat");
    Strings files;
    for (int i = 0; i < 30; ++i) {
      // The run number keeps the addresses of the cases apart. Documents filed by an earlier case
      // are still in the base, and a repeated address would count as known instead of being
      // inserted.
      std::string path = dir / ("r" + std::to_string(run) + "-" + std::to_string(i) + ".html");
      WriteFile(path, "<body>un chat " + std::to_string(i) + "</body>");
      files.push_back(path);
    }
    // The count has already been raised when this message arrives. With stopAt 3 the third
    // insertion therefore asks for the stop, and the fourth file is never read. A stopAt of 0
    // matches nothing, since at least one document is in by then.
    m_receiver.OnMessage([q, stopAt = c.stopAt](UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
      if (msg == WM_YV_DOCUMENT_INSERTED && wParam == W(q) && q->m_nDocsInserted == stopAt)
        q->m_nStatus = YVQUERY_STOPPING;
      return 0;
    });
    m_receiver.Clear();
    g_destroyed = 0;
    q->m_nPending = c.pending;
    Batch(files, q, q);
    ASSERT_TRUE(WaitForWorkers(m_base));
    m_receiver.OnMessage(nullptr);

    EXPECT_EQ(q->m_nDocsInserted, c.inserted) << run;
    EXPECT_EQ(q->m_nDocsRead, c.inserted) << run << ": the next document is not read";
    EXPECT_EQ(g_destroyed, 30 - c.inserted) << run << ": the documents not taken are freed";
    EXPECT_EQ(q->m_nStatus, c.status) << run;
    EXPECT_EQ(q->m_nPending, c.pending - 1) << run;
    EXPECT_EQ(m_receiver.Count(WM_YV_QUERY_STOPPED), c.status == YVQUERY_STOPPED ? 1u : 0u) << run;
  }
}

TEST_F(Acquisition, MessageOrderOfAFiledDocument) {
  CYVCenterOfInterest* sport = Category("Sport");
  CYVCenterOfInterest* cuisine = Category("Cuisine");
  // A null category leaves the choice to the automatic filing. A given category is used even
  // though the page's words match Sport, and with autoInsert the document goes to both, the
  // automatic one first.
  const struct {
    CYVItem* category;
    bool autoInsert;
    Strings expected;
  } cases[] = {
      {nullptr, false, {"added", "attached Sport", "log Sport : Insertion automatique du document : host/m0.html", "inserted"}},
      {cuisine, false, {"added", "attached Cuisine", "log Cuisine : Insertion du document : host/m1.html", "inserted"}},
      {cuisine,
       true,
       {"added", "attached Sport", "log Sport : Insertion automatique du document : host/m2.html", "attached Cuisine",
        "log Cuisine : Insertion du document : host/m2.html", "inserted"}},
  };
  int i = 0;
  for (const auto& c : cases) {
    std::string url = "host/m" + std::to_string(i++) + ".html";
    Page("http://" + url, "<body>football football but</body>");
    // The previous batch's profile pass recomputed these.
    Fill(m_root->m_pProfile, {});
    // Of the three profiles only this one shares a word with the page, so the automatic filing has
    // a single possible answer, and Cuisine can only come from the category handed in.
    Fill(sport->m_pProfile, {{"football", 5}});
    Fill(cuisine->m_pProfile, {{"recette", 5}});
    m_base.m_bAutoInsert = c.autoInsert;
    m_receiver.Clear();
    Batch({url}, c.category, nullptr);
    ASSERT_TRUE(WaitForWorkers(m_base));

    CYVDocument* d = Filed(url);
    ASSERT_NE(d, nullptr) << url;
    Strings seen;
    // Keeps only what concerns this document, by pointer or by address, so that messages of the
    // profile pass at the end of the batch do not disturb the order. An attachment carries the son
    // in wParam and the parent in lParam; an insertion carries the query in wParam, 0 here.
    for (const RecordedMessage& m : m_receiver.Messages()) {
      if (m.msg == WM_YV_ITEM_ADDED && m.wParam == W(d)) seen.push_back("added");
      if (m.msg == WM_YV_SON_ATTACHED && m.wParam == W(d))
        seen.push_back("attached " + reinterpret_cast<CYVItem*>(m.lParam)->m_strName);
      if (m.msg == WM_YV_LOG_TEXT && m.text.find(url) != std::string::npos) seen.push_back("log " + m.text);
      if (m.msg == WM_YV_DOCUMENT_INSERTED && m.lParam == L(d) && m.wParam == 0) seen.push_back("inserted");
    }
    EXPECT_EQ(seen, c.expected) << url;
  }
}

TEST_F(Acquisition, AFiledDocumentsNoticesComeOnceTheFilingLockIsLetGo) {
  CYVCenterOfInterest* sport = Category("Sport");
  Fill(sport->m_pProfile, {{"football", 5}});
  // The lock is tried from another thread: the handler runs on the worker.
  auto lockFree = [this] {
    // The async policy is spelled out because the default one may defer the call and run it inside
    // get(), on the worker itself. A thread that tries a lock it already holds learns nothing
    // about whether others could take it.
    return std::async(std::launch::async, [this] {
             if (!m_base.FilingMutex().try_lock()) return false;
             m_base.FilingMutex().unlock();
             return true;
           }).get();
  };
  std::atomic<int> notices{0}, whileHeld{0};
  m_receiver.OnMessage([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_YV_ITEM_ADDED || msg == WM_YV_SON_ATTACHED || msg == WM_YV_DOCUMENT_INSERTED) {
      ++notices;
      if (!lockFree()) ++whileHeld;
    }
    return 0;
  });
  Page("http://host/a.html", "<body>football</body>");
  Page("http://host/b.html", "<body>football match</body>");
  Batch({"host/a.html", "host/b.html"}, sport, nullptr);
  ASSERT_TRUE(WaitForWorkers(m_base));
  // The handler refers to locals of this test, so it is taken off before they go out of scope.
  m_receiver.OnMessage({});
  // Two documents with three notices each: added, attached and inserted.
  EXPECT_EQ(notices.load(), 6);
  EXPECT_EQ(whileHeld.load(), 0);
  ASSERT_NE(Filed("host/a.html"), nullptr);
  ASSERT_NE(Filed("host/b.html"), nullptr);
}

TEST_F(Acquisition, ABurstOfOnePageBatchesRunsOnBoundedThreadsAndFilesEveryPage) {
  constexpr int kBatches = 3000;
  CYVCenterOfInterest* sport = Category("Sport");
  Fill(sport->m_pProfile, {{"football", 5}});
  for (int i = 0; i < kBatches; ++i)
    Page("http://host/p" + std::to_string(i) + ".html", "<body>football page" + std::to_string(i) + "</body>");
  std::atomic<bool> done{false};
  std::atomic<int> most{0};
  std::thread sampler([&] {
    while (!done) {
      // Reading and then writing back is not one atomic step, but only this thread writes the
      // value, so no maximum can be lost.
      most = std::max(most.load(), CAddDocuments::WorkerThreads());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  for (int i = 0; i < kBatches; ++i) Batch({"host/p" + std::to_string(i) + ".html"}, nullptr, nullptr);
  // The result is kept and asserted only after the join. A failed ASSERT returns from the test at
  // once, and destroying a thread that is still joinable terminates the process.
  const bool ended = WaitForWorkers(m_base);
  done = true;
  sampler.join();
  ASSERT_TRUE(ended);
  EXPECT_GE(most.load(), 1);
  EXPECT_LE(most.load(), CAddDocuments::MaxWorkerThreads());
  EXPECT_EQ(m_base.m_arDocuments.size(), static_cast<std::size_t>(kBatches));
  // A sample of seven pages, from 0 to 2994 in steps of 499; the size check above already accounts
  // for all 3000.
  for (int i = 0; i < kBatches; i += 499) EXPECT_NE(Filed("host/p" + std::to_string(i) + ".html"), nullptr) << i;
  // Where each page goes depends on when a batch's profile pass runs between the others; each goes somewhere.
  std::size_t unfiled = 0;
  for (CYVDocument* d : m_base.m_arDocuments) unfiled += d->m_lstParents.empty() ? 1 : 0;
  EXPECT_EQ(unfiled, 0u);
  EXPECT_GE(sport->m_lstSons.size(), 1u);
  // Every batch ended as a batch does: the last one's profile pass and end.
  EXPECT_GE(m_receiver.Count(WM_YV_UPDATE_DONE), 1u);
  EXPECT_EQ(g_nPendingBatches.load(), 0);
  // The threads end once nothing is left for them.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // WaitForWorkers can return while threads are still winding down, so their number is polled. The
  // deadline turns a thread that never ends into a failed check instead of a hang.
  while (CAddDocuments::WorkerThreads() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(CAddDocuments::WorkerThreads(), 0);
}

TEST_F(Acquisition, TwoConcurrentBatchesWithoutAQueryRecomputeTheProfilesOnce) {
  Page("http://host/a.html", "<body>premier</body>");
  Page("http://host/b.html", "<body>second</body>");
  // Holding the first page keeps its batch pending until the second has begun. The count of
  // batches thus goes from 2 to 1 to 0, and only the batch that brings it to 0 recomputes the
  // profiles.
  m_web.Hold("http://host/a.html");
  Batch({"host/a.html"}, nullptr, nullptr);
  ASSERT_TRUE(m_web.WaitForRequests("http://host/a.html", 1));
  Batch({"host/b.html"}, nullptr, nullptr);
  ASSERT_TRUE(m_web.WaitForRequests("http://host/b.html", 1));
  m_web.Release("http://host/a.html");
  ASSERT_TRUE(WaitForWorkers(m_base));

  EXPECT_EQ(Count(WM_YV_STATUS_TEXT, kProfilePass), 1u);
  EXPECT_EQ(m_receiver.Count(WM_YV_UPDATE_DONE), 2u) << "the pass's and the last batch's";
  EXPECT_EQ(g_nPendingBatches.load(), 0);
  for (const char* url : {"host/a.html", "host/b.html"}) {
    ASSERT_NE(Filed(url), nullptr) << url;
    EXPECT_TRUE(IsSonOf(Filed(url), m_root)) << url << ": the best category without categories";
  }
}

TEST_F(Acquisition, AnErrorInTheMiddleOfABatchStillEndsIt) {
  // The two rounds end by different counters: the query's m_nPending, or g_nPendingBatches when
  // there is no query. Each has to come back to 0 despite the failure.
  for (bool withQuery : {true, false}) {
    std::string tag = withQuery ? "q" : "n";
    CYVQuery* q = withQuery ? RunningQuery("Erreurs", "chat") : nullptr;
    if (q != nullptr) q->m_nPending = 1;
    Page("http://host/" + tag + "1.html", "<body>un chat</body>");
    // The last field makes the request itself fail. The batch gives up there: page 1 stays filed,
    // page 2 is freed, and page 3 is never requested.
    m_web.Serve("http://host/" + tag + "2.html", {200, "text/html", "", true});
    Page("http://host/" + tag + "3.html", "<body>un autre chat</body>");
    m_receiver.Clear();
    g_destroyed = 0;
    Batch({"host/" + tag + "1.html", "host/" + tag + "2.html", "host/" + tag + "3.html"}, q, q);
    ASSERT_TRUE(WaitForWorkers(m_base));

    EXPECT_NE(Filed("host/" + tag + "1.html"), nullptr) << tag;
    EXPECT_EQ(g_destroyed, 2) << tag << ": the failed document and the one not taken";
    EXPECT_EQ(m_web.Requested().back(), "http://host/" + tag + "2.html") << tag;
    EXPECT_EQ(m_receiver.Count(WM_YV_UPDATE_DONE), 2u) << tag << ": the profile pass's and the batch's";
    if (q != nullptr) {
      // The failed document counts as read, because it is counted before its load has succeeded.
      EXPECT_EQ(q->m_nDocsRead, 2);
      EXPECT_EQ(q->m_nStatus, YVQUERY_STOPPED);
      EXPECT_EQ(q->m_nPending, 0);
      EXPECT_EQ(m_receiver.Count(WM_YV_QUERY_STOPPED), 1u);
    } else {
      EXPECT_EQ(g_nPendingBatches.load(), 0);
      EXPECT_EQ(Count(WM_YV_STATUS_TEXT, kProfilePass), 1u);
    }
  }
}

TEST_F(Acquisition, AQueryStoppedWhileItsResultPageLoadsStillStops) {
  CYVQuery* q = RunningQuery("Lente", "chat");
  Page("http://engine/results.html", "<a href=\"http://host/r1.html\">un</a><a href=\"http://host/r2.html\">deux</a>");
  m_web.Hold("http://engine/results.html");
  q->m_nPending = 1;
  CAddDocuments::GoGetContent(std::string("engine/results.html"), q, nullptr, "Moteur");
  // Without this wait the stop could come before the worker asks for the page, and the test would
  // no longer cover a stop during the load.
  ASSERT_TRUE(m_web.WaitForRequests("http://engine/results.html", 1));
  q->m_nStatus = YVQUERY_STOPPING;  // the user's stop
  m_web.Release("http://engine/results.html");
  ASSERT_TRUE(WaitForWorkers(m_base));

  EXPECT_EQ(q->m_nStatus, YVQUERY_STOPPED);
  EXPECT_EQ(q->m_nPending, 0);
  EXPECT_EQ(m_receiver.Count(WM_YV_QUERY_STOPPED), 1u);
  EXPECT_EQ(m_web.Requested(), Strings{"http://engine/results.html"}) << "no result is read";
  EXPECT_TRUE(LogHasInOrder({"0 Resultats sur : Moteur", "Arret de la requete : Lente"}));
}

TEST_F(Acquisition, TwoBatchesRacingOnOneAddressFileItOnce) {
  Page("http://host/x.html", "<body>convoite</body>");
  m_web.Hold("http://host/x.html");
  Batch({"host/x.html"}, nullptr, nullptr);
  Batch({"host/x.html"}, nullptr, nullptr);
  // Both have passed the first known-address test and are loading it.
  ASSERT_TRUE(m_web.WaitForRequests("http://host/x.html", 2));
  m_web.Release("http://host/x.html");
  ASSERT_TRUE(WaitForWorkers(m_base));

  // Counted over the whole array, since a lookup by address returns one document and would not
  // reveal a duplicate.
  auto filed = std::count_if(m_base.m_arDocuments.begin(), m_base.m_arDocuments.end(),
                             [](const CYVDocument* d) { return d->m_strURL == "host/x.html"; });
  EXPECT_EQ(filed, 1);
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(m_root->m_lstSons.size(), 1u);
}

TEST_F(Acquisition, ResultLinksPassTheRequestFilters) {
  CYVQuery* q = RunningQuery("Filtres", "chat");
  Page("http://engine/list.html",
       "<a href=\"http://s.example/one.html\">1</a><a href=\"http://ads.example/two.html\">2</a>"
       "<a href=\"http://s.example/ADS/three.html\">3</a>");
  Page("http://s.example/one.html", "<body>un chat</body>");
  q->m_nPending = 1;
  // The filter looks at the whole address and ignores case: it drops the second link for its host
  // and the third for ADS in its path, which leaves one result out of three.
  Strings rejected = {"ads"};
  CAddDocuments::GoGetContent(std::string("engine/list.html"), q, &rejected, "Moteur");
  ASSERT_TRUE(WaitForWorkers(m_base));
  EXPECT_EQ(m_web.Requested(), (Strings{"http://engine/list.html", "http://s.example/one.html"}));
  EXPECT_TRUE(LogHasInOrder({"1 Resultats sur : Moteur"}));
  EXPECT_TRUE(IsSonOf(Filed("s.example/one.html"), q));

  // A result list whose targets are a parameter of the engine's links.
  m_web.Serve("http://engine/list.xml",
              {200, "text/xml",
               "<r><url><![CDATA[http://a.example/plain]]></url><cost>0</cost></r>"
               "<r><redir><![CDATA[http://r.example/go?u=s.example/two.html]]></redir><cost>5</cost></r>",
               false});
  Page("http://s.example/two.html", "<body>deux chats</body>");
  CHttpQuery request("engine/list.xml", CHttpQuery::GET, YVDOC_RESULTLIST);
  request.m_extractor.m_nMode = 1;
  request.m_extractor.m_strParam = "u";
  // The end of the first batch stopped the query, so it is set running again, with one batch
  // pending, before it is used a second time.
  q->m_nStatus = YVQUERY_RUNNING;
  q->m_nPending = 1;
  CAddDocuments::GoGetContent(request, q, "Liste");
  ASSERT_TRUE(WaitForWorkers(m_base));
  Strings requested = m_web.Requested();
  // Skips the two requests made by the first half of the test.
  EXPECT_EQ(Strings(requested.begin() + 2, requested.end()),
            (Strings{"http://engine/list.xml", "http://s.example/two.html"}));
  EXPECT_TRUE(LogHasInOrder({"1 Resultats sur : Liste"}));
}

TEST_F(Acquisition, CheckBoxRowsBecomeDocumentsOfTheQuery) {
  CYVQuery* q = RunningQuery("Choix", "x");
  Page("http://host/dialog.html", ReadFile(DataFile("pages/dialog.html")));
  CAddDocuments::GoGetDialog("host/dialog.html", q, "Formulaire");
  CAddDocuments::GoGetDialog("host/none.html", q, "Formulaire");
  ASSERT_TRUE(WaitForWorkers(m_base));

  ASSERT_EQ(q->m_lstSons.size(), 2u);
  Strings names;
  for (CYVItem* son : q->m_lstSons) {
    auto* d = dynamic_cast<CYVDocument*>(son);
    ASSERT_NE(d, nullptr);
    names.push_back(d->m_strName);
    // Both rows carry the address of the page they came from, so here a shared address does not
    // stop the second document from being added.
    EXPECT_EQ(d->m_strURL, "host/dialog.html");
    EXPECT_EQ(d->m_strFrom, "Formulaire");
    EXPECT_EQ(d->m_nDocType, YVDOC_HTML);
    EXPECT_TRUE(m_base.IsKnownItem(d));
  }
  // Sorted so that the check does not depend on the order in which the rows were attached.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Strings{" : Option A", " : Option B : suite"}));
  EXPECT_EQ(Count(WM_YV_LOG_TEXT, "Insertion du document : host/dialog.html"), 2u);
  EXPECT_EQ(Count(WM_YV_LOG_TEXT, "Impossible de r\xE9" "cup\xE9rer : host/none.html"), 1u);
  EXPECT_EQ(m_receiver.Count(WM_YV_DOCUMENT_INSERTED), 2u);
  // Rows of a check-box page pass by the query's counters, and the end of this work does not stop
  // the query.
  EXPECT_EQ(q->m_nDocsRead + q->m_nDocsInserted + q->m_nDocsKnown, 0);
  EXPECT_EQ(q->m_nStatus, YVQUERY_RUNNING);
  EXPECT_EQ(m_receiver.Count(WM_YV_QUERY_STOPPED), 0u);
}

TEST_F(Acquisition, NameTitleKeywordsAndDescription) {
  TempDir dir;
  WriteFile(dir / "plain.html", "<body>rien</body>");
  WriteFile(dir / "notes.txt", "<title>pas un titre</title> mots ");
  // The name comes from the title, failing that from the keywords, failing that from the file
  // name. A title tag in a text file is not taken as a title, so notes.txt keeps its file name.
  const struct {
    std::string address;
    std::string page;  // served for a web address
    std::string name;
    std::string comment;
    std::int32_t kind;
  } cases[] = {
      {dir / "plain.html", "", "plain.html", "", YVDOC_HTML},
      {dir / "notes.txt", "", "notes.txt", "", YVDOC_TEXT},
      {"host/k.html", "<meta name=keywords content=\"jazz, blues band\"><body>x</body>", "jazz  blues band", "",
       YVDOC_HTML},
      {"host/t.html",
       "<meta name=keywords content=jazz><meta name=description content=\"Un beau site\"><title>Le titre</title>",
       "Le titre", "Un beau site", YVDOC_HTML},
  };
  for (const auto& c : cases) {
    if (!c.page.empty()) Page("http://" + c.address, c.page);
    Batch({c.address}, nullptr, nullptr);
    ASSERT_TRUE(WaitForWorkers(m_base));
    CYVDocument* d = Filed(c.address);
    ASSERT_NE(d, nullptr) << c.address;
    EXPECT_EQ(d->m_strName, c.name) << c.address;
    EXPECT_EQ(d->m_strComment, c.comment) << c.address;
    EXPECT_EQ(d->m_nDocType, c.kind) << c.address;
  }
  // The keywords are words of the profile as well as the name.
  EXPECT_NE(Filed("host/k.html")->FindKeyword("jazz__blues_band"), 0.0f);
}

TEST_F(Acquisition, RefreshRebuildsTheProfileAndTheAncestorsCounts) {
  CYVCenterOfInterest* animals = Category("Animaux");
  CYVDocument* d = Document("chien chien loup", "host/animal.html", animals);
  d->m_strName = "Vieux nom";
  Page("http://host/animal.html", "<title>Nouveau</title><body>chat chat souris <a href=\"x.html\">x</a></body>");
  EXPECT_TRUE(d->Update(false, false));

  // The words of the old text are gone, not added to. The title's word counts along with the
  // body's, in lower case, while the link's text x leaves no entry.
  EXPECT_EQ(Read(d->m_pProfile), (Weights{{"chat", 2}, {"nouveau", 1}, {"souris", 1}}));
  EXPECT_EQ(d->m_strName, "Vieux nom") << "the name stays";
  // The relative link is stored in full, resolved against the address of the page.
  EXPECT_EQ(d->m_lstLinks, Strings{"http://host/x.html"});
  // The category and the root count the documents that hold each word.
  const Weights presence = {{"chat", 1}, {"nouveau", 1}, {"souris", 1}};
  // The page holds chat twice, yet the count is 1, because this profile counts documents and not
  // occurrences. The old words chien and loup have left it too.
  EXPECT_EQ(Read(animals->m_pSonsProfile), presence);
  EXPECT_EQ(Read(m_root->m_pSonsProfile), presence);
  EXPECT_EQ(d->m_pBestCI, static_cast<CYVCenterOfInterest*>(m_root));

  // A failed load leaves the document as it was.
  CYVDocument* gone = Document("reste la", "host/gone.html");
  // Update returns true although the page cannot be loaded, so its result does not tell whether
  // the profile was rebuilt.
  EXPECT_TRUE(gone->Update(false, false));
  EXPECT_EQ(Read(gone->m_pProfile), (Weights{{"reste", 1}}));

  // On a worker of its own, and from its owner for a peer's document.
  Page("http://host/animal.html", "<body>oiseau</body>");
  EXPECT_TRUE(d->Update(false, true));
  ASSERT_TRUE(WaitForWorkers(m_base));
  EXPECT_EQ(Read(d->m_pProfile), (Weights{{"oiseau", 1}}));
  EXPECT_TRUE(d->Update(true, true));
  EXPECT_EQ(m_receiver.Count(WM_YV_ITEM_UPDATE_REMOTE), 1u);
}

TEST_F(Acquisition, UpdateRefreshesItemsAndFilesTheMatchingOnesUnderTheQuery) {
  CYVQuery* q = RunningQuery("Chats", "chat");
  q->m_bAlert = 1;
  CYVDocument* cat = Document("vide", "host/u1.html", m_root);
  cat->m_strName = "Un";
  CYVDocument* dog = Document("vide", "host/u2.html", m_root);
  dog->m_strName = "Deux";
  Page("http://host/u1.html", "<body>chat chat</body>");
  Page("http://host/u2.html", "<body>chien</body>");
  std::vector<HWND> repainted;
  yv::SetRepaintHook([&](HWND w) { repainted.push_back(w); });
  // The null entry is skipped and not counted: two documents are read.
  std::vector<CYVItem*> items{cat, nullptr, dog};
  CAddDocuments::GoUpdate(&items, &m_base, nullptr, q, false, m_receiver.Handle(), false);
  ASSERT_TRUE(WaitForWorkers(m_base));
  yv::SetRepaintHook(nullptr);

  EXPECT_EQ(q->m_nDocsRead, 2);
  EXPECT_EQ(q->m_nDocsInserted, 1);
  EXPECT_TRUE(IsSonOf(cat, q));
  EXPECT_FALSE(IsSonOf(dog, q));
  EXPECT_TRUE(cat->m_bNew);
  EXPECT_EQ(m_receiver.Count(WM_YV_QUERY_ALERT), 1u);
  EXPECT_TRUE(LogHasInOrder({"Mise \xE0 jour de l'\xE9l\xE9ment : Un", "Mise \xE0 jour de l'\xE9l\xE9ment : Deux"}));
  // This message comes for each refreshed document, not just the one filed under the query, so it
  // differs from m_nDocsInserted, which is 1.
  EXPECT_EQ(m_receiver.Count(WM_YV_DOCUMENT_INSERTED), 2u);
  EXPECT_EQ(repainted, (std::vector<HWND>{m_receiver.Handle(), m_receiver.Handle()}));
  EXPECT_EQ(q->m_nStatus, YVQUERY_STOPPED);
  EXPECT_EQ(q->m_nPending, 0);
  EXPECT_EQ(m_receiver.Numbers().back(), WM_YV_UPDATE_DONE);
}

TEST_F(Acquisition, AnUpdateRefusesAPageThatIsNotTextAndAnImportOfItLeavesTheBase) {
  // The length is given because the bytes include zeros: built from the pointer alone, the string
  // would end after 8 of its 16 bytes.
  const std::string png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
  m_web.Serve("http://host/image.png", {200, "image/png", png, false});
  // The same bytes declared as HTML. The declared type lets them through, so it is the content
  // that gets them refused, and the log gives that as the reason.
  m_web.Serve("http://host/image.html", {200, "text/html", png, false});
  Page("http://host/page.html", "<body>chat souris</body>");
  // Imported unread (a ticked row of the tree list): the image and the
  // binary page never become documents of the base, as dropped ones would not.
  CYVDocument* image = Document("", "host/image.png", m_root);
  CYVDocument* binary = Document("", "host/image.html", m_root);
  CYVDocument* page = Document("", "host/page.html", m_root);
  std::vector<CYVItem*> imported{image, binary, page};
  // The last argument marks an import: a document whose page is refused is then removed from the
  // base, while a readable one is filled in place and remains the same object.
  CAddDocuments::GoUpdate(&imported, &m_base, m_root, nullptr, false, 0, false, true);
  ASSERT_TRUE(WaitForWorkers(m_base));
  EXPECT_EQ(m_base.DocumentIsKnown("host/image.png"), nullptr);
  EXPECT_EQ(m_base.DocumentIsKnown("host/image.html"), nullptr);
  EXPECT_EQ(m_base.DocumentIsKnown("host/page.html"), page);
  EXPECT_EQ(Read(page->m_pProfile), (Weights{{"chat", 1}, {"souris", 1}}));
  EXPECT_TRUE(LogHasInOrder({"Document non lu, ce n'est pas du texte : host/image.png (image/png)",
                             "Document non lu, ce n'est pas du texte : host/image.html (contenu binaire)"}));

  // A document of the base whose page became an image keeps its words, and
  // the console says why it was not updated.
  CYVDocument* kept = Document("reste la", "host/image.png", m_root);
  std::vector<CYVItem*> updated{kept};
  // Without the import argument a refused page costs the document nothing: it stays in the base
  // with its former words.
  CAddDocuments::GoUpdate(&updated, &m_base, nullptr, nullptr, false, 0, false);
  ASSERT_TRUE(WaitForWorkers(m_base));
  EXPECT_EQ(m_base.DocumentIsKnown("host/image.png"), kept);
  EXPECT_EQ(Read(kept->m_pProfile), (Weights{{"reste", 1}}));
  EXPECT_EQ(Logs().back(), "Document non lu, ce n'est pas du texte : host/image.png (image/png)");
}

TEST_F(Acquisition, IsInternetFileByStatus) {
  // The values sit on both sides of each limit: 400 to 599 means unreachable, and anything else
  // tried here, even 600, counts as reachable.
  const struct {
    long status;
    bool reachable;
  } cases[] = {{200, true}, {302, true}, {399, true}, {400, false}, {404, false}, {599, false}, {600, true}};
  for (const auto& c : cases) {
    std::string path = "host/s" + std::to_string(c.status);
    m_web.Serve("http://" + path, {c.status, "text/html", "corps", false});
    CYVDocument d(&m_base);
    d.SetURL(path.c_str());
    EXPECT_EQ(d.IsInternetFile(), c.reachable) << c.status;
  }
  CYVDocument nowhere(&m_base);
  nowhere.SetURL("host/nowhere");
  EXPECT_FALSE(nowhere.IsInternetFile());
  // A request that fails outright gives false as well, even with a status of 200 in the table, and
  // no exception leaves the call.
  m_web.Serve("http://host/boom", {200, "text/html", "", true});
  CYVDocument boom(&m_base);
  boom.SetURL("host/boom");
  EXPECT_FALSE(boom.IsInternetFile());
}

}  // namespace
