// Work in flight: worker tokens, stopping and waiting for workers, and the
// lock discipline of the base while workers add, file and purge documents
// and the main window's handlers, on a thread of their own, take the base
// lock (then an item lock) in every handler.
#include "tests/core/BaseFixture.h"
#include "tests/support/ThreadReceiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

using namespace yvtest;

namespace {

// Takes the lock, or gives up after a long time so that a deadlock fails
// the test instead of hanging it.
bool TakeWithinDeadline(std::recursive_mutex& mutex) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!mutex.try_lock()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace

TEST(WorkSpaceWorkers, StopWaitsForEveryToken) {
  CYVWorkSpace base;
  EXPECT_EQ(base.RunningWorkers(), 0);
  CYVWorkSpace::CWorkerToken token(&base);
  CYVWorkSpace::CWorkerToken idle(nullptr);
  EXPECT_EQ(base.RunningWorkers(), 1);
  std::atomic<bool> sawStop{false};
  // The token is made before the thread starts and moved into it.
  std::thread worker([&base, &sawStop, mine = std::move(token)] {
    while (!base.WorkersStopRequested()) std::this_thread::yield();
    sawStop = true;
  });
  EXPECT_EQ(base.RunningWorkers(), 1);
  base.StopWorkers();
  EXPECT_TRUE(sawStop);
  EXPECT_EQ(base.RunningWorkers(), 0);
  EXPECT_FALSE(base.WorkersStopRequested());
  worker.join();
}

TEST(WorkSpaceWorkers, DestructionWaitsForTheWorkersThenFreesWhatTheyFiled) {
  g_destroyed = 0;
  auto* base = new CYVWorkSpace;
  CYVCenterOfInterest* root = base->NewCategory();
  base->m_pRoot = root;
  base->AddItem(root);
  std::thread worker([base, root, token = CYVWorkSpace::CWorkerToken(base)] {
    // Still filing when the base is being destroyed.
    while (!base->WorkersStopRequested()) std::this_thread::yield();
    auto* d = new Counted<CYVDocument>(base);
    std::string text = "dernier mot";
    d->BuildProfile(text);
    base->AddItem(d);
    root->SonAttach(d, true);
    base->UpdateItemProfiles();
    EXPECT_TRUE(base->IsKnownItem(d));
    EXPECT_EQ(root->m_lstSons.size(), 1u);
  });
  delete base;
  EXPECT_EQ(g_destroyed, 1);
  worker.join();
}

class WorkSpaceConcurrencyTest : public BaseFixture {};

TEST_F(WorkSpaceConcurrencyTest, HandlersThatLockTheBaseNeverWaitForWorkers) {
  constexpr int kWorkers = 3;
  constexpr int kDocuments = 60;
  std::vector<CYVCenterOfInterest*> categories;
  for (int i = 0; i < kWorkers; ++i) categories.push_back(Category("cat" + std::to_string(i)));
  CYVCenterOfInterest* spare = Category("spare");

  ThreadReceiver window;
  std::atomic<int> timeouts{0}, handled{0};
  window.SetHandler([&](UINT, WPARAM, LPARAM) -> LRESULT {
    if (timeouts > 0) return 0;  // after one failure, fail fast
    if (!TakeWithinDeadline(m_base.m_hMutex)) {
      ++timeouts;
      return 0;
    }
    if (TakeWithinDeadline(m_root->m_hMutex))
      m_root->Unlock();
    else
      ++timeouts;
    m_base.Unlock();
    ++handled;
    return 0;
  });
  // The load window too: a worker's rescoring that reported load progress
  // would hold the base lock while this handler waits for it.
  m_base.m_hWnd = window.Handle();
  m_base.m_hWndLoad = window.Handle();

  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    // Counted in and pinned by the starter, so that nothing slips in before the thread runs.
    workers.emplace_back([this, w, category = categories[w], token = CYVWorkSpace::CWorkerToken(&m_base),
                          pin = CYVWorkSpace::CItemPin(&m_base, categories[w])] {
      std::mt19937 rng(static_cast<unsigned>(w));
      for (int i = 0; i < kDocuments && !m_base.WorkersStopRequested(); ++i) {
        auto* d = new CYVDocument(&m_base);
        std::string url = "http://w" + std::to_string(w) + "/d" + std::to_string(i % 50);
        d->SetURL(url);
        if (m_base.DocumentIsKnown(d->m_strURL) != nullptr) {
          delete d;
          continue;
        }
        std::string text = "mot" + std::to_string(rng() % 20) + " mot" + std::to_string(rng() % 20) + " commun";
        d->BuildProfile(text);
        CYVWorkSpace::CItemPin filing(&m_base, d);
        m_base.AddItem(d);
        // The best category is pinned before the lock that found it is let go.
        m_base.Lock();
        CYVCenterOfInterest* best = m_base.FindCIBest(d);
        CYVWorkSpace::CItemPin bestPin(&m_base, best);
        m_base.Unlock();
        if (best != nullptr) best->SonAttach(d, true);
        category->SonAttach(d, true);
        if (i % 5 == 4) m_base.DeleteItem(d, false);
        if (i % 10 == 9) m_base.UpdateItemProfiles();
      }
    });
  }
  std::atomic<bool> done{false};
  std::thread reader([&] {
    std::mt19937 rng(99);
    while (!done) {
      m_base.FilterDocuments(m_root, "commun");
      m_base.FindItemByIdent(static_cast<int>(rng() % 200));
      m_base.InitData();
      m_base.ReinitBestCI();
      m_base.UpdateCIProfileToTop(spare);
      std::this_thread::yield();
    }
  });
  // A category a batch is filing into is deleted under it.
  m_base.DeleteItem(categories[0], false);
  m_base.UpdateItemProfiles();

  for (std::thread& t : workers) t.join();
  done = true;
  reader.join();
  EXPECT_EQ(m_base.RunningWorkers(), 0);
  m_base.UpdateItemProfiles();
  window.Drain();
  m_base.m_hWnd = m_receiver.Handle();
  m_base.m_hWndLoad = 0;

  EXPECT_EQ(timeouts, 0);
  EXPECT_GT(handled, kWorkers * kDocuments);
  EXPECT_FALSE(m_base.IsKnownItem(categories[0]));  // once its batch let it go
  EXPECT_TRUE(m_base.m_lstDeleted.empty());
  for (CYVItem* item : m_base.m_arItems) {
    EXPECT_EQ(item->m_nDocumentPaths, item->NumberOfSons(YVITEM_DOCUMENT));
    for (CYVItem* parent : item->m_lstParents) EXPECT_TRUE(m_base.IsKnownItem(parent));
  }
}
