// The notices of an acquisition batch to a window that takes them queued
// (as the program's does) against the same batch's notices sent to a window
// that the worker waits for: the same notices, in the same order, with the
// same contents; and the worker never waits for the queued window.
#include "core/CYVNoticeQueue.h"
#include "tests/core/AcquisitionSupport.h"
#include "tests/support/ThreadReceiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace yvtest {
namespace {

using Strings = std::vector<std::string>;

std::string NameOf(LPARAM item) {
  return item != 0 ? reinterpret_cast<const CYVItem*>(item)->m_strName : "-";
}

/// Each notice as a line: its number and what its parameters name, read
/// while the window handles it.
std::string Describe(UINT msg, WPARAM w, LPARAM l) {
  const std::string text = RecordingReceiver::DecodeTexts(msg, w, l);
  switch (msg) {
    case WM_YV_ITEM_ADDED: return "added " + NameOf(static_cast<LPARAM>(w));
    case WM_YV_SON_ATTACHED: return "attached " + NameOf(static_cast<LPARAM>(w)) + " < " + NameOf(l);
    case WM_YV_SON_DETACHED: return "detached " + NameOf(static_cast<LPARAM>(w)) + " < " + NameOf(l);
    case WM_YV_DOCUMENT_INSERTED: return "inserted " + NameOf(static_cast<LPARAM>(w)) + " " + NameOf(l);
    case WM_YV_QUERY_STOPPED: return "stopped " + NameOf(static_cast<LPARAM>(w));
    default: return std::to_string(msg) + " " + text;
  }
}

class NoticeQueue : public AcquisitionFixture {
 protected:
  /// A base of two categories and a running query, holding one known page,
  /// its window the receiver; a batch for the query of that known page, a
  /// missing one and two filed ones. The lines the window was told, once
  /// the batch is over; with holdWindow, the window's thread is held in its
  /// first notice until the worker has ended (false when it never does).
  Strings FileThrough(ThreadReceiver& window, bool holdWindow, bool& workerEnded) {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = !holdWindow;
    CYVWorkSpace base;
    auto* root = base.NewCategory();
    root->m_strName = "Racine";
    base.m_pRoot = root;
    base.AddItem(root);
    for (const char* name : {"Sport", "Cuisine"}) {
      CYVCenterOfInterest* category = base.NewCategory();
      category->m_strName = name;
      base.AddItem(category);
      root->SonAttach(category, true);
      category->m_pProfile->m_map.SetAt(base.m_trie.AddWord(name[0] == 'S' ? "football" : "recette"), 5);
    }
    auto* known = new CYVDocument(&base);
    known->SetURL("host/known.html");
    known->m_strName = "known";
    base.AddItem(known);
    root->SonAttach(known, true);
    CYVQuery* query = base.NewQuery();
    query->m_strName = "Q";
    query->m_nStatus = YVQUERY_RUNNING;
    query->m_nPending = 1;
    base.AddItem(query);
    root->SonAttach(query, true);
    base.m_hWnd = window.Handle();

    std::vector<CYVDocument*> documents;
    for (const char* url : {"host/known.html", "host/missing.html", "host/foot.html", "host/recette.html"}) {
      auto* document = new CYVDocument(&base);
      document->SetURL(url);
      documents.push_back(document);
    }
    window.SetHandler([&](UINT, WPARAM, LPARAM) -> LRESULT {
      std::unique_lock lock(mutex);
      changed.wait_for(lock, kPatience, [&] { return released; });
      return 0;
    });
    CAddDocuments::GoAddDocuments(&documents, "test", &base, query, query);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(holdWindow ? 10 : 60);
    while (base.RunningWorkers() > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    workerEnded = base.RunningWorkers() == 0;
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
    EXPECT_TRUE(WaitForWorkers(base));
    // A delivery that ran out of its slice leaves the rest to one of its own.
    for (int i = 0; i < 10000 && (window.Drain(), base.NoticesWaiting()); ++i) std::this_thread::yield();
    window.Drain();  // the one it may be handing over
    EXPECT_FALSE(base.NoticesWaiting());
    base.m_hWnd = 0;
    window.SetHandler({});
    Strings lines;
    for (const RecordedMessage& m : window.Messages()) lines.push_back(m.text);
    return lines;
  }
};

TEST_F(NoticeQueue, AQueuedWindowIsToldOfTheFiledPagesAsASentOneIsWithoutTheWorkerWaiting) {
  Page("http://host/foot.html", "<title>foot</title><body>football football but</body>");
  Page("http://host/recette.html", "<title>recette</title><body>recette recette four</body>");
  bool ended = false;
  ThreadReceiver sent(&Describe);
  const Strings expected = FileThrough(sent, false, ended);
  // The Part's order for a filed page, and the batch's end.
  auto at = [&](const std::string& line) {
    auto it = std::find(expected.begin(), expected.end(), line);
    EXPECT_NE(it, expected.end()) << line;
    return it - expected.begin();
  };
  EXPECT_LT(at("added foot"), at("attached foot < Q"));
  EXPECT_LT(at("attached foot < Q"), at("inserted Q foot"));
  EXPECT_LT(at("inserted Q foot"), at("added recette"));
  EXPECT_LT(at("inserted Q recette"), at("stopped Q"));

  ThreadReceiver queued(&Describe, true);
  const Strings seen = FileThrough(queued, true, ended);
  EXPECT_TRUE(ended) << "the worker waited for the window";
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace yvtest
