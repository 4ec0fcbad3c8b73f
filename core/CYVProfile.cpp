/// @brief CYVProfile: word-weight arithmetic, similarity and top-n selection.
#include "core/CYVProfile.h"

#include "core/CYVTextWriter.h"
#include "core/CYVXmlElement.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <new>
#include <string_view>
#include <utility>

namespace {

using Entry = CYVProfile::Entry;

// Key order: node addresses compared as unsigned numbers.
bool KeyLess(const _tagTIERDATA* a, const _tagTIERDATA* b) {
  return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
}

std::vector<Entry>::const_iterator LowerBound(const std::vector<Entry>& entries, const _tagTIERDATA* key) {
  return std::lower_bound(entries.begin(), entries.end(), key,
                          [](const Entry& e, const _tagTIERDATA* k) { return KeyLess(e.first, k); });
}

// 32-bit weights wrap around on overflow, computed in unsigned arithmetic so
// that the result is defined.
std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
std::int32_t WrapMul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
std::int32_t WrapNeg(std::int32_t a) {
  return WrapSub(0, a);
}
// Truncating division, b != 0. The one quotient that overflows, the lowest
// weight divided by -1, wraps back to itself like the other operations.
std::int32_t WrapDiv(std::int32_t a, std::int32_t b) {
  return b == -1 ? WrapNeg(a) : a / b;
}

// Holds the locks of two profiles. std::lock takes them without a fixed
// order, so a thread doing (a, b) and another doing (b, a) cannot deadlock;
// the same mutex twice is locked once.
class CPairLock {
 public:
  CPairLock(std::recursive_mutex& a, std::recursive_mutex& b) : m_a(a, std::defer_lock), m_b(b, std::defer_lock) {
    if (&a == &b)
      m_a.lock();
    else
      std::lock(m_a, m_b);
  }

