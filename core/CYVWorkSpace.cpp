/// @brief CYVWorkSpace: items in and out of the base, the profile pass, the
/// scores and the best category, the lookups, the work in flight.
#include "core/CYVWorkSpace.h"

#include "core/CHttpQuery.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVItem.h"
#include "core/CYVItemIndex.h"
#include "core/CYVNoticeQueue.h"
#include "core/CParallel.h"
#include "core/CYVQuery.h"
#include "platform/Messages.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

const char* const kProfilesStatus = "Calcul du profil des items";
const char* const kScoresLog = "Calcul des profils";
// Items a scoring thread takes at a time.
constexpr std::size_t kScoredPerRun = 64;
/// The items a profile pass scores before it gives the base lock back.
constexpr std::size_t kScoredPerHold = 1024;

template <class T>
void EraseAll(std::vector<T*>& array, const CYVItem* item) {
  std::erase_if(array, [item](const T* entry) { return static_cast<const CYVItem*>(entry) == item; });
}

bool IsCategoryOrQuery(const CYVItem* item) {
  return item->m_nType == YVITEM_CATEGORY || item->m_nType == YVITEM_QUERY;
}

// Runs its function when it goes out of scope, an exception included.
template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : m_f(std::move(f)) {}
  ~ScopeExit() { m_f(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F m_f;
};


}  // namespace

// Construction, work in flight -------------------------------------------------------

CYVWorkSpace::CYVWorkSpace()
    : m_pIndex(std::make_unique<CYVItemIndex>()), m_pNotices(std::make_shared<CYVNoticeQueue>()) {
  yv::BroadcastMessage(WM_YV_WORKSPACE_CREATED, 0, 0);
}

// The base read sends to its staging window, which takes no queued notices,
// but empties itself through the same steps as any base.
CYVWorkSpace::CYVWorkSpace(CForReading)
    : m_pIndex(std::make_unique<CYVItemIndex>()), m_pNotices(std::make_shared<CYVNoticeQueue>()) {}

CYVWorkSpace::~CYVWorkSpace() {
  // The thread that destroys the base may be the one whose windows the
  // workers send to: nothing is sent any more, so no worker waits for it.
  m_hWnd = 0;
  m_hWndLoad = 0;
  StopWorkers();
  Clean();
}

CYVWorkSpace::CWorkerToken::CWorkerToken(CYVWorkSpace* base) : m_pBase(base) {
  if (m_pBase == nullptr) return;
  std::lock_guard lock(m_pBase->m_workersMutex);
  ++m_pBase->m_nWorkers;
}

CYVWorkSpace::CWorkerToken::CWorkerToken(CWorkerToken&& other) noexcept : m_pBase(other.m_pBase) {
  other.m_pBase = nullptr;
}

CYVWorkSpace::CWorkerToken::~CWorkerToken() {
  if (m_pBase == nullptr) return;
  // Counted out and announced under the mutex: the waiter cannot return,
  // and destroy the base, before the mutex is released, and nothing here
  // touches the base after that.
  std::lock_guard lock(m_pBase->m_workersMutex);
  --m_pBase->m_nWorkers;
  m_pBase->m_workersDone.notify_all();
}

int CYVWorkSpace::RunningWorkers() {
  std::lock_guard lock(m_workersMutex);
  return m_nWorkers;
}

void CYVWorkSpace::StopWorkers() {
  ++m_nStopRequests;
  {
    std::unique_lock lock(m_workersMutex);
    m_workersDone.wait(lock, [this] { return m_nWorkers == 0; });
  }
  --m_nStopRequests;
}

CYVWorkSpace::CItemPin::CItemPin(CYVWorkSpace* base, CYVItem* item)
    : m_pBase(item != nullptr ? base : nullptr), m_pItem(item) {
  if (m_pBase != nullptr) m_pBase->Pin(m_pItem);
}

CYVWorkSpace::CItemPin::CItemPin(CItemPin&& other) noexcept : m_pBase(other.m_pBase), m_pItem(other.m_pItem) {
  other.m_pBase = nullptr;
}

