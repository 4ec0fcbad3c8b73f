/// @brief What the model's benchmarks share: French-like test words, and a
/// main that runs the benchmarks and then prints their ratios.
#pragma once

#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVProfile.h"
#include "core/CYVContact.h"
#include "core/CYVQuery.h"
#include "core/CYVWorkSpace.h"
#include "tests/core/PeerSlot.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace yvbench {

/// count distinct lower-case words of 4 to 20 bytes built from French
/// syllables (ISO 8859-1 accents included), always the same for a seed.
inline std::vector<std::string> FrenchLikeWords(std::size_t count, std::uint32_t seed = 2002) {
  static const char* const syllables[] = {"ba",
                                          "be",
                                          "bi",
                                          "bo",
                                          "ca",
                                          "ce",
                                          "ch\xE9",
                                          "co",
                                          "da",
                                          "de",
                                          "d\xE9",
                                          "di",
                                          "do",
                                          "du",
                                          "en",
                                          "er",
                                          "eau",
                                          "eur",
                                          "fa",
                                          "fi",
                                          "fo",
                                          "ga",
                                          "gn",
                                          "gu",
                                          "i\xE8",
                                          "in",
                                          "ja",
                                          "la",
                                          "le",
                                          "li",
                                          "lo",
                                          "ma",
                                          "me",
                                          "m\xEA",
                                          "mi",
                                          "mo",
                                          "na",
                                          "ne",
                                          "ni",
                                          "no",
                                          "ou",
                                          "pa",
                                          "pe",
                                          "pi",
                                          "po",
                                          "pr",
                                          "qu",
                                          "ra",
                                          "re",
                                          "r\xE9",
                                          "ri",
                                          "ro",
                                          "sa",
                                          "se",
                                          "si",
                                          "so",
                                          "ta",
                                          "te",
                                          "ti",
                                          "tion",
                                          "to",
                                          "tr",
                                          "va",
                                          "ve",
                                          "vi",
                                          "vo",
                                          "\xE0",
                                          "\xE7"
                                          "a",
                                          "ment",
                                          "ais",
                                          "ait",
                                          "ons",
                                          "ez",
                                          "ent",
                                          "ique",
                                          "it\xE9",
                                          "age",
                                          "oi"};
  constexpr std::size_t kSyllables = sizeof syllables / sizeof syllables[0];
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> pick(0, kSyllables - 1);
  std::uniform_int_distribution<int> parts(2, 6);
  std::unordered_set<std::string> seen;
  std::vector<std::string> words;
  words.reserve(count);
  while (words.size() < count) {
    std::string w;
    for (int i = parts(rng); i > 0; --i) w += syllables[pick(rng)];
    if (w.size() < 4) continue;
    if (w.size() > 20) w.resize(20);
    if (seen.insert(w).second) words.push_back(w);
  }
  return words;
}

/// Word ranks drawn with the frequencies of natural text (Zipf, exponent 1).
class ZipfRanks {
 public:
  explicit ZipfRanks(std::size_t n) : m_cumulative(n) {
    double sum = 0.0;
    for (std::size_t r = 0; r < n; ++r) m_cumulative[r] = sum += 1.0 / static_cast<double>(r + 1);
    for (double& c : m_cumulative) c /= sum;
  }
  std::size_t operator()(std::mt19937& rng) {
    double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    auto it = std::lower_bound(m_cumulative.begin(), m_cumulative.end(), u);
    return std::min<std::size_t>(static_cast<std::size_t>(it - m_cumulative.begin()), m_cumulative.size() - 1);
  }

 private:
  std::vector<double> m_cumulative;
};

/// Fills a document's profile word by word, as a text builds it, until it
/// holds count distinct words of the vocabulary nodes, drawn by Zipf ranks;
/// then trimmed as BuildProfile leaves it.
inline void FillLikeText(CYVProfile* profile, const std::vector<_tagTIERDATA*>& nodes, ZipfRanks& ranks,
                         std::mt19937& rng, std::size_t count) {
  while (profile->m_map.GetCount() < static_cast<int>(count)) {
    _tagTIERDATA* word = nodes[ranks(rng)];
    std::int32_t weight = 0;
    profile->m_map.Lookup(word, weight);
    profile->m_map.SetAt(word, weight + 1);
  }
  profile->m_map.FreeExtra();
}