 private:
  std::unique_lock<std::recursive_mutex> m_a;
  std::unique_lock<std::recursive_mutex> m_b;
};

// Merges other's words into this profile's, walking both in key order.
//  both(w, o): a word in both; updates this weight w from other's o, and
//              says whether the word stays.
//  onlyThis(w): a word other lacks; the same.
//  onlyOther(o, w): a word only other holds; true to insert it with weight w.
// a and b must not be the same array.
template <class Both, class OnlyThis, class OnlyOther>
void Merge(std::vector<Entry>& a, const std::vector<Entry>& b, Both both, OnlyThis onlyThis, OnlyOther onlyOther) {
  std::size_t inserts = 0;
  for (std::size_t i = 0, j = 0; j < b.size(); ++j) {
    while (i < a.size() && KeyLess(a[i].first, b[j].first)) ++i;
    std::int32_t w;
    if ((i == a.size() || a[i].first != b[j].first) && onlyOther(b[j].second, w)) ++inserts;
  }

  if (inserts == 0) {  // in place
    std::size_t kept = 0;
    for (std::size_t i = 0, j = 0; i < a.size(); ++i) {
      while (j < b.size() && KeyLess(b[j].first, a[i].first)) ++j;
      Entry e = a[i];
      bool keep = (j < b.size() && b[j].first == e.first) ? both(e.second, b[j].second) : onlyThis(e.second);
      if (keep) a[kept++] = e;
    }
    a.resize(kept);
    return;
  }

  // Merged in place from the back, into the array grown by the inserts: a
  // query's or a category's profile takes one document's words after
  // another, and copying it whole into a new array each time cost an
  // allocation and the first touch of fresh memory per document. Each
  // write lands at or after the last entry read of a (the room left is at
  // least the inserts still to come), so nothing is overwritten unread.
  const std::size_t old = a.size();
  const std::size_t needed = old + inserts;
  // Room for the next few documents' words, bounded so that the large
  // profiles of a base keep close to their size.
  constexpr std::size_t kRoom = 256;
  if (needed > a.capacity()) a.reserve(needed + std::min(needed / 4, kRoom));
  a.resize(needed);
  std::size_t out = needed;
  std::size_t i = old, j = b.size();
  while (i > 0 || j > 0) {
    if (j == 0 || (i > 0 && KeyLess(b[j - 1].first, a[i - 1].first))) {
      Entry e = a[--i];
      if (onlyThis(e.second)) a[--out] = e;
    } else if (i == 0 || KeyLess(a[i - 1].first, b[j - 1].first)) {
      std::int32_t w;
      if (onlyOther(b[j - 1].second, w)) a[--out] = Entry(b[j - 1].first, w);
      --j;
    } else {
      Entry e = a[--i];
      if (both(e.second, b[--j].second)) a[--out] = e;
    }
  }
  // The words dropped on the way left as many slots free at the front.
  if (out > 0) {
    std::move(a.begin() + static_cast<std::ptrdiff_t>(out), a.end(), a.begin());
    a.resize(needed - out);
  }
}

__int128 SumOfSquares(const std::vector<Entry>& entries) {
  // Three squares (each at most 2^62) add up below 2^64, so they are summed
  // in 64 bits before each 128-bit addition.
  __int128 sum = 0;
  std::size_t i = 0;
  auto square = [&entries](std::size_t k) {
    std::int64_t w = entries[k].second;
    return static_cast<std::uint64_t>(w * w);
  };
  for (; i + 3 <= entries.size(); i += 3) sum += square(i) + square(i + 1) + square(i + 2);
  for (; i < entries.size(); ++i) sum += square(i);
  return sum;
}

// Walks both profiles in key order and, for each word that both hold, adds 1
// (kCount) or the product of the two weights. The keys are as good as
// random, so the walk does not branch on their order: each step advances one
// side or both.
template <bool kCount>
__int128 DotWalk(const std::vector<Entry>& self, const std::vector<Entry>& other) {
  __int128 dot = 0;
  const Entry* a = self.data();
  const Entry* const aEnd = a + self.size();
  const Entry* b = other.data();
  const Entry* const bEnd = b + other.size();
  while (a != aEnd && b != bEnd) {
    const std::uintptr_t ka = reinterpret_cast<std::uintptr_t>(a->first);
    const std::uintptr_t kb = reinterpret_cast<std::uintptr_t>(b->first);
    if (ka == kb) dot += kCount ? 1 : static_cast<std::int64_t>(a->second) * b->second;
    a += ka <= kb;
    b += kb <= ka;
  }
  return dot;
}

// Scalaire's score from the dot product and the square roots of the two
// sums of squares.
int Similarity(__int128 dot, double rootA, double rootB) {
  float f = static_cast<float>(static_cast<float>(dot) * 100.0);
  // The product of the roots is truncated to an integer; that is what lets
  // profiles of small norm score above 100 (three words of weight 1 with
  // themselves: 2.999... becomes 2, and the score 150).
  double roots = rootB * rootA;
  std::int64_t norm = roots < 9.2e18 ? static_cast<std::int64_t>(roots) : std::numeric_limits<std::int64_t>::max();
  if (norm != 0) f = f / static_cast<float>(norm);
  return static_cast<int>(f);
}

std::size_t WordHash(const _tagTIERDATA* word) {
  std::uint64_t h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(word)) * 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(h >> 32);
}

bool Keep(std::int32_t&) {
  return true;
}
bool Skip(std::int32_t, std::int32_t&) {
  return false;
}

}  // namespace

// CWordMap ------------------------------------------------------------------

namespace {

// The largest weight: counting stops there.
constexpr std::int32_t kMaxWeight = std::numeric_limits<std::int32_t>::max();
// A map of at least this many words takes new words into its side array.
constexpr std::size_t kSideArrayFrom = 1024;
// The side array is merged in once it holds more than a sixteenth of the
// main array's size, and never fewer than this many words: each word then
// costs a few moves, and the side array stays small beside the main one.
constexpr std::size_t kSideArrayMinimum = 64;
constexpr std::size_t kSideArrayShare = 16;
// Adding a profile word by word into the side array pays when it has at
// most this fraction of this profile's words; else one merge walk is cheaper.
constexpr std::size_t kSparseRatio = 16;
// One key of every this many of the main array goes into the block index.
constexpr std::size_t kBlock = 16;

// Removes the entries at those positions (ascending) in one pass.
void EraseAt(std::vector<Entry>& entries, const std::vector<std::size_t>& positions) {
  if (positions.empty()) return;
  std::size_t out = positions.front();
  for (std::size_t k = 0; k < positions.size(); ++k) {
    std::size_t to = k + 1 < positions.size() ? positions[k + 1] : entries.size();
    for (std::size_t i = positions[k] + 1; i < to; ++i) entries[out++] = entries[i];
  }
  entries.resize(out);
}

std::size_t SideArrayLimit(std::size_t flat) {
  return std::max(kSideArrayMinimum, flat / kSideArrayShare);
}

}  // namespace