CYVWorkSpace::CItemPin::~CItemPin() {
  if (m_pBase != nullptr) m_pBase->Unpin(m_pItem);
}

void CYVWorkSpace::Pin(CYVItem* item) {
  std::lock_guard lock(m_hMutex);
  ++m_pins[item];
}

void CYVWorkSpace::Unpin(CYVItem* item) {
  bool purge = false;
  {
    std::lock_guard lock(m_hMutex);
    auto it = m_pins.find(item);
    if (it == m_pins.end()) return;
    if (--it->second == 0) {
      m_pins.erase(it);
      purge = IsMarked(item);
    }
  }
  // Deleted while it was in use: the pass that was due destroys it now.
  if (purge) UpdateItemProfiles();
}

CYVWorkSpace::CLoadScope::CLoadScope(CYVWorkSpace& base)
    : m_base(base), m_previous(base.m_loadThread.exchange(std::this_thread::get_id())) {}

CYVWorkSpace::CLoadScope::~CLoadScope() {
  m_base.m_loadThread = m_previous;
}

bool CYVWorkSpace::IsLoadingThread() const {
  std::thread::id loading = m_loadThread.load();
  return loading != std::thread::id() && loading == std::this_thread::get_id();
}

LRESULT CYVWorkSpace::Notify(UINT msg, WPARAM wParam, LPARAM lParam, std::shared_ptr<void> keep) {
  const HWND window = m_hWnd.load();
  if (window != 0 && CYVNoticeQueue::IsQueued(msg) && yv::QueuesNoticesFor(window)) {
    m_pNotices->Push(this, window, msg, wParam, lParam, std::move(keep));
    return 0;
  }
  return yv::SendMessage(window, msg, wParam, lParam);
}

void CYVWorkSpace::DeliverNotices() {
  m_pNotices->Deliver(true);
}

bool CYVWorkSpace::NoticesWaiting() const {
  return m_pNotices->Waiting();
}

// Items in and out ---------------------------------------------------------------------

void CYVWorkSpace::RaiseNextIdentAbove(std::int32_t ident) {
  // A negative identifier is no identifier the counter hands out: compared
  // as an unsigned number, -1 would bring the counter back to 0, the root's.
  if (ident < 0) return;
  std::lock_guard lock(m_hMutex);
  std::int32_t next = ident == std::numeric_limits<std::int32_t>::max() ? ident : ident + 1;
  if (next > m_nNextIdent) m_nNextIdent = next;
}

void CYVWorkSpace::ReindexItem(CYVItem* item) {
  if (item == nullptr) return;
  std::lock_guard lock(m_hMutex);
  m_pIndex->Sync(*this);
  m_pIndex->Reindex(item, *this);
  RaiseNextIdentAbove(item->m_nIdent);
}

CYVCenterOfInterest* CYVWorkSpace::AddItem(CYVItem* item) {
  if (item == nullptr) return nullptr;
  {
    std::lock_guard lock(m_hMutex);
    m_pIndex->Sync(*this);
    // Twice in the arrays, the item would be destroyed twice.
    if (m_pIndex->Contains(item)) return nullptr;
    if (item->m_nIdent == 0) {
      std::int32_t ident = std::max<std::int32_t>(m_nNextIdent, 0);
      // Once the counter has reached the largest identifier, the next free
      // one from 1 up: an identifier in use is never handed out again.
      while (m_pIndex->FindIdent(ident) != nullptr)
        ident = ident == std::numeric_limits<std::int32_t>::max() ? 1 : ident + 1;
      item->m_nIdent = ident;
    }
    RaiseNextIdentAbove(item->m_nIdent);
    switch (item->m_nType) {
      case YVITEM_DOCUMENT:
        if (auto* document = dynamic_cast<CYVDocument*>(item)) m_arDocuments.push_back(document);
        break;
      case YVITEM_CATEGORY:
        if (auto* category = dynamic_cast<CYVCenterOfInterest*>(item)) m_arCategories.push_back(category);
        break;
      case YVITEM_QUERY:
        if (auto* query = dynamic_cast<CYVQuery*>(item)) m_arQueries.push_back(query);
        break;
      case YVITEM_CONTACT:
        if (auto* contact = dynamic_cast<CYVContact*>(item)) m_arContacts.push_back(contact);
        break;
      default:
        break;
    }
    m_arItems.push_back(item);
    m_pIndex->Sync(*this);
    m_bModified = true;
  }
  // Scored outside the array step: ComputeNodeDistanceToCIs takes the base
  // lock before the item's, in that order.
  int score = item->ComputeNodeDistanceToCIs();
  {
    std::lock_guard lock(m_hMutex);
    std::int32_t& max = item->m_nType == YVITEM_CONTACT ? m_nMaxContactScore : m_nMaxDocScore;
    if (score > max) max = score;
  }
  Notify(WM_YV_ITEM_ADDED, reinterpret_cast<WPARAM>(item), 0);
  return nullptr;
}

