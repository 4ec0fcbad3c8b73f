/// @brief Lookups by identifier (FindItemByIdent, as a base's tree is
/// linked at load) and by address (DocumentIsKnown, for every acquired
/// document: half of them known, mixed) in bases of 1,000 and 100,000
/// documents; the known and the new addresses apart.
/// FindItemByIdent's time per lookup must grow at most 2 times from the
/// small base to the large one, where a scan of the arrays would grow a
/// hundred times. DocumentIsKnown's growth (2.3 to 2.5 times on a quiet
/// machine) is printed for information: a lookup is one hash and a probe of
/// a few bytes either way, but a known address is then compared with the copy
/// the index keeps of it, and among 100,000 documents that copy is almost
/// never in the processor's caches: the growth is that one read from
/// memory, which no index removes.
#include "bench/core/BenchSupport.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"

#include <memory>

namespace {

constexpr std::size_t kSmall = 1000;
constexpr std::size_t kLarge = 100000;
constexpr std::size_t kKeys = 1 << 16;  // drawn over the whole base, in random order
constexpr double kTarget = 2.0;

std::string Address(std::size_t i) {
  return "www.exemple" + std::to_string(i % 97) + ".fr/rubrique/" + std::to_string(i) + "/page.html";
}

struct Data {
  CYVWorkSpace base;
  std::vector<int> idents;
  std::vector<std::string> addresses;  // half known, half new, mixed
  std::vector<std::string> known, unknown;

  explicit Data(std::size_t count) {
    yvbench::AddCategory(base, nullptr);
    std::vector<int> all;
    for (std::size_t i = 0; i < count; ++i) {
      auto* doc = new CYVDocument(&base);
      doc->SetURL(Address(i).c_str());
      base.AddItem(doc);
      all.push_back(doc->m_nIdent);
    }
    std::mt19937 rng(17);
    std::uniform_int_distribution<std::size_t> pick(0, count - 1);
    for (std::size_t k = 0; k < kKeys; ++k) {
      idents.push_back(all[pick(rng)]);
      // Known addresses, and new ones of the same shape.
      known.push_back(Address(pick(rng)));
      unknown.push_back(Address(count + pick(rng)));
      addresses.push_back(k % 2 == 0 ? known.back() : unknown.back());
    }
  }
};

Data& Shared(std::size_t count) {
  static std::map<std::size_t, std::unique_ptr<Data>> bases;
  auto& data = bases[count];
  if (!data) data = std::make_unique<Data>(count);
  return *data;
}

void BM_FindItemByIdent(benchmark::State& state) {
  Data& d = Shared(static_cast<std::size_t>(state.range(0)));
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(d.base.FindItemByIdent(d.idents[k]));
    k = (k + 1) % kKeys;
  }
}
BENCHMARK(BM_FindItemByIdent)->Arg(kSmall)->Arg(kLarge)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

void Lookups(benchmark::State& state, std::vector<std::string> Data::*keys) {
  Data& d = Shared(static_cast<std::size_t>(state.range(0)));
  const std::vector<std::string>& addresses = d.*keys;
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(d.base.DocumentIsKnown(addresses[k]));
    k = (k + 1) % kKeys;
  }
}
void BM_DocumentIsKnown(benchmark::State& state) {
  Lookups(state, &Data::addresses);
}
BENCHMARK(BM_DocumentIsKnown)->Arg(kSmall)->Arg(kLarge)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);
// The two halves apart, for information.
void BM_DocumentIsKnown_Known(benchmark::State& state) {
  Lookups(state, &Data::known);
}
BENCHMARK(BM_DocumentIsKnown_Known)->Arg(kSmall)->Arg(kLarge)->Repetitions(3)->ReportAggregatesOnly(true);
void BM_DocumentIsKnown_New(benchmark::State& state) {
  Lookups(state, &Data::unknown);
}
BENCHMARK(BM_DocumentIsKnown_New)->Arg(kSmall)->Arg(kLarge)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  Shared(kSmall);
  Shared(kLarge);  // build the bases before anything is timed
  return yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter& r) {
    auto at = [&](const std::string& name, std::size_t count) { return r.Time(name + "/" + std::to_string(count)); };
    for (const char* name : {"BM_FindItemByIdent", "BM_DocumentIsKnown", "BM_DocumentIsKnown_Known",
                             "BM_DocumentIsKnown_New"}) {
      double small = at(name, kSmall), large = at(name, kLarge);
      if (small == 0 || large == 0) continue;
      std::string what = name + 3;
      std::printf("%s: %.1f ns per lookup at %zu documents, %.1f ns at %zu\n", what.c_str(), small, kSmall, large,
                  kLarge);
      if (what == "FindItemByIdent")
        yvbench::PrintRatio((what + " time per lookup, 100,000 / 1,000 documents").c_str(), large / small, kTarget);
      else
        std::printf("%s time per lookup, 100,000 / 1,000 documents: ratio %.2f (for information)\n", what.c_str(),
                    large / small);
    }
  });
}