std::vector<Entry>& CYVProfile::CWordMap::Flat() const {
  m_bIndexed = false;  // the caller may change the keys
  if (!m_pending.empty()) {
    std::vector<Entry> merged;
    merged.reserve(m_flat.size() + m_pending.size());
    std::merge(m_flat.begin(), m_flat.end(), m_pending.begin(), m_pending.end(), std::back_inserter(merged),
               [](const Entry& x, const Entry& y) { return KeyLess(x.first, y.first); });
    m_flat.swap(merged);
    m_pending.clear();
  }
  return m_flat;
}

bool CYVProfile::CWordMap::Lookup(const _tagTIERDATA* key, std::int32_t& value) const {
  for (const std::vector<Entry>* entries : {&m_flat, &m_pending}) {
    auto it = LowerBound(*entries, key);
    if (it != entries->end() && it->first == key) {
      value = it->second;
      return true;
    }
  }
  return false;
}

void CYVProfile::CWordMap::SetAt(_tagTIERDATA* key, std::int32_t value) {
  auto it = LowerBound(m_flat, key);
  if (it != m_flat.end() && it->first == key) {
    m_flat[static_cast<std::size_t>(it - m_flat.begin())].second = value;
  } else if (m_pending.empty() && m_flat.size() < kSideArrayFrom) {
    m_flat.emplace(it, key, value);
    m_bIndexed = false;
  } else {
    auto at = LowerBound(m_pending, key);
    if (at != m_pending.end() && at->first == key)
      m_pending[static_cast<std::size_t>(at - m_pending.begin())].second = value;
    else
      m_pending.emplace(at, key, value);
    FlushWhenFull();
  }
}

bool CYVProfile::CWordMap::RemoveKey(const _tagTIERDATA* key) {
  for (std::vector<Entry>* entries : {&m_flat, &m_pending}) {
    auto it = LowerBound(*entries, key);
    if (it != entries->end() && it->first == key) {
      entries->erase(it);
      m_bIndexed = false;
      return true;
    }
  }
  return false;
}

void CYVProfile::CWordMap::RemoveAll() {
  m_bIndexed = false;
  std::vector<Entry>().swap(m_flat);
  std::vector<Entry>().swap(m_pending);
}

void CYVProfile::CWordMap::FreeExtra() {
  Flat().shrink_to_fit();
  std::vector<Entry>().swap(m_pending);
}

void CYVProfile::CWordMap::AddOccurrences(std::vector<_tagTIERDATA*>& words) {
  // Counted in a small table first: a text repeats its words, and only the
  // distinct ones then need sorting into key order. A page's table is the
  // thread's, kept from one text to the next and emptied slot by slot.
  using Slot = std::pair<_tagTIERDATA*, std::uint32_t>;
  constexpr std::size_t kKeptSlots = std::size_t{1} << 16;
  thread_local std::vector<Slot> kept;
  std::vector<Slot> own;
  std::size_t size = 16;
  while (size < words.size() * 2) size *= 2;
  std::vector<Slot>& table = size <= kKeptSlots ? kept : own;
  if (table.size() < size) table.assign(size, Slot{nullptr, 0});
  size = table.size();
  std::vector<std::size_t> used;
  std::vector<Entry> counted;
  try {
    for (_tagTIERDATA* word : words) {
      if (word == nullptr) continue;
      for (std::size_t i = WordHash(word) & (size - 1);; i = (i + 1) & (size - 1)) {
        if (table[i].first == word) {
          ++table[i].second;
          break;
        }
        if (table[i].first == nullptr) {
          used.push_back(i);
          table[i] = {word, 1};
          break;
        }
      }
    }
    counted.reserve(used.size());
  } catch (...) {
    for (std::size_t i : used) table[i] = Slot{nullptr, 0};
    throw;
  }
  for (std::size_t i : used) {
    counted.emplace_back(table[i].first, static_cast<std::int32_t>(std::min<std::uint32_t>(table[i].second, kMaxWeight)));
    table[i] = Slot{nullptr, 0};
  }
  std::sort(counted.begin(), counted.end(), [](const Entry& a, const Entry& b) { return KeyLess(a.first, b.first); });
  m_bIndexed = false;
  if (IsEmpty()) {
    m_flat.swap(counted);
    return;
  }
  Merge(
      Flat(), counted,
      [](std::int32_t& w, std::int32_t n) {
        if (w < kMaxWeight) w = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{w} + n, kMaxWeight));
        return true;
      },
      Keep,
      [](std::int32_t n, std::int32_t& w) {
        w = n;
        return true;
      });
}

