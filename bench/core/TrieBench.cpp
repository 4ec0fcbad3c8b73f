/// @brief Adding and finding 100,000 distinct French-like words in the
/// vocabulary trie, beside std::unordered_map (no target: the structure is
/// fixed, the numbers show what it costs).
#include "bench/core/BenchSupport.h"
#include "core/CYVTrie.h"

#include <unordered_map>

namespace {

// Runs the same word list through a CYVTrie and a std::unordered_map, first to insert it and then
// to look it up. Words() builds the list once, and main calls it early so that no benchmark has
// to. One iteration covers the whole list, so a time of 1 ms means 10 ns per word, while the
// items-processed figure counts single words.
constexpr std::size_t kWords = 100000;

const std::vector<std::string>& Words() {
  static const std::vector<std::string> words = yvbench::FrenchLikeWords(kWords);
  return words;
}

void BM_TrieAddWord(benchmark::State& state) {
  const auto& words = Words();
  for (auto _ : state) {
    // A new trie for each iteration, so that AddWord always starts from an empty one instead of
    // meeting words already added.
    CYVTrie trie;
    for (const std::string& w : words) benchmark::DoNotOptimize(trie.AddWord(w.c_str()));
    // Destroy runs with the clock stopped, which keeps it out of the insertion time. The trie's
    // destructor comes after ResumeTiming and is still timed.
    state.PauseTiming();
    trie.Destroy();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kWords));
}
BENCHMARK(BM_TrieAddWord)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(yvbench::kRepetitions)
    ->ReportAggregatesOnly(true);

void BM_MapAdd(benchmark::State& state) {
  const auto& words = Words();
  for (auto _ : state) {
    std::unordered_map<std::string, int> map;
    int next = 0;
    for (const std::string& w : words) benchmark::DoNotOptimize(map.emplace(w, next++));
    state.PauseTiming();
    // Frees the entries while the clock is stopped, leaving an empty map for the timed destructor.
    map = {};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kWords));
}
BENCHMARK(BM_MapAdd)->Unit(benchmark::kMillisecond)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

void BM_TrieFindWord(benchmark::State& state) {
  const auto& words = Words();
  CYVTrie trie;
  // Filled before the loop, so only lookups are timed, and they look for words that were all
  // added.
  for (const std::string& w : words) trie.AddWord(w.c_str());
  for (auto _ : state)
    for (const std::string& w : words) benchmark::DoNotOptimize(trie.FindWord(w.c_str()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kWords));
}
BENCHMARK(BM_TrieFindWord)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(yvbench::kRepetitions)
    ->ReportAggregatesOnly(true);

void BM_MapFind(benchmark::State& state) {
  const auto& words = Words();
  std::unordered_map<std::string, int> map;
  int next = 0;
  for (const std::string& w : words) map.emplace(w, next++);
  for (auto _ : state)
    for (const std::string& w : words) benchmark::DoNotOptimize(map.find(w));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kWords));
}
BENCHMARK(BM_MapFind)->Unit(benchmark::kMillisecond)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  Words();
  return yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter& r) {
    double add = r.Time("BM_TrieAddWord"), mapAdd = r.Time("BM_MapAdd");
    double find = r.Time("BM_TrieFindWord"), mapFind = r.Time("BM_MapFind");
    // A zero would make the ratios below meaningless, so nothing is printed unless all four times
    // are there.
    if (add == 0 || mapAdd == 0 || find == 0 || mapFind == 0) return;
    std::printf("100000 words: AddWord %.1f ms (unordered_map %.1f ms), FindWord %.1f ms (unordered_map %.1f ms)\n",
                add, mapAdd, find, mapFind);
    std::printf("trie / unordered_map: AddWord ratio %.2f, FindWord ratio %.2f (no target)\n", add / mapAdd,
                find / mapFind);
  });
}