void CYVWorkSpace::DeleteItem(CYVItem* item, int bRecursive) {
  std::lock_guard lock(m_hMutex);
  m_bModified = true;
  if (item == nullptr || item == m_pRoot) return;
  // Depth first, the sons from the last to the first; an item met again
  // through another parent is not walked twice.
  std::vector<CYVItem*> pending{item};
  std::unordered_set<CYVItem*> walked;
  while (!pending.empty()) {
    CYVItem* next = pending.back();
    pending.pop_back();
    if (next == m_pRoot || !walked.insert(next).second) continue;
    if (m_setDeleted.insert(next).second) m_lstDeleted.push_back(next);
    if (bRecursive != 0) pending.insert(pending.end(), next->m_lstSons.begin(), next->m_lstSons.end());
  }
}

void CYVWorkSpace::Unmark(CYVItem* item) {
  if (m_setDeleted.erase(item) != 0) EraseAll(m_lstDeleted, item);
}

void CYVWorkSpace::CleanThisDeletedItems(CYVItem* item, bool bUpdateProfiles) {
  if (item == nullptr) return;
  CPurge purge;
  {
    std::lock_guard lock(m_hMutex);
    m_pIndex->Sync(*this);
    CleanLocked(item, bUpdateProfiles, purge);
  }
  Finish(purge);
}

void CYVWorkSpace::CleanLocked(CYVItem* item, bool bUpdateProfiles, CPurge& purge) {
  // A running batch still works with it: it stays whole until the batch
  // lets it go (see Unpin).
  if (IsPinned(item)) return;
  // Its marked sons first. Nothing is destroyed before the base lock is
  // released, so the copy holds no freed item; a son that went with an
  // earlier one is no longer a son here.
  // (Whether it is still a son is read from its short list of parents.)
  std::vector<CYVItem*> sons = item->m_lstSons;
  for (CYVItem* son : sons) {
    if (!IsMarked(son) || IsPinned(son)) continue;
    if (std::find(son->m_lstParents.begin(), son->m_lstParents.end(), item) == son->m_lstParents.end()) continue;
    CleanLocked(son, true, purge);
  }

  switch (item->m_nType) {
    case YVITEM_DOCUMENT: EraseAll(m_arDocuments, item); break;
    case YVITEM_CATEGORY: EraseAll(m_arCategories, item); break;
    case YVITEM_QUERY: EraseAll(m_arQueries, item); break;
    case YVITEM_CONTACT: EraseAll(m_arContacts, item); break;
    default: break;
  }
  EraseAll(m_arItems, item);
  m_pIndex->Removed(item, *this);

  std::vector<CYVItem*> parents(item->m_lstParents.rbegin(), item->m_lstParents.rend());
  for (CYVItem* parent : parents)
    if (parent->DetachLocked(item, bUpdateProfiles)) purge.notices.push_back({item, parent});

  if (!IsMarked(item)) return;  // removed and detached; its owner keeps it
  Unmark(item);
  ForgetLocked(item, purge);
  purge.doomed.push_back(item);
}

