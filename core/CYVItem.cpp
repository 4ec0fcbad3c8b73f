/// @brief CYVItem: the item tree and its locking, profile propagation,
/// category profiles, scores and colour, keyword searches.
#include "core/CYVItem.h"

#include "core/CParallel.h"

#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "core/CYVTextWriter.h"
#include "core/CYVWorkSpace.h"
#include "core/CYVXmlElement.h"
#include "platform/Messages.h"
#include "platform/Text.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>
#include <unordered_set>

namespace {

// The model's own 15-bit generator: the linear congruence of the C library
// that the colours were first drawn with, 0 to 32767 whatever RAND_MAX is
// here (glibc's is 2^31 - 1, which would overflow r*255).
std::atomic<std::uint32_t> g_randomState{1};
std::atomic<CYVItem::RandomSource> g_randomSource{nullptr};
std::atomic<CYVItem::DateSource> g_dateSource{nullptr};

int OwnRandom15() {
  std::uint32_t state = g_randomState.load(std::memory_order_relaxed);
  std::uint32_t next;
  do {
    next = state * 214013u + 2531011u;
  } while (!g_randomState.compare_exchange_weak(state, next, std::memory_order_relaxed));
  return static_cast<int>((next >> 16) & 0x7FFF);
}

std::uint8_t RandomComponent() {
  return static_cast<std::uint8_t>(CYVItem::Random15() * 255 / 32767);
}

std::string LocalDateText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m/%d/%y", &local);
  return text;
}

// Two characters of the date text from pos, or fewer when it is short.
std::string DatePart(const std::string& text, std::size_t pos) {
  return text.substr(std::min(pos, text.size()), 2);
}

std::int32_t ClampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

bool IsCategoryOrQuery(const CYVItem* item) {
  return item->m_nType == YVITEM_CATEGORY || item->m_nType == YVITEM_QUERY;
}

