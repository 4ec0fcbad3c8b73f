// Filing a fixed set of real-size pages read from disk gives the results
// the committed base (tests/data/core/filing/one-batch.yvs) holds: in one
// batch the saved text byte for byte (vocabulary, identifiers, profiles,
// filing, colours); in six batches at once the same words, profiles and
// filing.
//
// A profile's words are ordered by the addresses of their vocabulary nodes,
// and that order breaks the ties of a category profile's cut and decides
// the order of the saved values. This test gives its process a new and
// delete that take every block of a node's size from an arena, one after
// the other and never reused, so that address order is the order in which
// the nodes were made, the same in every run and with every allocator
// beside it. With six batches that order follows the interleaving of the
// workers, so there the ties of the cut and what follows from them (the
// scores, the colours) are not compared, and nor are identifiers.
//
// YV_FILING_FIXTURE_OUT=<file> writes the one-batch base there instead of
// comparing: the fixture is written by a code whose results are the
// reference, never to make a changed result pass.
#include "core/CYVBaseFile.h"
#include "core/CYVStringWriter.h"
#include "tests/core/AcquisitionSupport.h"
#include "tests/core/GeneratedPages.h"
#include "tests/core/TempFiles.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <set>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr std::size_t kNodeSize = sizeof(_tagTIERDATA);
constexpr std::size_t kArenaBytes = std::size_t{256} << 20;

struct Arena {
  char* begin = nullptr;
  std::atomic<std::size_t> used{0};
  std::atomic<bool> exhausted{false};
  Arena() {
    void* p = mmap(nullptr, kArenaBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) std::abort();
    begin = static_cast<char*>(p);
#if defined(__SANITIZE_ADDRESS__)
    // Blocks in the arena may hold the only pointer to a heap block.
    __lsan_register_root_region(begin, kArenaBytes);
#endif
  }
  bool Holds(const void* p) const {
    auto* c = static_cast<const char*>(p);
    return c >= begin && c < begin + kArenaBytes;
  }
  void* Take() {
    std::size_t at = used.fetch_add(kNodeSize);
    if (at + kNodeSize > kArenaBytes) {
      exhausted = true;
      return nullptr;
    }
    return begin + at;
  }
};

Arena& TheArena() {
  static Arena arena;
  return arena;
}

void* Allocate(std::size_t size) noexcept {
  if (size == kNodeSize)
    if (void* p = TheArena().Take()) return p;
  return std::malloc(size == 0 ? 1 : size);
}

void Free(void* p) noexcept {
  if (p != nullptr && !TheArena().Holds(p)) std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  Free(p);
}
void operator delete[](void* p) noexcept {
  Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Free(p);
}

namespace yvtest {
namespace {

constexpr std::size_t kPages = 24;
constexpr int kBatches = 6;
const char* const kPlaceholder = "@PAGES@";

std::string FixturePath() {
  return DataFile("filing/one-batch.yvs");
}

/// The pages on disk, and a base of one category per theme under its root.
class Filing : public ::testing::Test {
 protected:
  Filing() {
    CYVItem::SetDateSource([] { return std::string("06/15/24"); });
    CYVItem::SetRandomSource([] { return 16384; });
    for (std::size_t i = 0; i < kPages; ++i) WriteFile(Page(i), s_pages.Pages()[i]);
  }
  ~Filing() override {
    CYVItem::SetRandomSource(nullptr);
    CYVItem::SetDateSource(nullptr);
  }

  std::string Page(std::size_t i) const { return m_dir / ("p" + std::to_string(i) + ".html"); }