void CYVWorkSpace::ForgetLocked(CYVItem* item, CPurge& purge) {
  // Sons that were not deleted with it stay in the base, without it as a
  // parent: their parent lists must not keep a destroyed item.
  std::vector<CYVItem*> sons(item->m_lstSons.rbegin(), item->m_lstSons.rend());
  for (CYVItem* son : sons)
    if (item->DetachLocked(son, false)) purge.notices.push_back({son, item});
  if (m_pRoot == item) m_pRoot = nullptr;
  if (m_pSelected == item) m_pSelected = m_pRoot;
  if (!IsCategoryOrQuery(item)) return;
  // A category or query may be another item's best category and, for a
  // category, one of its scores: the colour is computed from those records.
  auto forget = [this, item](CYVItem* other) {
    if (other == item) return;
    if (static_cast<CYVItem*>(other->m_pBestCI) == item) other->m_pBestCI = m_pRoot;
    std::lock_guard lock(other->m_hMutex);
    std::erase_if(other->m_lstScores,
                  [item](const CYVScore& score) { return static_cast<CYVItem*>(score.pCategory) == item; });
  };
  for (CYVItem* other : m_arItems) forget(other);
  for (CYVItem* other : m_lstDeleted) forget(other);
}

void CYVWorkSpace::Finish(CPurge& purge) {
  // The items go once no notice names them any more: a notice queued for
  // the window holds them until it is handled, a sent one until it returns.
  std::shared_ptr<void> doomed;
  if (!purge.doomed.empty())
    doomed = std::shared_ptr<void>(new std::vector<CYVItem*>(std::move(purge.doomed)), [](void* held) {
      auto* items = static_cast<std::vector<CYVItem*>*>(held);
      for (CYVItem* item : *items) delete item;
      delete items;
    });
  for (const CDetachNotice& notice : purge.notices)
    Notify(WM_YV_SON_DETACHED, reinterpret_cast<WPARAM>(notice.son), reinterpret_cast<LPARAM>(notice.parent), doomed);
  purge.notices.clear();
  purge.doomed.clear();
}

void CYVWorkSpace::Clean() {
  // What is still on its way to the window may name items about to go.
  m_pNotices->DropItemNotices();
  std::vector<CYVItem*> doomed;
  {
    std::lock_guard lock(m_hMutex);
    // The base's items and the items marked deleted, each once: the base
    // owns both, and a marked item must not outlive the list that names it.
    std::unordered_set<CYVItem*> seen;
    auto take = [&](CYVItem* item) {
      if (item != nullptr && seen.insert(item).second) doomed.push_back(item);
    };
    for (CYVItem* item : m_arItems) take(item);
    for (CYVItem* item : m_arDocuments) take(item);
    for (CYVItem* item : m_arCategories) take(item);
    for (CYVItem* item : m_arQueries) take(item);
    for (CYVItem* item : m_arContacts) take(item);
    for (CYVItem* item : m_lstDeleted) take(item);
    m_arItems.clear();
    m_arDocuments.clear();
    m_arCategories.clear();
    m_arQueries.clear();
    m_arContacts.clear();
    m_lstDeleted.clear();
    m_setDeleted.clear();
    m_pins.clear();
    m_pIndex->Clear();
    m_trie.Destroy();
    m_pRoot = nullptr;
    m_pSelected = nullptr;
    m_nNextIdent = 0;
  }
  for (CYVItem* item : doomed) delete item;
}

// Neither marks the base modified: the item is not in it yet. AddItem marks
// it when the item enters; an item destroyed unadded (a cancelled dialog)
// changes nothing, so no caller has to put the flag back, and none can
// clear what a worker marked meanwhile.
CYVCenterOfInterest* CYVWorkSpace::NewCategory() {
  return new CYVCenterOfInterest(this);
}

CYVQuery* CYVWorkSpace::NewQuery() {
  auto* query = new CYVQuery(this);
  Notify(WM_YV_QUERY_CREATED, reinterpret_cast<WPARAM>(query), 0);
  return query;
}

// The profile pass ----------------------------------------------------------------------

void CYVWorkSpace::UpdateCIProfile() {
  UpdateItemProfiles();
}

