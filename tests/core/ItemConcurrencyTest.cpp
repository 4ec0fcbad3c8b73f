// The lock discipline of the tree: a worker files, moves and unfiles
// documents while another thread walks the tree under the base lock,
// another recomputes category profiles and scores, and the main window's
// handlers, on a thread of their own, take the base lock and item locks.
// Nothing may wait for ever; the counts must come out right.
#include "tests/core/ItemFixture.h"
#include "tests/support/ThreadReceiver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

using yvtest::ItemFixture;

namespace {

class ItemConcurrencyTest : public ItemFixture {
 protected:
  // Takes the lock, or gives up after a long time so that a deadlock fails
  // the test instead of hanging it; after one failure it gives up at once.
  bool TakeWithinDeadline(std::recursive_mutex& mutex) {
    if (m_timeouts > 0) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!mutex.try_lock()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ++m_timeouts;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  std::atomic<int> m_timeouts{0};
};

}  // namespace

TEST_F(ItemConcurrencyTest, WorkersWalkersAndHandlersNeverWaitForEachOther) {
  std::vector<CYVCenterOfInterest*> categories;
  for (int i = 0; i < 4; ++i) {
    CYVCenterOfInterest* top = Category("haut" + std::to_string(i));
    categories.push_back(top);
    for (int j = 0; j < 3; ++j) categories.push_back(Category("bas" + std::to_string(i) + std::to_string(j), top));
  }

  yvtest::ThreadReceiver window;
  std::atomic<int> attached{0}, progress{0};
  window.SetHandler([&](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (msg == WM_YV_SON_ATTACHED || msg == WM_YV_SON_DETACHED) {
      auto* son = reinterpret_cast<CYVItem*>(wParam);
      auto* parent = reinterpret_cast<CYVItem*>(lParam);
      if (TakeWithinDeadline(m_base.m_hMutex)) {
        if (TakeWithinDeadline(parent->m_hMutex)) {
          if (TakeWithinDeadline(son->m_hMutex)) son->Unlock();
          parent->Unlock();
        }
        m_base.Unlock();
      }
      if (msg == WM_YV_SON_ATTACHED) ++attached;
    } else if (msg == WM_YV_ITEM_PROGRESS) {
      // The user-interface thread reads scores and profiles under item locks.
      for (CYVCenterOfInterest* c : categories)
        if (TakeWithinDeadline(c->m_hMutex)) c->Unlock();
      ++progress;
    }
    return 0;
  });

  std::vector<CYVDocument*> documents;
  for (int i = 0; i < 150; ++i)
    documents.push_back(Document("commun mot" + std::to_string(i % 23) + " rare" + std::to_string(i)));
  m_base.m_hWnd = window.Handle();

  std::atomic<bool> done{false};
  std::thread worker([&] {
    std::mt19937 rng(3);
    std::uniform_int_distribution<std::size_t> pick(0, categories.size() - 1);
    for (std::size_t i = 0; i < documents.size(); ++i) {
      CYVDocument* d = documents[i];
      categories[pick(rng)]->SonAttach(d, true);
      if (i % 3 == 0) categories[pick(rng)]->SonAttach(d, true);
      if (i % 5 == 0) d->Move(categories[pick(rng)], true);
      if (i % 7 == 0 && !d->m_lstParents.empty()) d->m_lstParents.front()->SonDetach(d, true);
    }
    done = true;
  });
  std::thread walker([&] {
    while (!done) {
      m_base.Lock();
      std::vector<CYVDocument*> all;
      m_root->GetAllDocuments(&all, true);
      int paths = m_root->NumberOfSons(YVITEM_DOCUMENT);
      EXPECT_LE(all.size(), static_cast<std::size_t>(paths));
      for (CYVItem* son : m_root->m_lstSons) EXPECT_TRUE(son->IsSonOf(m_root));
      m_base.Unlock();
      std::this_thread::yield();
    }
  });
  std::thread scorer([&] {
    std::size_t k = 0;
    while (!done) {
      categories[k % categories.size()]->ComputeProfile();
      documents[k % documents.size()]->ComputeNodeDistanceToCIs();
      ++k;
    }
  });
  worker.join();
  walker.join();
  scorer.join();
  window.Drain();
  m_base.m_hWnd = m_receiver.Handle();

  EXPECT_EQ(m_timeouts, 0);
  EXPECT_GE(attached, 150);
  EXPECT_GT(progress, 0);
  for (CYVItem* item : m_base.m_arItems) EXPECT_EQ(item->m_nDocumentPaths, item->NumberOfSons(YVITEM_DOCUMENT));
  // The root counts, per word, the paths of the documents that hold it.
  EXPECT_EQ(m_root->m_pSonsProfile->GetCoord(m_base.m_trie.FindWord("commun")), m_root->NumberOfSons(YVITEM_DOCUMENT));
}