  static void MakeCategories(CYVWorkSpace& base) {
    auto* root = new CYVCenterOfInterest(&base);
    root->m_strName = "Racine";
    // A category keeps its colour when added; the fixture's root is black.
    root->m_color = {0, 0, 0};
    base.m_pRoot = root;
    base.AddItem(root);
    for (std::size_t t = 0; t < GeneratedPages::kThemes; ++t) {
      auto* category = new CYVCenterOfInterest(&base);
      category->m_strName = "Th\xE8me " + std::to_string(t);
      for (std::size_t w = 0; w < 12; ++w) {
        std::string word = s_pages.ThemeWords(t)[w];
        category->m_pProfile->m_map.SetAt(base.m_trie.AddWord(word), 10);
      }
      base.AddItem(category);
      root->SonAttach(category, true);
    }
  }

  /// Files the pages in batches batches started at once (page i in batch i
  /// % batches), each also given the first page of the next batch: those
  /// are found known by whichever batch comes second.
  void File(CYVWorkSpace& base, int batches) {
    MakeCategories(base);
    std::vector<std::vector<CYVDocument*>> lists(static_cast<std::size_t>(batches));
    auto add = [&](std::size_t batch, std::size_t page) {
      auto* document = new CYVDocument(&base);
      document->SetURL(Page(page).c_str());
      lists[batch].push_back(document);
    };
    for (std::size_t i = 0; i < kPages; ++i) add(i % static_cast<std::size_t>(batches), i);
    for (std::size_t b = 0; b < lists.size(); ++b) add(b, (b + 1) % static_cast<std::size_t>(batches));
    for (auto& list : lists) CAddDocuments::GoAddDocuments(&list, "fixture", &base, nullptr, nullptr);
    ASSERT_TRUE(WaitForWorkers(base));
    ASSERT_EQ(base.m_arDocuments.size(), kPages);
    ASSERT_FALSE(TheArena().exhausted.load()) << "the node arena is too small for the test";
    ASSERT_TRUE(TheArena().Holds(base.m_trie.m_pRoot)) << "the vocabulary's nodes do not come from the arena";
  }

  /// The saved text with the pages' folder written as a placeholder.
  std::string SavedText(CYVWorkSpace& base) {
    CYVStringWriter out;
    base.SaveXML(out, false);
    std::string text = out.GetText();
    const std::string& folder = m_dir.Path();
    for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
      text.replace(at, folder.size(), kPlaceholder);
    return text;
  }

