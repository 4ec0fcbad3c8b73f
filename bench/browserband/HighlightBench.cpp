/// @brief The host's highlight decisions for 1 MB of page text (about 150,000
/// words in 10,000 sentences, a 100-word profile, three keywords): normalise,
/// count, classify and build the answers, against splitting the same text
/// into words on blanks. The DOM work in the page is the browser's.
#include <random>
#include <string>
#include <vector>

#include "bench/core/BenchSupport.h"
#include "browserband/yvband/BandLimits.h"
#include "browserband/yvband/BandMessages.h"
#include "browserband/yvband/CBandToolBarCtrl.h"

namespace {

constexpr std::size_t kSentences = 10000;
constexpr std::size_t kWordsPerSentence = 15;
constexpr std::size_t kVocabulary = 5000;
constexpr std::size_t kProfileWords = 100;

std::string Utf8(const std::string& latin1) {
  std::string out;
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The program side: the chosen category's profile text.
struct Program : yvband::IProgramBus {
  std::string profile;
  bool IsRegistered() override { return true; }
  bool IsRunning() override { return true; }
  bool StartProgram() override { return true; }
  bool CallFlag(std::string_view, bool) override { return true; }
  bool CallPage(std::string_view, const yvband::BandFrame&, int) override { return true; }
  std::string CallText(std::string_view, int) override { return profile; }
};

// The extension side: the marks go into answer messages, as the host sends them.
struct Answers : yvband::IBandView {
  yvband::MarkBatch batch{1, [this](std::string m) { bytes += m.size(); }, yvband::kMessageBudget};
  std::size_t bytes = 0;
  void SetStatusText(const std::string&) override {}
  bool AskOkCancel(const std::string&, const std::string&) override { return false; }
  void ShowKeywords(const std::string&) override {}
  void NavigateHome() override {}
  void RemoveHighlights(const yvband::BandFrame&) override {}
  void Mark(const yvband::BandFrame& d, std::size_t s, std::size_t k, unsigned code) override { batch.Add(d.frameId, s, k, code); }
};

struct Data {
  yvband::BandFrame page;
  std::string text;  // the same page as one text
  Program program;
  std::string keywords;
  std::size_t words = 0;

  Data() {
    std::vector<std::string> vocabulary;
    for (const std::string& w : yvbench::FrenchLikeWords(kVocabulary)) vocabulary.push_back(Utf8(w));
    std::mt19937 rng(34);
    yvbench::ZipfRanks ranks(kVocabulary);
    // Profile words among the frequent ones, as a category's words are in a
    // page about it; the program gives them folded.
    for (std::size_t i = 0; i < kProfileWords; ++i) program.profile += yvband::NormalisedWords(vocabulary[i * 7])[0] + " ";
    keywords = vocabulary[3] + " " + vocabulary[40] + " " + vocabulary[900];
    page.hasDocument = page.isHtml = true;
    for (std::size_t s = 0; s < kSentences; ++s) {
      yvband::BandSentence sentence;
      for (std::size_t k = 0; k < kWordsPerSentence; ++k) {
        std::string word = vocabulary[ranks(rng)];
        if (k == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
        if (k == 7) word += ",";
        sentence.AddStep(k + 1 < kWordsPerSentence ? word + " " : word);
      }
      sentence.AddStep(". ");
      text += sentence.Text();
      words += kWordsPerSentence;
      page.sentences.push_back(std::move(sentence));
    }
  }
};

Data& Shared() {
  static Data data;
  return data;
}

void BM_HighlightDecisions(benchmark::State& state) {
  Data& d = Shared();
  yvband::BandState band;
  band.category = 1;
  band.keywords = d.keywords;
  std::size_t marks = 0;
  for (auto _ : state) {
    Answers answers;
    yvband::CBandToolBarCtrl toolbar(d.program, answers, band, &d.page);
    toolbar.OnCommand(yvband::kCmdHighlight);
    answers.batch.Flush();
    marks = answers.batch.Marks();
    benchmark::DoNotOptimize(answers.bytes);
  }
  state.counters["marks"] = static_cast<double>(marks);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.text.size()));
}
BENCHMARK(BM_HighlightDecisions)->Unit(benchmark::kMillisecond)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

void BM_ReferenceSplitOnBlanks(benchmark::State& state) {
  Data& d = Shared();
  std::vector<std::string> words;
  words.reserve(d.words + kSentences);
  for (auto _ : state) {
    words.clear();
    for (std::size_t start = 0; start < d.text.size();) {
      std::size_t end = d.text.find(' ', start);
      if (end == std::string::npos) end = d.text.size();
      if (end > start) words.emplace_back(d.text, start, end - start);
      start = end + 1;
    }
    benchmark::DoNotOptimize(words.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.text.size()));
}
BENCHMARK(BM_ReferenceSplitOnBlanks)->Unit(benchmark::kMillisecond)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  Data& d = Shared();  // build the page before anything is timed
  std::printf("page: %zu bytes, %zu words in %zu sentences\n", d.text.size(), d.words, kSentences);
  return yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter& r) {
    const double ours = r.Time("BM_HighlightDecisions"), reference = r.Time("BM_ReferenceSplitOnBlanks");
    if (ours == 0 || reference == 0) return;
    std::printf("highlight decisions %.2f ms (%.0f marks), split on blanks %.2f ms\n", ours,
                r.Counter("BM_HighlightDecisions/marks"), reference);
    yvbench::PrintRatio("highlight decisions / split on blanks", ours / reference, 5.0);
  });
}