template <class T>
bool Contains(const std::vector<T>& list, const T& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// Construction, sources ------------------------------------------------------

namespace {
// The base whose lock a thread that waits for this one holds for it.
thread_local CYVWorkSpace* t_pLentBase = nullptr;
}  // namespace

CYVItem::CBaseLockLent::CBaseLockLent(CYVWorkSpace* base) : m_pPrevious(t_pLentBase) {
  t_pLentBase = base;
}

CYVItem::CBaseLockLent::~CBaseLockLent() {
  t_pLentBase = m_pPrevious;
}

CYVItem::CBaseLock::CBaseLock(CYVWorkSpace* base) : m_pBase(base == t_pLentBase ? nullptr : base) {
  if (m_pBase != nullptr) m_pBase->Lock();
}

CYVItem::CBaseLock::~CBaseLock() {
  if (m_pBase != nullptr) m_pBase->Unlock();
}

CYVItem::CYVItem(CYVWorkSpace* base) : m_pWorkSpace(base) {
  m_color.r = RandomComponent();
  m_color.g = RandomComponent();
  m_color.b = RandomComponent();
  m_pProfile = new CYVProfile;
  m_pSonsProfile = m_pProfile;
  if (base != nullptr) {
    CBaseLock lock(base);
    m_pBestCI = base->m_pRoot;
  }
  BuildDate();
}

CYVItem::~CYVItem() {
  delete m_pProfile;
}

std::int32_t CYVItem::ReceivedWeight(float weight) {
  // Converting a NaN or a float beyond the 32-bit range is undefined.
  double w = weight;
  if (std::isnan(w)) return 0;
  if (w >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (w <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(w);
}

std::string CYVItem::TodayText() {
  DateSource source = g_dateSource.load();
  return source != nullptr ? source() : LocalDateText();
}

void CYVItem::SetDateSource(DateSource source) {
  g_dateSource.store(source);
}

int CYVItem::Random15() {
  RandomSource source = g_randomSource.load();
  return source != nullptr ? source() : OwnRandom15();
}

void CYVItem::SetRandomSource(RandomSource source) {
  g_randomSource.store(source);
}

LRESULT CYVItem::Notify(UINT msg, WPARAM wParam, LPARAM lParam) {
  return m_pWorkSpace != nullptr ? m_pWorkSpace->Notify(msg, wParam, lParam) : 0;
}

// The tree ---------------------------------------------------------------------
//
// The lists are changed and walked under the base lock: workers file
// documents while the user-interface thread walks the tree. The whole check
// and change (cycle and duplicate tests, the lists, the counts, the history,
// the propagation) is one step under that lock, and the notification goes
// out after it is released, since its handler takes the lock.

bool CYVItem::SonAttach(CYVItem* son, bool bUpdateProfiles) {
  return ChangeSon(son, bUpdateProfiles, true);
}

bool CYVItem::SonDetach(CYVItem* son, bool bUpdateProfiles) {
  return ChangeSon(son, bUpdateProfiles, false);
}

bool CYVItem::ChangeSon(CYVItem* son, bool bUpdateProfiles, bool bAttach) {
  bool changed;
  {
    CBaseLock lock(m_pWorkSpace);
    changed = bAttach ? AttachLocked(son, bUpdateProfiles) : DetachLocked(son, bUpdateProfiles);
    if (changed) MarkModified();
  }
  if (changed)
    Notify(bAttach ? WM_YV_SON_ATTACHED : WM_YV_SON_DETACHED, reinterpret_cast<WPARAM>(son),
           reinterpret_cast<LPARAM>(this));
  return changed;
}

bool CYVItem::Move(CYVItem* newParent, bool bDetachOthers) {
  if (newParent == nullptr) return false;
  std::vector<CYVItem*> left;  // parents this item has left, in order
  {
    CBaseLock lock(m_pWorkSpace);
    if (!newParent->AttachLocked(this, true)) return false;
    if (bDetachOthers) {
      std::vector<CYVItem*> parents(m_lstParents.rbegin(), m_lstParents.rend());
      for (CYVItem* parent : parents)
        if (parent != newParent && parent->DetachLocked(this, true)) left.push_back(parent);
    }
    MarkModified();
  }
  Notify(WM_YV_SON_ATTACHED, reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(newParent));
  for (CYVItem* parent : left)
    Notify(WM_YV_SON_DETACHED, reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(parent));
  return true;
}

void CYVItem::MarkModified() {
  // Every change of the tree is the base's to save, whoever made it (a drag
  // in the tree, a choice in a list's chooser, a command): marked here once
  // rather than by each caller. A load links its tree this way too and ends
  // by clearing the flag.
  if (m_pWorkSpace != nullptr) m_pWorkSpace->m_bModified = true;
}

bool CYVItem::AttachLocked(CYVItem* son, bool bUpdateProfiles) {
  if (son == nullptr) return false;
  if (IsBelowOrSame(this, son)) return false;  // son is this item or an ancestor: a cycle
  if (HasSon(son)) return false;
  m_lstSons.push_back(son);
  AddDocumentPaths(son->DocumentPathsAsSon());
  if (IsCategoryOrQuery(this))
    if (auto* category = dynamic_cast<CYVCenterOfInterest*>(this)) category->BuildHistory(1);
  if (!Contains(son->m_lstParents, static_cast<CYVItem*>(this))) son->m_lstParents.push_back(this);
  if (bUpdateProfiles) PropagateSon(son, true);
  return true;
}

bool CYVItem::DetachLocked(CYVItem* son, bool bUpdateProfiles) {
  if (son == nullptr) return false;
  auto asSon = std::find(m_lstSons.begin(), m_lstSons.end(), son);
  if (asSon == m_lstSons.end()) return false;
  auto asParent = std::find(son->m_lstParents.begin(), son->m_lstParents.end(), this);
  if (asParent == son->m_lstParents.end()) return false;
  m_lstSons.erase(asSon);
  son->m_lstParents.erase(asParent);
  AddDocumentPaths(-son->DocumentPathsAsSon());
  // Categories only: a query's history is kept on attach but not on detach.
  if (m_nType == YVITEM_CATEGORY)
    if (auto* category = dynamic_cast<CYVCenterOfInterest*>(this)) category->BuildHistory(-1);
  if (bUpdateProfiles) PropagateSon(son, false);
  return true;
}

bool CYVItem::HasSon(CYVItem* son) const {
  // An item is in the parents list of each of its sons, and that list is
  // short where the sons list may hold thousands of documents: look there
  // first, and in the sons list only to confirm.
  if (!Contains(son->m_lstParents, const_cast<CYVItem*>(this))) return false;
  return Contains(m_lstSons, son);
}

std::int64_t CYVItem::DocumentPathsAsSon() const {
  return ((m_nType & YVITEM_DOCUMENT) != 0 ? 1 : 0) + m_nDocumentPaths;
}

void CYVItem::AddDocumentPaths(std::int64_t delta) {
  if (delta == 0) return;
  m_nDocumentPaths += delta;
  for (CYVItem* parent : m_lstParents) parent->AddDocumentPaths(delta);
}

std::int64_t CYVItem::RecountDocumentPaths(CYVItem* item, std::unordered_map<CYVItem*, std::int64_t>& done) {
  auto found = done.find(item);
  if (found != done.end()) return found->second;
  done.emplace(item, 0);  // a cycle made outside SonAttach then counts 0 instead of looping
  std::int64_t count = 0;
  for (CYVItem* son : item->m_lstSons)
    count += ((son->m_nType & YVITEM_DOCUMENT) != 0 ? 1 : 0) + RecountDocumentPaths(son, done);
  item->m_nDocumentPaths = count;
  done[item] = count;
  return count;
}

void CYVItem::PropagateSon(CYVItem* son, bool bAdd) {
  if (son->m_nType == YVITEM_DOCUMENT) {
    // A document adds its words' presence, not their counts: the ancestors
    // then count, per word, the documents below them that hold it.
    CYVProfile presence;
    presence.Copy(son->m_pProfile);
    presence.SetOne();
    PropagateProfile(&presence, bAdd, !presence.m_map.IsEmpty());
  } else {
    CYVProfile* profile = son->m_pSonsProfile;
    profile->Lock();
    bool hasWords = !profile->m_map.IsEmpty();
    profile->Unlock();
    PropagateProfile(profile, bAdd, hasWords);
  }
}

void CYVItem::PropagateProfile(CYVProfile* profile, bool bAdd, bool bMarkDirty) {
  if (IsCategoryOrQuery(this)) {
    if (bAdd)
      m_pSonsProfile->Add(profile);
    else
      m_pSonsProfile->Sub(profile);
  }
  if (bMarkDirty) m_bDirty = true;
  for (auto parent = m_lstParents.rbegin(); parent != m_lstParents.rend(); ++parent)
    (*parent)->PropagateProfile(profile, bAdd, bMarkDirty);
}

void CYVItem::AccumulateSonsProfiles(CYVWorkSpace* base, const std::vector<CYVItem*>& items) {
  CBaseLock lock(base);
  // Each category or query with its height: 0 when none of its sons is a
  // category or query, else one more than the highest of those. Items of
  // one height depend only on lower ones, so each height is summed at once
  // on every processor. The walk keeps its own stack (a base may be deep)
  // and never enters an item it is inside of.
  std::unordered_map<CYVItem*, std::size_t> height;
  std::unordered_set<CYVItem*> open;
  std::vector<std::vector<CYVItem*>> levels;
  struct Step {
    CYVItem* item;
    std::size_t son;
    std::size_t height;
  };
  std::vector<Step> path;
  std::size_t links = 0;
  for (CYVItem* top : items) {
    if (!IsCategoryOrQuery(top) || height.count(top) != 0) continue;
    path.push_back({top, 0, 0});
    open.insert(top);
    while (!path.empty()) {
      Step& step = path.back();
      if (step.son < step.item->m_lstSons.size()) {
        CYVItem* son = step.item->m_lstSons[step.son++];
        if (!IsCategoryOrQuery(son)) continue;
        auto known = height.find(son);
        if (known != height.end())
          step.height = std::max(step.height, known->second + 1);
        else if (open.insert(son).second)
          path.push_back({son, 0, 0});
        continue;
      }
      CYVItem* item = step.item;
      std::size_t h = step.height;
      path.pop_back();
      open.erase(item);
      height.emplace(item, h);
      if (!path.empty()) path.back().height = std::max(path.back().height, h + 1);
      if (levels.size() <= h) levels.resize(h + 1);
      levels[h].push_back(item);
      links += item->m_lstSons.size();
    }
  }
  // A small base is summed faster than threads start.
  unsigned threads = links >= kSummedLinksPerThread ? CYVWorkSpace::ScoringThreads() : 1;
  for (const std::vector<CYVItem*>& level : levels)
    CParallel(level.size(), threads, 1).Run([&level](std::size_t i) { level[i]->SumSonsProfiles(); }, [](std::size_t) {});
}

void CYVItem::SumSonsProfiles() {
  std::vector<std::vector<CYVProfile::Entry>> parts;
  for (CYVItem* son : m_lstSons) {
    if (son->m_nType != YVITEM_DOCUMENT) {
      parts.push_back(son->m_pSonsProfile->Entries());
      continue;
    }
    // A document adds its words' presence, as PropagateSon does.
    std::vector<CYVProfile::Entry> presence = son->m_pProfile->Entries();
    std::erase_if(presence, [](const CYVProfile::Entry& e) { return e.second < 1; });
    for (CYVProfile::Entry& e : presence) e.second = 1;
    parts.push_back(std::move(presence));
  }
  m_pSonsProfile->AddAll(std::move(parts));
  m_pSonsProfile->Lock();
  if (!m_pSonsProfile->m_map.IsEmpty()) m_bDirty = true;
  m_pSonsProfile->Unlock();
}

void CYVItem::RecursiveAddProfile(CYVProfile* profile) {
  PropagateFromHere(profile, true);
}

void CYVItem::RecursiveDelProfile(CYVProfile* profile) {
  PropagateFromHere(profile, false);
}

void CYVItem::PropagateFromHere(CYVProfile* profile, bool bAdd) {
  if (profile == nullptr) return;
  profile->Lock();
  bool hasWords = !profile->m_map.IsEmpty();
  profile->Unlock();
  CBaseLock lock(m_pWorkSpace);
  PropagateProfile(profile, bAdd, hasWords);
}

bool CYVItem::IsBelowOrSame(CYVItem* item, CYVItem* top) {
  if (item == nullptr || top == nullptr) return false;
  if (item == top) return true;
  // Upward through every parent; several paths may meet, so each ancestor is visited once.
  std::vector<CYVItem*> pending(item->m_lstParents.begin(), item->m_lstParents.end());
  std::unordered_set<CYVItem*> seen;
  while (!pending.empty()) {
    CYVItem* ancestor = pending.back();
    pending.pop_back();
    if (ancestor == top) return true;
    if (seen.insert(ancestor).second)
      pending.insert(pending.end(), ancestor->m_lstParents.begin(), ancestor->m_lstParents.end());
  }
  return false;
}

bool CYVItem::IsSonOf(CYVItem* item) {
  CBaseLock lock(m_pWorkSpace);
  return IsBelowOrSame(this, item);
}

bool CYVItem::HasParentEqualToItself(CYVItem* item) {
  CBaseLock lock(m_pWorkSpace);
  return IsBelowOrSame(item, this);
}

CYVItem* CYVItem::GetParent(int index) {
  CBaseLock lock(m_pWorkSpace);
  if (index < 0 || static_cast<std::size_t>(index) >= m_lstParents.size()) return nullptr;
  return m_lstParents[static_cast<std::size_t>(index)];
}

std::string CYVItem::GetParentLabels() {
  CBaseLock lock(m_pWorkSpace);
  std::string labels;
  for (const CYVItem* parent : m_lstParents) labels += " (" + parent->m_strName + ")";
  return labels;
}

int CYVItem::GetParentNsons() {
  CBaseLock lock(m_pWorkSpace);
  return ClampToInt32(CountSons(YVITEM_DOCUMENT | YVITEM_CONTACT) * static_cast<std::int64_t>(m_lstParents.size()));
}

CYVProfile* CYVItem::GetParentsProfile() {
  CBaseLock lock(m_pWorkSpace);
  auto* sum = new CYVProfile;
  for (CYVItem* parent : m_lstParents) sum->Add(parent->m_pProfile);
  return sum;
}

int CYVItem::NumberOfSons(int typeMask) {
  CBaseLock lock(m_pWorkSpace);
  return ClampToInt32(CountSons(typeMask));
}

std::int64_t CYVItem::CountSons(int typeMask) const {
  std::int64_t count = 0;
  for (const CYVItem* son : m_lstSons) count += ((son->m_nType & typeMask) != 0 ? 1 : 0) + son->CountSons(typeMask);
  return count;
}

void CYVItem::GetAllDocuments(std::vector<CYVDocument*>* list, bool bRecursive) {
  if (list == nullptr) return;
  CBaseLock lock(m_pWorkSpace);
  CollectDocuments(list, bRecursive);
}

void CYVItem::CollectDocuments(std::vector<CYVDocument*>* list, bool bRecursive) {
  // Membership through a set: testing the list itself would make gathering
  // the documents of a large category cost the square of their number.
  std::unordered_set<CYVDocument*> listed(list->begin(), list->end());
  std::vector<CYVItem*> pending(m_lstSons.rbegin(), m_lstSons.rend());
  while (!pending.empty()) {
    CYVItem* son = pending.back();
    pending.pop_back();
    if (son->m_nType == YVITEM_DOCUMENT) {
      auto* document = dynamic_cast<CYVDocument*>(son);
      if (document != nullptr && listed.insert(document).second) list->push_back(document);
    } else if (bRecursive && IsCategoryOrQuery(son)) {
      pending.insert(pending.end(), son->m_lstSons.rbegin(), son->m_lstSons.rend());
    }
  }
}

// Profiles, scores, colour -------------------------------------------------------

void CYVItem::ComputeProfile() {
  // Only categories, queries and the root compute their own profile; a
  // document's or contact's own profile is the one it was given.
  if (!IsCategoryOrQuery(this)) return;
  int documents = 0;
  CYVCenterOfInterest* root = nullptr;
  if (m_pWorkSpace != nullptr) {
    CBaseLock lock(m_pWorkSpace);  // taken before the item's lock, as the lock order wants
    documents = static_cast<int>(m_pWorkSpace->m_arDocuments.size());
    root = m_pWorkSpace->m_pRoot;
  }
  int steps = 0;
  {
    std::lock_guard lock(m_hMutex);
    if (this == root) {
      m_pProfile->Copy(m_pSonsProfile);
    } else {
      m_nStepTotal += 4;
      AdvanceStep(1);
      if (root != nullptr)
        m_pProfile->Copy(root->m_pSonsProfile);
      else
        m_pProfile->ClearProfile();
      AdvanceStep(1);
      m_pProfile->InvDiv(documents);  // document frequency df becomes ln(10N/df)
      AdvanceStep(1);
      m_pProfile->Mul(m_pSonsProfile);  // words that occur nowhere below get 0
      AdvanceStep(1);
      steps = 4;
    }
    m_pProfile->Cut(CATEGORY_PROFILE_WORDS);
  }
  // The progress goes out once the item's lock is released: the
  // user-interface thread takes item locks, and a send made while holding
  // one would wait for it for ever.
  for (int i = 0; i < steps; ++i) Notify(WM_YV_ITEM_PROGRESS, 0, 0);
}

int CYVItem::ComputeDistanceTo(CYVItem* other, bool bCount) {
  if (other == nullptr) return NO_PROFILE_SIMILARITY;
  return ComputeDistanceTo(other->m_pProfile, bCount);
}

int CYVItem::ComputeDistanceTo(CYVProfile* profile, bool bCount) {
  if (profile == nullptr) return NO_PROFILE_SIMILARITY;
  return profile->Scalaire(m_pProfile, bCount);
}

int CYVItem::ComputeNodeDistanceToCIs() {
  // The category array must not change during the walk: the base lock,
  // taken before the item's.
  CBaseLock base(m_pWorkSpace);
  if (m_pWorkSpace == nullptr) return StoreScores({}, nullptr);
  const std::vector<CYVCenterOfInterest*>& categories = m_pWorkSpace->m_arCategories;
  return StoreScores(categories, [&](std::size_t i) { return categories[i]->ComputeDistanceTo(this, false); });
}

int CYVItem::ComputeNodeDistanceToCIs(const CYVProfile::CScoringTable& table,
                                      const std::vector<CYVCenterOfInterest*>& categories) {
  std::vector<int> scores(table.Size(), NO_PROFILE_SIMILARITY);
  return StoreScores(categories, [&](std::size_t i) {
    if (i == 1 && m_pProfile != nullptr) table.ScalaireOfAll(*m_pProfile, scores);
    return scores[i - 1];
  });
}

int CYVItem::StoreScores(const std::vector<CYVCenterOfInterest*>& categories,
                         const std::function<int(std::size_t)>& scoreOf) {
  std::int64_t total = 0;
  {
    std::lock_guard lock(m_hMutex);
    m_lstScores.clear();
    if (m_pWorkSpace == nullptr || categories.empty()) return 0;
    m_lstScores.reserve(categories.size() - 1);
    for (std::size_t i = 1; i < categories.size(); ++i) {
      std::int64_t s = scoreOf(i);
      std::int32_t square = ClampToInt32(s * s);
      m_lstScores.push_back(CYVScore{square, categories[i]});
      total += square;
    }
  }
  // A category's colour is its own (chosen in its sheet or by the colour
  // command, kept in the file), and it is what the other items' colours are
  // mixed from: scoring a category, as its addition does, leaves it.
  if (m_nType != YVITEM_CATEGORY) ComputeColor();
  return ClampToInt32(total);
}

void CYVItem::ComputeColor() {
  std::lock_guard lock(m_hMutex);
  double sum = 0.0, red = 0.0, green = 0.0, blue = 0.0;
  for (const CYVScore& score : m_lstScores) {
    double weight = score.nScore;
    sum += weight;
    red += score.pCategory->m_color.r * weight;
    green += score.pCategory->m_color.g * weight;
    blue += score.pCategory->m_color.b * weight;
  }
  float r = static_cast<float>(red), g = static_cast<float>(green), b = static_cast<float>(blue);
  if (sum != 0.0) {
    r = static_cast<float>(r / sum);
    g = static_cast<float>(g / sum);
    b = static_cast<float>(b / sum);
  }
  m_color.r = static_cast<std::uint8_t>(static_cast<int>(r) & 0xFF);
  m_color.g = static_cast<std::uint8_t>(static_cast<int>(g) & 0xFF);
  m_color.b = static_cast<std::uint8_t>(static_cast<int>(b) & 0xFF);
}

// Searches -------------------------------------------------------------------------

void CYVItem::QueryContacts(const std::string& keywords, int minScore, CYVProfile* profile,
                            std::vector<CYVContact*>* out) {
  CBaseLock lock(m_pWorkSpace);
  QueryContactsBelow(keywords, minScore, profile, out);
}

void CYVItem::QueryContactsBelow(const std::string& keywords, int minScore, CYVProfile* profile,
                                 std::vector<CYVContact*>* out) {
  for (CYVItem* son : m_lstSons) {
    if (son->m_nType == YVITEM_CONTACT && son->FindKeyword(keywords) != 0.0f &&
        son->ComputeDistanceTo(profile, false) >= minScore) {
      if (out == nullptr)
        son->m_bSelected = 1;
      else if (auto* contact = dynamic_cast<CYVContact*>(son))
        out->push_back(contact);
    }
    son->QueryContactsBelow(keywords, minScore, profile, out);
  }
}

void CYVItem::QueryDocuments(const std::string& keywords, int minScore, CYVProfile* profile,
                             std::vector<CYVDocument*>* out, int docTypeMask, int fieldMask) {
  CBaseLock lock(m_pWorkSpace);
  QueryDocumentsBelow(keywords, minScore, profile, out, docTypeMask, fieldMask);
}

void CYVItem::QueryDocumentsBelow(const std::string& keywords, int minScore, CYVProfile* profile,
                                  std::vector<CYVDocument*>* out, int docTypeMask, int fieldMask) {
  for (CYVItem* son : m_lstSons) {
    if (son->m_nType == YVITEM_DOCUMENT) {
      auto* document = dynamic_cast<CYVDocument*>(son);
      if (document == nullptr || (document->m_nDocType & docTypeMask) == 0) continue;  // nor its subtree
      bool matches = ((fieldMask & 1) != 0 && document->HasKeywordsInURL(keywords)) ||
                     ((fieldMask & 2) != 0 && document->HasKeywordsInTitle(keywords)) ||
                     ((fieldMask & 4) != 0 && document->HasKeywordsInResume(keywords)) ||
                     ((fieldMask & 8) != 0 && document->HasKeywordsInContent(keywords));
      if (matches) {
        if (out == nullptr)
          document->m_bSelected = 1;
        else if (document->ComputeDistanceTo(profile, false) >= minScore)
          out->push_back(document);
      }
    }
    son->QueryDocumentsBelow(keywords, minScore, profile, out, docTypeMask, fieldMask);
  }
}

float CYVItem::FindKeyword(std::string keyword) {
  if (m_pWorkSpace == nullptr || m_pWorkSpace->m_trie.GetCount() == 0) return 0.0f;
  if (keyword.empty()) return 1.0f;
  CYVTrie& trie = m_pWorkSpace->m_trie;
  std::erase(keyword, ' ');
  std::lock_guard lock(m_pProfile->m_hMutex);
  std::vector<_tagTIERDATA*> words;
  if (!keyword.empty() && keyword.back() == '*') {
    std::erase(keyword, '*');
    _tagTIERDATA* prefix = keyword.empty() ? nullptr : trie.FindWord(keyword);
    if (prefix != nullptr && prefix->child != nullptr) {
      // The walk reads the sibling links that AddWord appends to: under the
      // vocabulary's flag, so that a word added meanwhile cannot tear it.
      trie.Lock();
      trie.GetAllNodesBelow(&words, prefix->child);
      trie.Unlock();
    }
  } else if (_tagTIERDATA* node = trie.FindWord(keyword)) {
    words.push_back(node);
  }
  double sum = 0.0;
  for (_tagTIERDATA* word : words) {
    std::int32_t weight = 0;
    if (m_pProfile->m_map.Lookup(word, weight)) sum += weight;
  }
  return static_cast<float>(sum);
}

void CYVItem::CreateProfileFromWords(const std::vector<std::string>& words, const std::vector<float>& weights) {
  if (m_pWorkSpace == nullptr) return;
  // The lists come from a peer: only as many words as both lists hold.
  std::size_t count = std::min(words.size(), weights.size());
  std::vector<std::string_view> spelled(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(count));
  SetReceivedWords(m_pWorkSpace->m_trie, spelled, weights, *m_pProfile, false);
}

void CYVItem::SetReceivedWords(CYVTrie& trie, const std::vector<std::string_view>& words,
                               const std::vector<float>& weights, CYVProfile& profile, bool bClearFirst) {
  // Spelled under one hold of the vocabulary's flag, which is let go before
  // the profile's lock is taken.
  std::vector<_tagTIERDATA*> nodes;
  trie.AddStorableWords(words, nodes);
  std::lock_guard lock(profile.m_hMutex);
  if (bClearFirst) profile.ClearProfile();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i] == nullptr) continue;  // empty, or a word the saved vocabulary could not carry
    std::int32_t existing;
    if (!profile.m_map.Lookup(nodes[i], existing)) profile.m_map.SetAt(nodes[i], ReceivedWeight(weights[i]));
  }
  profile.m_map.FreeExtra();
}