void CYVProfile::CWordMap::AddSparse(const std::vector<Entry>& words, bool add) {
  // The main array of a category is far larger than the caches and a search
  // in it would wait on memory at almost every step. The block index (one
  // key in kBlock, small enough to stay cached) gives each word its block
  // at once; the blocks of all the words are fetched together, so that the
  // waits overlap; then each word is placed within its block.
  if (!m_bIndexed) {
    m_index.clear();
    for (std::size_t i = 0; i < m_flat.size(); i += kBlock) m_index.push_back(m_flat[i].first);
    m_bIndexed = true;
  }
  std::vector<std::size_t> blocks(words.size());
  for (std::size_t w = 0; w < words.size(); ++w) {
    auto next = std::upper_bound(m_index.begin(), m_index.end(), words[w].first,
                                 [](const _tagTIERDATA* k, const _tagTIERDATA* e) { return KeyLess(k, e); });
    std::size_t block = next == m_index.begin() ? 0 : static_cast<std::size_t>(next - m_index.begin()) - 1;
    blocks[w] = block;
    const char* first = reinterpret_cast<const char*>(m_flat.data() + block * kBlock);
    const std::size_t bytes = std::min(kBlock, m_flat.size() - block * kBlock) * sizeof(Entry);
    for (std::size_t line = 0; line < bytes; line += 64) __builtin_prefetch(first + line);
  }

  std::vector<Entry> inserted;               // words in neither array, in key order
  std::vector<std::size_t> removed;          // positions in m_flat, ascending
  std::vector<std::size_t> removedPending;   // positions in m_pending, ascending
  for (std::size_t w = 0; w < words.size(); ++w) {
    const Entry& word = words[w];
    auto first = m_flat.begin() + static_cast<std::ptrdiff_t>(blocks[w] * kBlock);
    auto last = m_flat.begin() + static_cast<std::ptrdiff_t>(std::min(m_flat.size(), (blocks[w] + 1) * kBlock));
    auto it = std::lower_bound(first, last, word.first,
                               [](const Entry& e, const _tagTIERDATA* k) { return KeyLess(e.first, k); });
    if (it != m_flat.end() && it->first == word.first) {
      std::int32_t& weight = it->second;
      weight = add ? WrapAdd(weight, word.second) : WrapSub(weight, word.second);
      if (!add && weight == 0) removed.push_back(static_cast<std::size_t>(it - m_flat.begin()));
      continue;
    }
    auto at = LowerBound(m_pending, word.first);
    if (at != m_pending.end() && at->first == word.first) {
      auto i = static_cast<std::size_t>(at - m_pending.begin());
      std::int32_t& weight = m_pending[i].second;
      weight = add ? WrapAdd(weight, word.second) : WrapSub(weight, word.second);
      if (!add && weight == 0) removedPending.push_back(i);
      continue;
    }
    inserted.emplace_back(word.first, add ? word.second : WrapNeg(word.second));
  }
  if (!removed.empty()) m_bIndexed = false;
  EraseAt(m_flat, removed);
  EraseAt(m_pending, removedPending);
  if (!inserted.empty()) {
    // One merge of the new words into the side array, from its end.
    std::size_t old = m_pending.size();
    m_pending.resize(old + inserted.size());
    std::size_t i = old, j = inserted.size(), out = m_pending.size();
    while (j > 0) {
      if (i > 0 && KeyLess(inserted[j - 1].first, m_pending[i - 1].first))
        m_pending[--out] = m_pending[--i];
      else
        m_pending[--out] = inserted[--j];
    }
  }
  FlushWhenFull();
}