  static GeneratedPages s_pages;
  TempDir m_dir;
};

GeneratedPages Filing::s_pages{kPages, 2024};

using Canonical = std::map<std::string, std::string>;

std::string Spelled(CYVWorkSpace& base, CYVProfile* profile) {
  std::map<std::string, int> words = ReadProfile(base.m_trie, profile);
  std::string out;
  for (const auto& [word, weight] : words) out += word + "=" + std::to_string(weight) + " ";
  return out;
}

// A category's own profile, without the choice among the words tied at its
// lowest weight: which of them the cut kept follows the nodes' order.
std::string SpelledAboveTies(CYVWorkSpace& base, CYVProfile* profile) {
  std::map<std::string, int> words = ReadProfile(base.m_trie, profile);
  int lowest = 0;
  for (const auto& entry : words) lowest = lowest == 0 ? entry.second : std::min(lowest, entry.second);
  std::string out;
  int tied = 0;
  for (const auto& [word, weight] : words) {
    if (weight == lowest)
      ++tied;
    else
      out += word + "=" + std::to_string(weight) + " ";
  }
  return out + "and " + std::to_string(tied) + " at " + std::to_string(lowest);
}

std::string Names(const std::vector<CYVItem*>& items, const std::string& folder) {
  std::vector<std::string> names;
  for (const CYVItem* item : items) {
    auto* document = dynamic_cast<const CYVDocument*>(item);
    std::string name = document != nullptr ? document->m_strURL : item->m_strName;
    if (name.compare(0, folder.size(), folder) == 0) name.replace(0, folder.size(), kPlaceholder);
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += n + "; ";
  return out;
}

/// What filing decides, free of identifiers and of the order of work.
Canonical CanonicalOf(CYVWorkSpace& base, const std::string& folder) {
  Canonical c;
  std::vector<_tagTIERDATA*> nodes;
  base.m_trie.GetAllNodesBelow(&nodes);
  c["vocabulary"] = std::to_string(base.m_trie.GetCount()) + " words, " + std::to_string(nodes.size()) + " listed";
  for (_tagTIERDATA* node : nodes) {
    std::string word;
    base.m_trie.GetAt(node, word);
    c["word " + word] = "";
  }
  for (CYVDocument* d : base.m_arDocuments) {
    std::string url = d->m_strURL;
    url.replace(0, folder.size(), kPlaceholder);
    std::string links;
    for (std::string link : d->m_lstLinks) {
      if (link.compare(0, folder.size(), folder) == 0) link.replace(0, folder.size(), kPlaceholder);
      links += link + " ";
    }
    c["document " + url] = d->m_strName + " | " + d->m_strComment + " | " + d->m_strFrom + " | " +
                           std::to_string(d->m_nDocType) + " | " + std::to_string(d->m_nLength) + " | " + links +
                           "| under " + Names(d->m_lstParents, folder) + "| " + Spelled(base, d->m_pProfile);
  }
  for (CYVCenterOfInterest* category : base.m_arCategories) {
    std::string history;
    for (const auto& h : category->m_lstHistory) history += h.strDay + h.strMonth + h.strYear + ":" + std::to_string(h.nCount) + " ";
    c["category " + category->m_strName] = "under " + Names(category->m_lstParents, folder) + "| sons " +
                                           Names(category->m_lstSons, folder) + "| history " + history + "| below " +
                                           Spelled(base, category->m_pSonsProfile) + "| own " +
                                           SpelledAboveTies(base, category->m_pProfile);
  }
  return c;
}

// Gtest would print both texts whole; the first lines that differ say more.
void ExpectSameText(const std::string& expected, const std::string& actual) {
  if (expected == actual) return;
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  std::size_t line = expected.rfind('\n', at);
  line = line == std::string::npos ? 0 : line + 1;
  ADD_FAILURE() << "the texts differ from byte " << at << " (of " << expected.size() << " and " << actual.size()
                << "):\nexpected: " << expected.substr(line, 300) << "\nactual:   " << actual.substr(line, 300);
}

void ExpectSameCanonical(const Canonical& expected, const Canonical& actual) {
  int shown = 0;
  for (const auto& [key, value] : expected) {
    auto it = actual.find(key);
    if (it == actual.end())
      ADD_FAILURE() << "missing: " << key;
    else if (it->second != value)
      ADD_FAILURE() << key << "\nexpected: " << value.substr(0, 400) << "\nactual:   " << it->second.substr(0, 400);
    else
      continue;
    if (++shown == 5) return;
  }
  for (const auto& [key, value] : actual)
    if (expected.count(key) == 0 && ++shown <= 5) ADD_FAILURE() << "extra: " << key;
}

TEST_F(Filing, OneBatchSavesTheCommittedBaseByteForByte) {
  CYVWorkSpace base;
  File(base, 1);
  std::string text = SavedText(base);
  if (const char* out = std::getenv("YV_FILING_FIXTURE_OUT")) {
    ASSERT_TRUE(CYVBaseFile::WriteAtomically(out, text, true));
    GTEST_SKIP() << "fixture written to " << out;
  }
  std::string bytes = ReadFile(FixturePath()), fixture;
  ASSERT_TRUE(CYVBaseFile::Inflate(bytes, fixture)) << FixturePath();
  ExpectSameText(fixture, text);
}

TEST_F(Filing, SixBatchesAtOnceFileAsOneBatchDoes) {
  CYVWorkSpace one;
  File(one, 1);
  CYVWorkSpace six;
  File(six, kBatches);
  ExpectSameCanonical(CanonicalOf(one, m_dir.Path()), CanonicalOf(six, m_dir.Path()));
}

}  // namespace
}  // namespace yvtest