void CYVItem::BuildProfileString(std::string& out) {
  if (m_pWorkSpace == nullptr) return;
  m_pProfile->BuildProfileString(out, &m_pWorkSpace->m_trie);
  if (m_nType != YVITEM_QUERY) return;
  if (auto* query = dynamic_cast<CYVQuery*>(this)) {
    std::vector<std::string> optional, excluded, required;
    CYVDocument::HasKeywordsBuildList(query->m_strEquation, optional, excluded, required);
    for (const std::string& keyword : optional) out += " ::" + keyword;
  }
}

// Small operations --------------------------------------------------------------------

void CYVItem::AdvanceStep(int n) {
  m_nStep += n;
  if (m_nStep >= m_nStepTotal) {
    m_nStep = 0;
    m_nStepTotal = 0;
  }
}

float CYVItem::SetStep(int n) {
  AdvanceStep(n);
  Notify(WM_YV_ITEM_PROGRESS, 0, 0);
  return 0.0f;
}

void CYVItem::SplitDate(const std::string& text, std::string& day, std::string& month, std::string& year) {
  month = DatePart(text, 0);
  day = DatePart(text, 3);
  year = DatePart(text, 6);
}

void CYVItem::BuildDate() {
  SplitDate(TodayText(), m_strDay, m_strMonth, m_strYear);
}