void CYVWorkSpace::UpdateItemProfiles() {
  if (m_bProfilesBusy.exchange(true)) return;  // a pass is running
  try {
    for (;;) {
      std::string status = kProfilesStatus;
      Notify(WM_YV_STATUS_TEXT, reinterpret_cast<WPARAM>(&status), 0);
      {
        std::lock_guard lock(m_hMutex);
        m_pIndex->Sync(*this);
        if (m_pRoot != nullptr) m_pRoot->m_nStepTotal = static_cast<std::int32_t>(m_arCategories.size() + m_arQueries.size());
      }
      if (PurgeFirstMarked(m_arDocuments)) continue;
      if (PurgeFirstMarked(m_arContacts)) continue;
      if (!RecomputeProfiles(false)) continue;
      if (!RecomputeProfiles(true)) continue;
      break;
    }
    PurgeMarkedOutsideArrays();
    InitData();
    Notify(WM_YV_UPDATE_DONE, 0, 0);
  } catch (...) {
    // The pass ends silently: what it did not reach, the next one does.
  }
  m_bProfilesBusy = false;
}

template <class T>
bool CYVWorkSpace::PurgeFirstMarked(std::vector<T*>& array) {
  CPurge purge;
  bool found = false;
  {
    std::lock_guard lock(m_hMutex);
    m_pIndex->Sync(*this);
    for (T* item : array) {
      if (IsMarked(item) && !IsPinned(item)) {
        CleanLocked(item, true, purge);
        found = true;
        break;
      }
    }
  }
  Finish(purge);
  return found;
}

bool CYVWorkSpace::RecomputeProfiles(bool bQueries) {
  std::vector<CYVItem*> items;
  {
    std::lock_guard lock(m_hMutex);
    if (bQueries)
      items.assign(m_arQueries.begin(), m_arQueries.end());
    else
      items.assign(m_arCategories.begin(), m_arCategories.end());
  }
  // Each item is computed and announced outside the base lock; it is
  // pinned meanwhile, so that a purge on another thread leaves it whole.
  for (CYVItem* item : items) {
    CPurge purge;
    bool cleaned = false;
    bool dirty = false;
    CYVCenterOfInterest* root = nullptr;
    {
      std::lock_guard lock(m_hMutex);
      if (!m_pIndex->Contains(item)) continue;  // cleaned by another thread since the copy
      if (IsMarked(item) && !IsPinned(item)) {
        CleanLocked(item, true, purge);
        cleaned = true;
      } else {
        // Cleared before the computation rather than after it: a son
        // attached meanwhile marks it again for the next pass.
        dirty = item->m_bDirty;
        item->m_bDirty = false;
        root = m_pRoot;
        Pin(item);
      }
    }
    if (cleaned) {
      Finish(purge);
      return false;
    }
    ScopeExit unpin([this, item] { Unpin(item); });
    if (dirty) item->ComputeProfile();
    if (root != nullptr) root->SetStep(1);
  }
  return true;
}

void CYVWorkSpace::PurgeMarkedOutsideArrays() {
  // Items that were marked without ever being added (the rows of a list
  // that the user did not import) belong to the base from then on. A list
  // frees tens of thousands at once (a browser's history): they go in one
  // batch, each list of the base walked once for all of them rather than
  // once for each.
  CPurge purge;
  {
    std::lock_guard lock(m_hMutex);
    m_pIndex->Sync(*this);
    std::unordered_set<CYVItem*> outside;
    bool categories = false;
    for (CYVItem* item : m_lstDeleted) {
      if (IsPinned(item) || m_pIndex->Contains(item)) continue;
      outside.insert(item);
      categories = categories || IsCategoryOrQuery(item);
    }
    if (outside.empty()) return;
    for (CYVItem* item : m_lstDeleted) {
      if (outside.count(item) == 0) continue;
      std::vector<CYVItem*> parents(item->m_lstParents.rbegin(), item->m_lstParents.rend());
      for (CYVItem* parent : parents)
        if (parent->DetachLocked(item, true)) purge.notices.push_back({item, parent});
      std::vector<CYVItem*> sons(item->m_lstSons.rbegin(), item->m_lstSons.rend());
      for (CYVItem* son : sons)
        if (item->DetachLocked(son, false)) purge.notices.push_back({son, item});
      purge.doomed.push_back(item);
    }
    std::erase_if(m_lstDeleted, [&outside](CYVItem* item) { return outside.count(item) != 0; });
    for (CYVItem* item : outside) m_setDeleted.erase(item);
    if (categories) {
      // A destroyed category is nobody's best category nor score any more.
      auto forget = [this, &outside](CYVItem* other) {
        if (outside.count(static_cast<CYVItem*>(other->m_pBestCI)) != 0) other->m_pBestCI = m_pRoot;
        std::lock_guard itemLock(other->m_hMutex);
        std::erase_if(other->m_lstScores, [&outside](const CYVScore& score) {
          return outside.count(static_cast<CYVItem*>(score.pCategory)) != 0;
        });
      };
      for (CYVItem* other : m_arItems) forget(other);
      for (CYVItem* other : m_lstDeleted) forget(other);
    }
  }
  Finish(purge);
}