/// A vocabulary of count French-like words in the trie, as nodes in an
/// order a real base would not have them (so that Zipf ranks fall anywhere).
inline std::vector<_tagTIERDATA*> ShuffledVocabulary(CYVTrie& trie, std::size_t count, std::mt19937& rng) {
  std::vector<_tagTIERDATA*> nodes;
  for (const std::string& w : FrenchLikeWords(count)) nodes.push_back(trie.AddWord(w.c_str()));
  std::shuffle(nodes.begin(), nodes.end(), rng);
  return nodes;
}

/// A new category handed to the base: the root when parent is null, else
/// attached under parent.
inline CYVCenterOfInterest* AddCategory(CYVWorkSpace& base, CYVItem* parent) {
  CYVCenterOfInterest* category = base.NewCategory();
  if (parent == nullptr) base.m_pRoot = category;
  base.AddItem(category);
  if (parent != nullptr) parent->SonAttach(category, true);
  return category;
}

/// A document of words words put straight into the base's arrays, as a base
/// file reader does (not scored one by one), and filed under parent.
inline CYVDocument* FileDocument(CYVWorkSpace& base, const std::vector<_tagTIERDATA*>& nodes, ZipfRanks& ranks,
                                 std::mt19937& rng, std::size_t words, CYVItem* parent) {
  auto* document = new CYVDocument(&base);
  FillLikeText(document->m_pProfile, nodes, ranks, rng, words);
  base.m_arDocuments.push_back(document);
  base.m_arItems.push_back(document);
  parent->SonAttach(document, true);
  return document;
}

/// The large base of the benchmarks: 20,000 documents of 150 words over a
/// vocabulary of 60,000, 300 categories (the root included) on two levels,
/// 50 queries each with an active peer slot (kept in peerSlots, which must
/// outlive the base's use of them) and 20 documents, 200 contacts; the
/// profiles computed. Always the same.
namespace largebase {
constexpr std::size_t kVocabulary = 60000;
constexpr std::size_t kWordsPerDocument = 150;
constexpr std::size_t kDocuments = 20000;
constexpr std::size_t kCategories = 300;
constexpr std::size_t kQueries = 50;
constexpr std::size_t kContacts = 200;
}  // namespace largebase

inline void BuildLargeBase(CYVWorkSpace& base, std::vector<std::unique_ptr<yvtest::PeerSlot>>& peerSlots,
                           std::size_t documents = largebase::kDocuments) {
  using namespace largebase;
  std::mt19937 rng(11);
  std::vector<_tagTIERDATA*> nodes = yvbench::ShuffledVocabulary(base.m_trie, kVocabulary, rng);
  CYVCenterOfInterest* root = yvbench::AddCategory(base, nullptr);
  root->m_strName = "Racine";
  std::vector<CYVCenterOfInterest*> categories;
  for (std::size_t i = 1; i < kCategories; ++i) {
    // Two levels: a tenth of the categories under the root, the rest under them.
    CYVItem* parent = i < kCategories / 10 ? static_cast<CYVItem*>(root) : categories[i % (kCategories / 10 - 1)];
    CYVCenterOfInterest* category = yvbench::AddCategory(base, parent);
    category->m_strName = "Cat\xE9gorie " + std::to_string(i);
    category->m_lstRootWords = {"mot", "cl\xE9"};
    categories.push_back(category);
  }
  yvbench::ZipfRanks ranks(nodes.size());
  std::uniform_int_distribution<std::size_t> pick(0, categories.size() - 1);
  for (std::size_t d = 0; d < documents; ++d) {
    CYVDocument* document = yvbench::FileDocument(base, nodes, ranks, rng, kWordsPerDocument, categories[pick(rng)]);
    document->m_strName = "Page num\xE9ro " + std::to_string(d) + " & suite";
    document->m_strURL = "www.exemple.fr/dossier/page" + std::to_string(d) + ".html";
    document->m_strComment = "Une description de la page, comme la donne sa balise.";
    document->m_lstLinks = {"www.exemple.fr/a", "www.exemple.fr/b"};
    // Filed straight into the arrays, as a reader does: the identifier is ours to give.
    document->m_nIdent = base.m_nNextIdent;
    base.RaiseNextIdentAbove(document->m_nIdent);
  }
  for (std::size_t q = 0; q < kQueries; ++q) {
    CYVQuery* query = base.NewQuery();
    query->m_strName = "Requ\xEAte " + std::to_string(q);
    query->m_strEquation = "+mot -autre";
    auto slot = std::make_unique<yvtest::PeerSlot>();
    slot->m_bActive = true;
    query->m_pPluginPP = slot.get();
    peerSlots.push_back(std::move(slot));
    base.AddItem(query);
    root->SonAttach(query, true);
    for (int k = 0; k < 20; ++k) query->SonAttach(base.m_arDocuments[pick(rng) * 60 % documents], true);
  }
  for (std::size_t c = 0; c < kContacts; ++c) {
    auto* contact = new CYVContact(&base);
    contact->m_strName = "Contact " + std::to_string(c);
    contact->m_strPseudo = "pseudo" + std::to_string(c);
    contact->m_strEmail = "contact" + std::to_string(c) + "@exemple.fr";
    yvbench::FillLikeText(contact->m_pProfile, nodes, ranks, rng, 50);
    base.AddItem(contact);
    categories[pick(rng)]->SonAttach(contact, true);
  }
  base.UpdateItemProfiles();
}