bool CYVItem::IsPrivateFor(std::uint32_t uid) {
  if (m_nType == YVITEM_CATEGORY) return m_bPrivate != 0;
  if (m_nType != YVITEM_DOCUMENT) return false;
  const auto* document = dynamic_cast<const CYVDocument*>(this);
  if (document == nullptr) return false;
  if (document->m_nSharing == YVSHARE_PRIVATE) return true;
  if (document->m_nSharing == YVSHARE_LISTED) return !Contains(document->m_lstShared, static_cast<std::int32_t>(uid));
  return false;
}

std::string CYVItem::Txt2Xml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      case '\t':
      case '\n':
      case '\r': out += c; break;
      default: out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
  }
  return out;
}

// The base file ------------------------------------------------------------------------

void CYVItem::Save(CYVTextWriter& file) {
  if (m_strDay == "00" && m_strMonth == "00" && m_strYear == "00") BuildDate();
  file.Printf(
      "<item name=\"%s\" id=\"%d\" year=\"%s\" month=\"%s\" day=\"%s\" private=\"%d\" checked=\"%d\" r=\"%d\" "
      "g=\"%d\" b=\"%d\" x=\"%f\" y=\"%f\">\n",
      Txt2Xml(m_strName).c_str(), m_nIdent, Txt2Xml(m_strYear).c_str(), Txt2Xml(m_strMonth).c_str(),
      Txt2Xml(m_strDay).c_str(), m_bPrivate, m_bChecked ? 1 : 0, m_color.r, m_color.g, m_color.b,
      static_cast<double>(m_fX), static_cast<double>(m_fY));
  m_pProfile->Save(file, m_pWorkSpace != nullptr ? &m_pWorkSpace->m_trie : nullptr);
  std::string tail = "<comment>" + Txt2Xml(m_strComment) + "</comment>\n";
  {
    CBaseLock lock(m_pWorkSpace);
    char number[16];
    for (const CYVItem* son : m_lstSons) {
      tail += "<son id=\"";
      tail.append(number, std::to_chars(number, number + sizeof number, static_cast<std::uint32_t>(son->m_nIdent)).ptr);
      tail += "\"></son>\n";
    }
  }
  tail += "</item>\n";
  file.Write(tail);
}