void CYVProfile::CWordMap::FlushWhenFull() {
  if (m_pending.size() > SideArrayLimit(m_flat.size())) Flat();
}

// CYVProfile ------------------------------------------------------------------

template <class Both, class OnlyThis, class OnlyOther>
void CYVProfile::MergeWith(CYVProfile* other, Both both, OnlyThis onlyThis, OnlyOther onlyOther) {
  if (other == nullptr) return;
  CPairLock lock(m_hMutex, other->m_hMutex);
  if (other == this) {  // the walk reads other while it rewrites this: give it a copy
    const std::vector<Entry> same = m_map.Flat();
    Merge(m_map.Flat(), same, both, onlyThis, onlyOther);
  } else {
    Merge(m_map.Flat(), other->m_map.Flat(), both, onlyThis, onlyOther);
  }
}

void CYVProfile::Mul(CYVProfile* other) {
  MergeWith(
      other,
      [](std::int32_t& w, std::int32_t o) {
        w = WrapMul(w, o);
        return true;
      },
      [](std::int32_t& w) {
        w = 0;
        return true;
      },
      Skip);
}

void CYVProfile::Mul(int n) {
  std::lock_guard lock(m_hMutex);
  for (Entry& e : m_map.Flat()) e.second = WrapMul(e.second, n);
}

void CYVProfile::Div(int n) {
  if (n == 0) return;
  std::lock_guard lock(m_hMutex);
  for (Entry& e : m_map.Flat()) e.second = WrapDiv(e.second, n);
}

void CYVProfile::Div(CYVProfile* other) {
  MergeWith(
      other,
      [](std::int32_t& w, std::int32_t o) {
        if (o == 0) return false;
        w = WrapDiv(w, o);
        return true;
      },
      Keep, Skip);
}

void CYVProfile::InvDiv(int n) {
  std::lock_guard lock(m_hMutex);
  for (Entry& e : m_map.Flat()) {
    if (e.second <= 0) continue;
    // In 64 bits, so that n*10 cannot overflow. A quotient of 0 (a weight
    // above n*10), or below 0 for a negative n, gives 0: the logarithm is
    // never taken of it.
    std::int64_t q = static_cast<std::int64_t>(n) * 10 / e.second;
    e.second = q > 0 ? static_cast<std::int32_t>(std::log(static_cast<double>(q))) : 0;
  }
}

void CYVProfile::Add(int n) {
  std::lock_guard lock(m_hMutex);
  for (Entry& e : m_map.Flat()) e.second = WrapAdd(e.second, n);
}

bool CYVProfile::MergeSparse(CYVProfile* other, bool add) {
  if (other == nullptr || other == this) return false;
  CPairLock lock(m_hMutex, other->m_hMutex);
  const std::vector<Entry>& words = other->m_map.Flat();
  if (m_map.m_flat.size() < kSideArrayFrom || words.size() * kSparseRatio > m_map.m_flat.size()) return false;
  m_map.AddSparse(words, add);
  return true;
}

void CYVProfile::Add(CYVProfile* other) {
  // A few words into a large profile (a document's into a category's): each
  // is found by search instead of walking every word of this profile.
  if (MergeSparse(other, true)) return;
  MergeWith(
      other,
      [](std::int32_t& w, std::int32_t o) {
        w = WrapAdd(w, o);
        return true;
      },
      Keep,
      [](std::int32_t o, std::int32_t& w) {
        w = o;
        return true;
      });
}