void CYVWorkSpace::UpdateCIProfileToTop(CYVItem* item) {
  if (item == nullptr) return;
  // The item and its ancestors in the order of a walk up through every
  // parent, the last first; an ancestor met through several paths once,
  // since its profile does not depend on the ones below it.
  std::vector<CYVItem*> order;
  {
    std::lock_guard lock(m_hMutex);
    std::unordered_set<CYVItem*> seen;
    std::vector<CYVItem*> pending{item};
    while (!pending.empty()) {
      CYVItem* next = pending.back();
      pending.pop_back();
      if (!seen.insert(next).second) continue;
      order.push_back(next);
      pending.insert(pending.end(), next->m_lstParents.begin(), next->m_lstParents.end());
    }
    for (CYVItem* x : order) Pin(x);
  }
  ScopeExit unpin([this, &order] {
    for (CYVItem* x : order) Unpin(x);
  });
  for (CYVItem* x : order) x->ComputeProfile();  // documents and contacts keep theirs
}

void CYVWorkSpace::InitData() {
  InitData(0);
}

unsigned CYVWorkSpace::ScoringThreads() {
  return std::max(1u, std::thread::hardware_concurrency());
}

void CYVWorkSpace::InitData(unsigned threads) {
  // Load progress goes to the load window only from the thread that loads:
  // it is sent under the base lock, and a worker that did that would wait
  // for a window whose thread waits for the lock.
  HWND loadWindow = IsLoadingThread() ? m_hWndLoad.load() : 0;
  std::size_t count;
  {
    std::lock_guard lock(m_hMutex);
    count = m_arDocuments.size() + m_arContacts.size();
  }
  if (loadWindow != 0) {
    std::string line = kScoresLog;
    yv::SendMessage(loadWindow, WM_YV_LOG_TEXT, reinterpret_cast<WPARAM>(&line), 0);
    yv::SendMessage(loadWindow, WM_YV_PROGRESS_RANGE, static_cast<WPARAM>(count), 0);
  }
  // Each item's scores depend on it and the categories alone: the items
  // are shared among threads that work on behalf of this one, which holds
  // the base lock for all of them (they take only the items' and profiles'
  // locks), and the maxima are taken once every score is in. A large base
  // is scored a share at a time, the lock given back between two shares:
  // the whole pass takes longer than the window and the workers may wait
  // for the lock. Meanwhile items may come (scored as they came) or go
  // (skipped); the scores name the categories, so a change of those starts
  // the scoring again.
  for (;;) {
    std::unique_lock lock(m_hMutex);
    std::vector<CYVItem*> items(m_arDocuments.begin(), m_arDocuments.end());
    const std::size_t documents = items.size();
    items.insert(items.end(), m_arContacts.begin(), m_arContacts.end());
    const std::vector<CYVCenterOfInterest*> categories = m_arCategories;
    std::vector<CYVProfile*> profiles;
    for (std::size_t i = 1; i < categories.size(); ++i) profiles.push_back(categories[i]->m_pProfile);
    const CYVProfile::CScoringTable table(profiles);
    std::vector<int> scores(items.size(), 0);
    unsigned used = threads;
    if (used == 0) {
      used = ScoringThreads();
      // A small base is scored faster than threads start.
      if (items.size() * profiles.size() < kScoresPerThread) used = 1;
    }
    bool changed = false;
    for (std::size_t first = 0; first < items.size() && !changed; first += kScoredPerHold) {
      if (first != 0) {
        lock.unlock();
        // Long enough for a thread woken for the lock to take it.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        lock.lock();
        if (m_arCategories != categories) {
          changed = true;
          break;
        }
        for (std::size_t i = first; i < std::min(items.size(), first + kScoredPerHold); ++i)
          if (!IsKnownItem(items[i])) items[i] = nullptr;
      }
      const std::size_t share = std::min(items.size() - first, kScoredPerHold);
      CParallel(share, used, kScoredPerRun)
          .Run(
              [&](std::size_t k) {
                if (CYVItem* item = items[first + k]) scores[first + k] = item->ComputeNodeDistanceToCIs(table, categories);
              },
              [&](std::size_t done) {
                for (; loadWindow != 0 && done > 0; --done) yv::SendMessage(loadWindow, WM_YV_PROGRESS_STEP, 0, 0);
              });
    }
    if (changed) continue;
    std::int32_t maxDocument = 0, maxContact = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      std::int32_t& max = i < documents ? maxDocument : maxContact;
      if (scores[i] > max) max = scores[i];
    }
    m_nMaxDocScore = maxDocument;
    m_nMaxContactScore = maxContact;
    return;
  }
}