void CYVItem::LoadXML(const CYVXmlElement& element) {
  std::string value;
  element.GetAttribute("name", m_strName);
  if (element.GetAttribute("id", value)) {
    m_nIdent = yv::ParseInt(value.c_str());
    if (m_pWorkSpace != nullptr) m_pWorkSpace->RaiseNextIdentAbove(m_nIdent);
  }
  element.GetAttribute("year", m_strYear);
  element.GetAttribute("month", m_strMonth);
  element.GetAttribute("day", m_strDay);
  if (element.GetAttribute("private", value)) m_bPrivate = yv::ParseInt(value.c_str()) != 0 ? 1 : 0;
  if (element.GetAttribute("checked", value)) m_bChecked = yv::ParseInt(value.c_str()) != 0;
  // A colour byte is the low 8 bits of the number: 300 reads 44.
  if (element.GetAttribute("r", value)) m_color.r = static_cast<std::uint8_t>(yv::ParseInt(value.c_str()) & 0xFF);
  if (element.GetAttribute("g", value)) m_color.g = static_cast<std::uint8_t>(yv::ParseInt(value.c_str()) & 0xFF);
  if (element.GetAttribute("b", value)) m_color.b = static_cast<std::uint8_t>(yv::ParseInt(value.c_str()) & 0xFF);
  if (element.GetAttribute("x", value)) m_fX = static_cast<float>(yv::ParseDouble(value.c_str()));
  if (element.GetAttribute("y", value)) m_fY = static_cast<float>(yv::ParseDouble(value.c_str()));
  element.ForEachChild([this](const CYVXmlElement& child) {
    if (child.IsNamed("profile")) {
      if (m_pWorkSpace != nullptr)
        m_pProfile->LoadXML(child, m_pWorkSpace->m_trie.m_ppIndex, m_pWorkSpace->m_trie.m_nIndexSize);
    } else if (child.IsNamed("comment")) {
      m_strComment = child.GetText();
    } else if (child.IsNamed("son")) {
      m_lstSonIdents.push_back(child.GetAttributeInt("id"));
    }
  });
}