void CYVProfile::Sub(CYVProfile* other) {
  if (MergeSparse(other, false)) return;
  MergeWith(
      other,
      [](std::int32_t& w, std::int32_t o) {
        w = WrapSub(w, o);
        return w != 0;
      },
      Keep,
      [](std::int32_t o, std::int32_t& w) {
        w = WrapNeg(o);
        return true;
      });
}

void CYVProfile::AddAll(std::vector<std::vector<Entry>> parts) {
  // Merged two by two, as in a merge sort: each word is moved about log2 of
  // the number of parts times, where adding the parts one after the other
  // would move the growing sum once per part. Weights wrap around as Add's
  // do, and a word is kept whatever its sum, as Add keeps it.
  auto add = [](std::int32_t& w, std::int32_t o) {
    w = WrapAdd(w, o);
    return true;
  };
  auto insert = [](std::int32_t o, std::int32_t& w) {
    w = o;
    return true;
  };
  std::lock_guard lock(m_hMutex);
  parts.push_back(std::move(m_map.Flat()));
  while (parts.size() > 1) {
    std::vector<std::vector<Entry>> next;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
      Merge(parts[i], parts[i + 1], add, Keep, insert);
      next.push_back(std::move(parts[i]));
    }
    if (parts.size() % 2 != 0) next.push_back(std::move(parts.back()));
    parts.swap(next);
  }
  m_map.RemoveAll();
  m_map.m_flat = std::move(parts.front());
}

std::vector<CYVProfile::Entry> CYVProfile::Entries() {
  std::lock_guard lock(m_hMutex);
  return m_map.Flat();
}

void CYVProfile::Copy(CYVProfile* other) {
  if (other == nullptr) return;
  CPairLock lock(m_hMutex, other->m_hMutex);
  const std::vector<Entry>& from = other->m_map.Flat();
  std::vector<Entry> out;
  out.reserve(
      static_cast<std::size_t>(std::count_if(from.begin(), from.end(), [](const Entry& e) { return e.second >= 1; })));
  for (const Entry& e : from)
    if (e.second >= 1) out.push_back(e);
  m_map.Flat().swap(out);
}

void CYVProfile::Normalize() {
  std::lock_guard lock(m_hMutex);
  std::int32_t sum = Norme();
  if (sum == 0) return;
  for (Entry& e : m_map.Flat()) e.second = WrapDiv(WrapMul(e.second, 1000), sum);
}

int CYVProfile::Norme() {
  std::lock_guard lock(m_hMutex);
  std::int32_t sum = 0;
  for (const Entry& e : m_map.Flat()) sum = WrapAdd(sum, e.second);
  return sum;
}

int CYVProfile::Scalaire(CYVProfile* other, bool bCount) {
  if (other == nullptr) return 0;
  CPairLock lock(m_hMutex, other->m_hMutex);
  const std::vector<Entry>& a = m_map.Flat();
  const std::vector<Entry>& b = other->m_map.Flat();

  if (bCount) return static_cast<int>(DotWalk<true>(a, b));

  // The sums of squares and the dot product are exact in 128 bits for any
  // 32-bit weights (a square is below 2^62): 32-bit sums overflow once a
  // word is counted more than 46340 times, and weights from peers can be
  // near 2^31.
  __int128 sumA = SumOfSquares(a), sumB = SumOfSquares(b);
  return Similarity(DotWalk<false>(a, b), std::sqrt(static_cast<double>(sumA)), std::sqrt(static_cast<double>(sumB)));
}

CYVProfile::CScoringTable::CScoringTable(const std::vector<CYVProfile*>& profiles) {
  struct Word {
    const _tagTIERDATA* word;
    Posting posting;
  };
  std::vector<Word> words;
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    m_null.push_back(profiles[i] == nullptr);
    if (profiles[i] == nullptr) {
      m_roots.push_back(0.0);
      continue;
    }
    std::lock_guard lock(profiles[i]->m_hMutex);
    const std::vector<Entry>& entries = profiles[i]->m_map.Flat();
    m_roots.push_back(std::sqrt(static_cast<double>(SumOfSquares(entries))));
    for (const Entry& e : entries) words.push_back({e.first, {static_cast<std::uint32_t>(i), e.second}});
  }
  std::stable_sort(words.begin(), words.end(), [](const Word& x, const Word& y) { return KeyLess(x.word, y.word); });
  std::size_t size = 16;
  while (size < words.size() * 2) size *= 2;
  m_slots.resize(size);
  m_postings.reserve(words.size());
  for (std::size_t i = 0; i < words.size();) {
    Slot slot{words[i].word, static_cast<std::uint32_t>(m_postings.size()), 0};
    for (; i < words.size() && words[i].word == slot.word; ++i) {
      m_postings.push_back(words[i].posting);
      ++slot.count;
    }
    std::size_t at = WordHash(slot.word) & (size - 1);
    while (m_slots[at].word != nullptr) at = (at + 1) & (size - 1);
    m_slots[at] = slot;
  }
}