void CYVWorkSpace::RecountDocumentPaths() {
  std::lock_guard lock(m_hMutex);
  std::unordered_map<CYVItem*, std::int64_t> done;
  for (CYVItem* item : m_arItems) CYVItem::RecountDocumentPaths(item, done);
}

// Best category, received profiles, searches ------------------------------------------------

CYVCenterOfInterest* CYVWorkSpace::FindCIBest(CYVProfile* profile) {
  std::lock_guard lock(m_hMutex);
  if (m_pRoot == nullptr) return nullptr;
  CYVCenterOfInterest* best = m_pRoot;
  int bestScore = m_pRoot->ComputeDistanceTo(profile, false);
  // Only a strictly greater score replaces the best: the root wins a tie,
  // then the earlier item, categories before queries.
  auto consider = [&](CYVCenterOfInterest* candidate) {
    int score = candidate->ComputeDistanceTo(profile, false);
    if (score > bestScore) {
      best = candidate;
      bestScore = score;
    }
  };
  for (CYVCenterOfInterest* category : m_arCategories) consider(category);
  for (CYVQuery* query : m_arQueries) consider(query);
  return best;
}

CYVCenterOfInterest* CYVWorkSpace::FindCIBest(CYVItem* item) {
  if (item == nullptr) return nullptr;
  std::lock_guard lock(m_hMutex);
  CYVCenterOfInterest* best = FindCIBest(item->m_pProfile);
  item->m_pBestCI = best;
  return best;
}

void CYVWorkSpace::ReinitBestCI() {
  std::lock_guard lock(m_hMutex);
  for (CYVDocument* document : m_arDocuments) FindCIBest(document);
}

void CYVWorkSpace::ProjectProfile(const std::vector<std::string>& words, const std::vector<float>& weights,
                                  CYVProfile& profile) {
  // The lists come from a peer: only as many words as both lists hold,
  // each cut to the length that received words are given.
  std::size_t count = std::min(words.size(), weights.size());
  std::size_t length = static_cast<std::size_t>(std::max(m_nWordLength, 0));
  std::vector<std::string_view> cut;
  cut.reserve(count);
  for (std::size_t i = 0; i < count; ++i) cut.push_back(std::string_view(words[i]).substr(0, length));
  CYVItem::SetReceivedWords(m_trie, cut, weights, profile, true);
}

void CYVWorkSpace::FilterDocuments(CYVItem* item, const std::string& keywords) {
  std::lock_guard lock(m_hMutex);
  for (CYVItem* each : m_arItems) each->m_bSelected = 0;
  if (item == nullptr) return;
  item->QueryDocuments(keywords, 0, nullptr, nullptr, 0xFFFF, 8);  // every kind, the content only
  item->QueryContacts(keywords, 0, nullptr, nullptr);
}

