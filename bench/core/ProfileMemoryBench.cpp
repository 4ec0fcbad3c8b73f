/// @brief Memory of profile entries: 10,000 profiles of 100 words each,
/// counted by a global counting allocator, against a std::map per profile.
#include "bench/core/BenchSupport.h"
#include "bench/core/CountingAllocator.h"
#include "core/CYVProfile.h"

#include <map>
#include <memory>

namespace {

// Draws one flat list of trie nodes and weights, then stores it in CYVProfile objects and in
// std::map objects, reading the live byte count before and after the fill. Both benchmarks take
// their input from Shared(), so their figures cover the same entries. The containers themselves
// exist before the first reading, which leaves what the entries make them allocate. The results
// travel as counters to main, which holds the worse profile figure against the target.
constexpr std::size_t kProfiles = 10000;
constexpr std::size_t kWordsPerProfile = 100;
constexpr std::size_t kVocabulary = 50000;
constexpr double kTargetBytesPerEntry = 24.0;

struct Data {
  CYVTrie trie;
  // kWordsPerProfile distinct words for each profile, in the order a text
  // would bring them, and their weights.
  std::vector<_tagTIERDATA*> words;
  // Parallel to words: entry i belongs to profile i / kWordsPerProfile, so profile 3 owns entries
  // 300 to 399.
  std::vector<std::int32_t> weights;

  Data() {
    std::vector<_tagTIERDATA*> nodes;
    for (const std::string& w : yvbench::FrenchLikeWords(kVocabulary)) nodes.push_back(trie.AddWord(w.c_str()));
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::size_t> pick(0, nodes.size() - 1);
    std::uniform_int_distribution<int> weight(1, 30);
    std::vector<char> taken(nodes.size(), 0);
    std::vector<std::size_t> chosen;
    for (std::size_t p = 0; p < kProfiles; ++p) {
      chosen.clear();
      while (chosen.size() < kWordsPerProfile) {
        std::size_t k = pick(rng);
        // A node already drawn for this profile is skipped, so the loop can end only if the
        // vocabulary yields at least kWordsPerProfile nodes.
        if (taken[k]) continue;
        taken[k] = 1;
        chosen.push_back(k);
        words.push_back(nodes[k]);
        weights.push_back(weight(rng));
      }
      // Clears just the marks this profile set, not the whole vocabulary's, so that the next
      // profile may draw the same words.
      for (std::size_t k : chosen) taken[k] = 0;
    }
  }
};

Data& Shared() {
  static Data data;
  return data;
}

// 24,000,000 bytes over 10,000 * 100 entries give 24.0.
double PerEntry(std::int64_t bytes) {
  return static_cast<double>(bytes) / (kProfiles * kWordsPerProfile);
}

// Profiles built word by word, as a document's text builds its profile.
void BM_ProfileEntriesWordByWord(benchmark::State& state) {
  Data& d = Shared();
  for (auto _ : state) {
    std::unique_ptr<CYVProfile[]> profiles(new CYVProfile[kProfiles]);  // not counted below
    std::int64_t before = yvbench::LiveBytes();
    for (std::size_t p = 0; p < kProfiles; ++p)
      for (std::size_t i = p * kWordsPerProfile; i < (p + 1) * kWordsPerProfile; ++i)
        profiles[p].m_map.SetAt(d.words[i], d.weights[i]);
    state.counters["bytes_per_entry"] = PerEntry(yvbench::LiveBytes() - before);

    // The same profiles copied, as categories and queries take theirs.
    std::unique_ptr<CYVProfile[]> copies(new CYVProfile[kProfiles]);
    // A new baseline, read once the array of copies exists: the built profiles are still alive and
    // stand in both readings, so they cancel out.
    before = yvbench::LiveBytes();
    for (std::size_t p = 0; p < kProfiles; ++p) copies[p].Copy(&profiles[p]);
    state.counters["copied_bytes_per_entry"] = PerEntry(yvbench::LiveBytes() - before);
  }
}
BENCHMARK(BM_ProfileEntriesWordByWord)->Iterations(1)->Unit(benchmark::kMillisecond);

// Reference: one std::map per profile.
void BM_ReferenceMapEntries(benchmark::State& state) {
  Data& d = Shared();
  for (auto _ : state) {
    std::vector<std::map<_tagTIERDATA*, std::int32_t>> maps(kProfiles);
    std::int64_t before = yvbench::LiveBytes();
    for (std::size_t p = 0; p < kProfiles; ++p)
      for (std::size_t i = p * kWordsPerProfile; i < (p + 1) * kWordsPerProfile; ++i)
        maps[p].emplace(d.words[i], d.weights[i]);
    state.counters["bytes_per_entry"] = PerEntry(yvbench::LiveBytes() - before);
  }
}
BENCHMARK(BM_ReferenceMapEntries)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Shared();
  return yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter& r) {
    double built = r.Counter("BM_ProfileEntriesWordByWord/bytes_per_entry");
    double copied = r.Counter("BM_ProfileEntriesWordByWord/copied_bytes_per_entry");
    double map = r.Counter("BM_ReferenceMapEntries/bytes_per_entry");
    if (built == 0) return;
    std::printf(
        "bytes per (word, weight) entry, %zu profiles of %zu words: built word by word %.2f, "
        "copied %.2f, std::map %.2f\n",
        kProfiles, kWordsPerProfile, built, copied, map);
    // The worse of the two figures decides: 18 bytes built and 30 copied give 30 / 24 = 1.25, over
    // the limit of 1.0.
    yvbench::PrintRatio("entry bytes / 24-byte target", std::max(built, copied) / kTargetBytesPerEntry, 1.0);
  });
}