const CYVProfile::CScoringTable::Slot* CYVProfile::CScoringTable::Find(const _tagTIERDATA* word) const {
  for (std::size_t at = WordHash(word) & (m_slots.size() - 1);; at = (at + 1) & (m_slots.size() - 1)) {
    const Slot& slot = m_slots[at];
    if (slot.word == word) return &slot;
    if (slot.word == nullptr) return nullptr;
  }
}

void CYVProfile::CScoringTable::ScalaireOfAll(CYVProfile& one, std::vector<int>& scores) const {
  // The dot product with each profile: the products of the words both
  // hold, summed exactly as DotWalk sums them.
  std::vector<__int128> dots(m_roots.size(), 0);
  double root;
  {
    std::lock_guard lock(one.m_hMutex);
    const std::vector<Entry>& entries = one.m_map.Flat();
    root = std::sqrt(static_cast<double>(SumOfSquares(entries)));
    for (const Entry& e : entries) {
      const Slot* slot = Find(e.first);
      if (slot == nullptr) continue;
      for (std::uint32_t k = slot->first; k < slot->first + slot->count; ++k)
        dots[m_postings[k].profile] += static_cast<std::int64_t>(e.second) * m_postings[k].weight;
    }
  }
  scores.resize(m_roots.size());
  for (std::size_t i = 0; i < m_roots.size(); ++i) scores[i] = m_null[i] ? 0 : Similarity(dots[i], root, m_roots[i]);
}

std::vector<CYVProfile::Entry> CYVProfile::SelectMax(std::size_t n) const {
  std::vector<Entry> kept;
  if (n == 0) return kept;
  kept.reserve(n);
  // kept stays sorted by weight, heaviest first; a word goes before the first
  // kept word that it strictly outweighs, so equal weights keep key order.
  for (const Entry& e : m_map.Flat()) {
    if (kept.size() == n) {
      if (e.second <= kept.back().second) continue;
      kept.pop_back();
    }
    auto at = std::upper_bound(kept.begin(), kept.end(), e.second,
                               [](std::int32_t w, const Entry& k) { return w > k.second; });
    kept.insert(at, e);
  }
  return kept;
}