bool CYVWorkSpace::IsValidDocument(CYVItem* query, CYVItem* item) {
  auto* document = item != nullptr && item->m_nType == YVITEM_DOCUMENT ? dynamic_cast<CYVDocument*>(item) : nullptr;
  if (document == nullptr) return false;
  auto* q = query != nullptr && query->m_nType == YVITEM_QUERY ? dynamic_cast<CYVQuery*>(query) : nullptr;
  if (q == nullptr) return true;
  switch (document->m_nDocType) {
    case YVDOC_PDF: if (!q->m_bPDF) return false; break;
    case YVDOC_WORD: if (!q->m_bDOC) return false; break;
    case YVDOC_HTML: if (!q->m_bHTM) return false; break;
    case YVDOC_OTHER: if (!q->m_bOther) return false; break;
    default: break;  // plain text passes
  }
  const std::string& equation = q->m_strEquation;
  bool matches = (q->m_bURL && document->HasKeywordsInURL(equation)) ||
                 (q->m_bTitle && document->HasKeywordsInTitle(equation)) ||
                 (q->m_bResume && document->HasKeywordsInResume(equation)) ||
                 (q->m_bContent && document->HasKeywordsInContent(equation));
  if (!matches) return false;
  q->m_pProfile->Lock();
  bool hasWords = !q->m_pProfile->m_map.IsEmpty();
  q->m_pProfile->Unlock();
  return !(hasWords && document->ComputeDistanceTo(q->m_pProfile, true) < q->m_nMinCommon);
}

// Lookups ----------------------------------------------------------------------------------------

CYVItem* CYVWorkSpace::FindItemByIdent(int ident) {
  if (ident == 0) return m_pRoot;
  std::lock_guard lock(m_hMutex);
  m_pIndex->Sync(*this);
  return m_pIndex->FindIdent(ident);
}

CYVItem* CYVWorkSpace::FindItemofID(std::uint32_t originUid, std::uint32_t originId) {
  std::lock_guard lock(m_hMutex);
  for (CYVItem* item : m_arItems)
    if (item->m_nOriginUID == originUid && item->m_nOriginID == originId) return item;
  return nullptr;
}

CYVDocument* CYVWorkSpace::DocumentIsKnown(const std::string& url) {
  if (url.empty()) return nullptr;
  std::lock_guard lock(m_hMutex);
  m_pIndex->Sync(*this);
  if (CYVDocument* exact = m_pIndex->FindURL(url)) return exact;
  // A place in a known page is that page. An address saved with its
  // fragment by an older base is still found as it stands, above.
  std::string page = url;
  CHttpQuery::DropFragment(page);
  return page.size() != url.size() ? m_pIndex->FindURL(page) : nullptr;
}

CYVCenterOfInterest* CYVWorkSpace::CategoryIsKnown(const std::string& path) {
  std::lock_guard lock(m_hMutex);
  for (CYVCenterOfInterest* category : m_arCategories)
    if (category->m_strPath == path) return category;
  return nullptr;
}

CYVContact* CYVWorkSpace::FindContactOfUID(std::uint32_t uid) {
  std::lock_guard lock(m_hMutex);
  for (CYVContact* contact : m_arContacts)
    if (contact->m_nUID == uid) return contact;
  return nullptr;
}

CYVContact* CYVWorkSpace::FindContactOfUIDandCIID(std::uint32_t uid, std::uint32_t ciid) {
  std::lock_guard lock(m_hMutex);
  m_pIndex->Sync(*this);
  return m_pIndex->FindContact(uid, ciid);
}

CYVContact* CYVWorkSpace::ContactWithIDOnline(int uid, bool bOnline) {
  std::lock_guard lock(m_hMutex);
  CYVContact* last = nullptr;
  for (CYVContact* contact : m_arContacts) {
    if (contact->m_nUID != static_cast<std::uint32_t>(uid)) continue;
    contact->m_bOnline = bOnline ? 1 : 0;
    last = contact;
  }
  return last;
}

bool CYVWorkSpace::IsKnownItem(CYVItem* item) {
  std::lock_guard lock(m_hMutex);
  m_pIndex->Sync(*this);
  return m_pIndex->Contains(item);
}