/// Adjusted real time per iteration of each benchmark, by its name and its
/// arguments ("BM_Name/1000") without the repetition suffixes: the median
/// when it was repeated, else its run.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      if (median || m_times.count(name) == 0) m_times[name] = run.GetAdjustedRealTime();
      for (const auto& [counter, value] : run.counters) m_counters[name + "/" + counter] = value.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Time(const std::string& name) const {
    auto it = m_times.find(name);
    return it == m_times.end() ? 0.0 : it->second;
  }
  double Counter(const std::string& name) const {
    auto it = m_counters.find(name);
    return it == m_counters.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> m_times;
  std::map<std::string, double> m_counters;
};

/// Timed benchmarks run this many times; their median is what counts.
constexpr int kRepetitions = 5;

/// Runs the registered benchmarks, then summary with what they recorded.
inline int RunAndSummarise(int argc, char** argv, const std::function<void(const RecordingReporter&)>& summary) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\n");
  summary(reporter);
  return 0;
}

/// Writes count small HTML pages of wordsPerPage words each, drawn from words
/// by rank (most common first), each at pathOf(i); the same pages for the
/// same seed.
inline void WriteRankedPages(const std::function<std::string(std::size_t)>& pathOf, std::size_t count,
                             std::size_t wordsPerPage, const std::vector<std::string>& words, std::uint32_t seed) {
  ZipfRanks ranks(words.size());
  std::mt19937 rng(seed);
  for (std::size_t i = 0; i < count; ++i) {
    std::ofstream out(pathOf(i));
    out << "<html><title>Page " << i << "</title><body>";
    for (std::size_t w = 0; w < wordsPerPage; ++w) out << words[ranks(rng)] << ' ';
    out << "</body></html>";
  }
}

/// Saves to path a base of a root and categories categories, each about its
/// own stretch of the first 200 of words.
inline bool SaveCategoriesBase(const std::string& path, const std::vector<std::string>& words, int categories) {
  CYVWorkSpace base;
  CYVCenterOfInterest* root = AddCategory(base, nullptr);
  root->m_strName = "Racine";
  for (int c = 0; c < categories; ++c) {
    CYVCenterOfInterest* category = AddCategory(base, root);
    category->m_strName = "Cat\xE9gorie " + std::to_string(c);
    for (std::size_t w = static_cast<std::size_t>(c); w < 200; w += static_cast<std::size_t>(categories))
      category->m_pProfile->m_map.SetAt(base.m_trie.AddWord(words[w].c_str()), 10);
  }
  base.m_bBackup = false;
  return base.Save(path, false) == 1;
}

/// Saves to path the large base of documents documents (BuildLargeBase).
inline bool SaveLargeBase(const std::string& path, std::size_t documents) {
  std::vector<std::unique_ptr<yvtest::PeerSlot>> peerSlots;
  CYVWorkSpace base;
  BuildLargeBase(base, peerSlots, documents);
  base.m_bBackup = false;
  return base.Save(path, false) == 1;
}

/// One line "what: value unit, ratio r against target t (met / NOT met)".
inline void PrintRatio(const char* what, double ratio, double target) {
  std::printf("%s: ratio %.2f, target at most %.2f: %s\n", what, ratio, target, ratio <= target ? "met" : "NOT MET");
}

}  // namespace yvbench