void CYVProfile::GetnMax(int& n, _tagTIERDATA** out) {
  std::lock_guard lock(m_hMutex);
  if (static_cast<unsigned>(n) > m_map.Flat().size()) n = m_map.GetCount();
  if (n == 0 || out == nullptr) return;
  std::vector<Entry> best;
  try {
    best = SelectMax(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    return;
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) out[i] = i < best.size() ? best[i].first : nullptr;
  n = static_cast<int>(best.size());
}

int CYVProfile::GetCoord(_tagTIERDATA* node) {
  std::lock_guard lock(m_hMutex);
  std::int32_t weight = 0;
  m_map.Lookup(node, weight);
  return weight;
}

void CYVProfile::Cut(int n) {
  std::lock_guard lock(m_hMutex);
  std::size_t take = std::min<std::size_t>(static_cast<unsigned>(n), m_map.Flat().size());
  std::vector<Entry> best = SelectMax(take);
  best.erase(std::remove_if(best.begin(), best.end(), [](const Entry& e) { return e.second < 1; }), best.end());
  std::sort(best.begin(), best.end(), [](const Entry& x, const Entry& y) { return KeyLess(x.first, y.first); });
  m_map.Flat().assign(best.begin(), best.end());
  m_map.Flat().shrink_to_fit();
}

void CYVProfile::SetOne() {
  std::lock_guard lock(m_hMutex);
  for (Entry& e : m_map.Flat()) e.second = 1;
}

void CYVProfile::ClearProfile() {
  std::lock_guard lock(m_hMutex);
  m_map.RemoveAll();
}

int CYVProfile::Max() {
  std::lock_guard lock(m_hMutex);
  std::int32_t best = 0;
  for (const Entry& e : m_map.Flat()) best = std::max(best, e.second);
  return best;
}

void CYVProfile::BuildProfileString(std::string& out, CYVTrie* trie) {
  if (trie == nullptr) return;
  std::lock_guard lock(m_hMutex);
  std::string word;
  for (const Entry& e : m_map.Flat()) {
    trie->GetAt(e.first, word);
    out += word;
    out += ' ';
  }
}

void CYVProfile::OutputDebug() {
  // Under the lock although this is only debug output: a profile changed on
  // another thread may move its array, and an unlocked walk would then read
  // freed memory.
  std::lock_guard lock(m_hMutex);
  for (const Entry& e : m_map.Flat()) std::fprintf(stderr, "%d-%d\n", e.first->ident, e.second);
}

void CYVProfile::Save(CYVTextWriter& file, CYVTrie* /*trie*/) {
  // One text for the whole element, written straight into place with its
  // CR LF line ends: a base holds millions of values, its save takes them
  // under the base lock, and the numbers are plain integers, the same in
  // every locale.
  constexpr std::string_view kOpen = "<profile>\r\n", kValue = "<value id=\"", kWeight = "\" f=\"",
                             kEnd = "\"/>\r\n", kClose = "</profile>\r\n";
  constexpr std::size_t kDigits = 11;  // a 32-bit number with its sign
  auto put = [](char* at, std::string_view text) { return std::copy(text.begin(), text.end(), at); };
  std::string text;
  char* at;
  {
    std::lock_guard lock(m_hMutex);
    const auto& flat = m_map.Flat();
    text.resize(kOpen.size() + flat.size() * (kValue.size() + kWeight.size() + kEnd.size() + 2 * kDigits) +
                kClose.size());
    at = put(text.data(), kOpen);
    for (const Entry& e : flat) {
      at = put(at, kValue);
      at = std::to_chars(at, at + kDigits, e.first->ident).ptr;
      at = put(at, kWeight);
      at = std::to_chars(at, at + kDigits, e.second).ptr;
      at = put(at, kEnd);
    }
  }
  at = put(at, kClose);
  text.resize(static_cast<std::size_t>(at - text.data()));
  file.WriteWritten(std::move(text));
}

void CYVProfile::LoadXML(const CYVXmlElement& element, _tagTIERDATA* const* index, std::int32_t indexSize) {
  // Each value with its place in the file, so that the first value of a
  // word can win once they are sorted.
  struct Read {
    _tagTIERDATA* word;
    std::int32_t weight;
    std::uint32_t place;
  };
  std::vector<Read> read;
  element.ForEachChild([&](const CYVXmlElement& child) {
    if (!child.IsNamed("value")) return;
    int id = child.GetAttributeInt("id");
    if (index == nullptr || id < 0 || id >= indexSize || index[id] == nullptr) return;
    read.push_back({index[id], child.GetAttributeInt("f"), static_cast<std::uint32_t>(read.size())});
  });
  if (m_map.IsEmpty()) {
    // Sorted once, keeping the first value of each word: inserting the
    // values one by one into the sorted array would move it each time.
    std::sort(read.begin(), read.end(), [](const Read& a, const Read& b) {
      return a.word != b.word ? KeyLess(a.word, b.word) : a.place < b.place;
    });
    std::vector<Entry> entries;
    entries.reserve(read.size());
    for (const Read& r : read)
      if (entries.empty() || entries.back().first != r.word) entries.emplace_back(r.word, r.weight);
    m_map.Flat().swap(entries);
    return;
  }
  for (const Read& r : read) {
    std::int32_t existing;
    if (!m_map.Lookup(r.word, existing)) m_map.SetAt(r.word, r.weight);
  }
}
