/// @brief The base file of a base of 100,000 documents (150 words each), 300
/// categories, 50 queries and 200 contacts.
/// - Save (text, compression, write, sync, rename) against zlib alone on
///   one core compressing the same XML bytes at the same level into a file
///   of the same folder, synced: at most 0.5 times (the save compresses on
///   every core).
/// - The window's longest wait while the base is saved beside it, as the
///   program saves: a timer every 10 ms on the "window's" thread, its
///   longest lateness at most 100 ms. Printed beside it: the longest a walk
///   of the base (its lock taken every 10 ms on another thread) waited, the
///   time the save holds the lock to take its text, and that text's time
///   alone.
/// - The whole Load (file read, inflate, parse, item construction, the
///   linking of the tree and InitData's scores) against reading and
///   inflating the same file and parsing it with pugixml alone (the parsed
///   document freed, as Load frees its parse before linking): at most 4
///   times. Its reading of the sections alone (up to the linking): at most
///   2.5 times. The linking's cost per link: at most 20 us. InitData's
///   threads are printed.
/// - Peak memory during Load: at most 4 times the inflated XML; that of the
///   plain parse beside it, and the base's resident size afterwards
///   (resident set, from /proc/self/status).
/// The files go to a new folder in $TMPDIR (else /var/tmp, a disk rather
/// than memory on most systems).
#include "bench/core/BenchSupport.h"
#include "core/CYVBaseFile.h"
#include "core/CYVContact.h"
#include "core/CYVQuery.h"
#include "core/CYVStringWriter.h"
#include "platform/Messages.h"
#include "tests/core/PeerSlot.h"

#include <fcntl.h>
#include <malloc.h>
#include <pugixml.hpp>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace {

// A large base: the other sizes are the shared large base's.
constexpr std::size_t kDocuments = 100000;
constexpr double kSaveTarget = 0.5;
constexpr double kWindowWaitTargetMs = 100.0;
constexpr double kSectionsTarget = 2.5;
constexpr double kLoadTarget = 4.0;
constexpr double kLinkTargetUs = 20.0;
constexpr double kPeakTarget = 4.0;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

std::string Folder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/var/tmp") + "/yvbench-XXXXXX";
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string(".");
}

struct Data {
  CYVWorkSpace base;
  std::vector<std::unique_ptr<yvtest::PeerSlot>> slots;
  std::string folder = Folder();
  std::string path = folder + "/base.yvs";
  std::string xml;  // the base's text, as Save compresses it

  Data() {
    yvbench::BuildLargeBase(base, slots, kDocuments);
    CYVStringWriter out;
    base.SaveXML(out, false);
    xml = out.GetText();
    base.m_bBackup = false;
    base.Save(path, false);
  }
  ~Data() {
    for (CYVQuery* query : base.m_arQueries) query->m_pPluginPP = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

Data& Shared() {
  static Data data;
  return data;
}

void BM_Save(benchmark::State& state) {
  Data& d = Shared();
  for (auto _ : state) {
    d.base.m_bBackup = false;
    if (d.base.Save(d.path, false) != 1) state.SkipWithError("save failed");
  }
  state.counters["MB"] = static_cast<double>(d.xml.size()) / 1e6;
}
BENCHMARK(BM_Save)->Iterations(1)->Repetitions(yvbench::kRepetitions)->Unit(benchmark::kMillisecond);

// The text alone, as the save takes it under the base lock.
class CCountingWriter : public CYVTextWriter {
 public:
  std::size_t m_nBytes = 0;

 protected:
  bool WriteBytes(const char*, std::size_t size) override {
    m_nBytes += size;
    return true;
  }
};

void BM_SaveText(benchmark::State& state) {
  Data& d = Shared();
  for (auto _ : state) {
    CCountingWriter out;
    d.base.SaveXML(out, false);
    benchmark::DoNotOptimize(out.m_nBytes);
  }
}
BENCHMARK(BM_SaveText)->Iterations(1)->Repetitions(yvbench::kRepetitions)->Unit(benchmark::kMillisecond);

// The save beside the window, as the program saves: the window's timer and
// its longest lateness; beside them, a walk of the base every 10 ms (its
// lock taken, as a pane's repaint takes it) and the longest it waited, which
// is the time the save holds the lock to take its text.
void BM_WindowDuringSave(benchmark::State& state) {
  Data& d = Shared();
  double worst = 0, worstWalk = 0;
  for (auto _ : state) {
    d.base.m_bBackup = false;
    std::atomic<bool> done{false};
    int result = 0;
    std::thread saver([&] {
      result = d.base.Save(d.path, false);
      done = true;
    });
    std::thread walker([&] {
      Clock::time_point due = Clock::now();
      while (!done) {
        due = std::max(due + std::chrono::milliseconds(10), Clock::now());
        std::this_thread::sleep_until(due);
        d.base.Lock();
        d.base.Unlock();
        worstWalk = std::max(worstWalk, Seconds(due, Clock::now()));
      }
    });
    Clock::time_point due = Clock::now();
    while (!done) {
      due += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(due);
      worst = std::max(worst, Seconds(due, Clock::now()));
    }
    saver.join();
    walker.join();
    if (result != 1) state.SkipWithError("save failed");
  }
  state.counters["longest_wait_ms"] = worst * 1e3;
  state.counters["longest_walk_wait_ms"] = worstWalk * 1e3;
}
BENCHMARK(BM_WindowDuringSave)->Iterations(1)->Repetitions(yvbench::kRepetitions)->Unit(benchmark::kMillisecond);

// zlib alone: the same bytes, level and gzip wrapper, into a file of the same
// folder, written, synced and closed.
void BM_ZlibAlone(benchmark::State& state) {
  Data& d = Shared();
  const std::string target = d.folder + "/zlib.gz";
  for (auto _ : state) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(d.xml.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(d.xml.data());
    z.avail_in = static_cast<uInt>(d.xml.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && ::write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size()) && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!ok) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_ZlibAlone)->Iterations(1)->Repetitions(yvbench::kRepetitions)->Unit(benchmark::kMillisecond);

// A load window that notes when the stages of a load begin.
class StageClock : public yv::Dispatcher {
 public:
  StageClock() {
    m_handle = yv::RegisterReceiver(*this, [this](UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
      if (msg != WM_YV_LOG_TEXT) return 0;
      const std::string& text = *reinterpret_cast<const std::string*>(wParam);
      if (text == "Lecture de l'arborescence") m_linking = Clock::now();
      if (text == "Calcul des profils") m_scoring = Clock::now();
      return 0;
    });
  }
  ~StageClock() override { yv::UnregisterReceiver(m_handle); }
  bool IsDispatchThread() const override { return true; }
  void Dispatch(std::function<void()> task) override { task(); }
  HWND Handle() const { return m_handle; }

  Clock::time_point m_linking, m_scoring;

 private:
  HWND m_handle = 0;
};

std::size_t Links(CYVWorkSpace& base) {
  std::size_t links = 0;
  for (CYVItem* item : base.m_arItems) links += item->m_lstSons.size();
  return links;
}

// Load, timed by stage; each run loads into a new base, destroyed untimed.
void BM_Load(benchmark::State& state) {
  Data& d = Shared();
  StageClock clock;
  double sections = 0, linking = 0, scoring = 0;
  std::size_t links = 0;
  for (auto _ : state) {
    auto base = std::make_unique<CYVWorkSpace>();
    base->m_hWndLoad = clock.Handle();
    Clock::time_point start = Clock::now();
    int result = base->Load(d.path);
    Clock::time_point end = Clock::now();
    if (result != 1) state.SkipWithError("load failed");
    sections += Seconds(start, clock.m_linking);
    linking += Seconds(clock.m_linking, clock.m_scoring);
    scoring += Seconds(clock.m_scoring, end);
    links = Links(*base);
    base->m_hWndLoad = 0;
    state.PauseTiming();
    base.reset();
    state.ResumeTiming();
  }
  double runs = static_cast<double>(state.iterations());
  state.counters["sections_ms"] = sections / runs * 1e3;
  state.counters["linking_ms"] = linking / runs * 1e3;
  state.counters["initdata_ms"] = scoring / runs * 1e3;
  state.counters["links"] = static_cast<double>(links);
}
BENCHMARK(BM_Load)->Iterations(1)->Repetitions(yvbench::kRepetitions)->Unit(benchmark::kMillisecond);

// The reference: the same file read and inflated, and parsed by pugixml.
bool ReadAndParse(const std::string& path, pugi::xml_document& document, std::string& text) {
  std::string bytes;
  if (CYVBaseFile::ReadAll(path, bytes) != CYVBaseFile::EReadResult::kRead) return false;
  if (!CYVBaseFile::Inflate(bytes, text)) return false;
  return static_cast<bool>(
      document.load_buffer_inplace(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8));
}

void BM_InflateAndParse(benchmark::State& state) {
  Data& d = Shared();
  // The parsed document and its text are freed inside the timing, as Load
  // frees them before it links the tree.
  for (auto _ : state) {
    pugi::xml_document document;
    std::string text;
    if (!ReadAndParse(d.path, document, text)) state.SkipWithError("parse failed");
  }
}
BENCHMARK(BM_InflateAndParse)->Iterations(1)->Repetitions(yvbench::kRepetitions)->Unit(benchmark::kMillisecond);

// Resident and peak resident sizes of the process, in bytes.
struct Resident {
  double now = 0, peak = 0;
};

Resident ReadResident() {
  Resident r;
  std::ifstream status("/proc/self/status");
  std::string key;
  double kb;
  while (status >> key) {
    if (key == "VmRSS:" && status >> kb) r.now = kb * 1024;
    if (key == "VmHWM:" && status >> kb) r.peak = kb * 1024;
  }
  return r;
}

// Resident size before, and the peak reset to it ("5" to clear_refs).
Resident StartMeasure() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return ReadResident();
}

void ReportMemory() {
  Data& d = Shared();
  Resident before = StartMeasure();
  {
    pugi::xml_document document;
    std::string text;
    ReadAndParse(d.path, document, text);
    Resident after = ReadResident();
    std::printf("pugixml parse alone: peak %.0f MB above the start\n", (after.peak - before.now) / 1e6);
  }
  before = StartMeasure();
  auto base = std::make_unique<CYVWorkSpace>();
  base->Load(d.path);
  malloc_trim(0);
  Resident after = ReadResident();
  double peak = after.peak - before.now;
  std::printf("Load: peak %.0f MB above the start; the loaded base resident afterwards: %.0f MB\n", peak / 1e6,
              (after.now - before.now) / 1e6);
  yvbench::PrintRatio("Load peak / inflated XML", peak / static_cast<double>(d.xml.size()), kPeakTarget);
}

}  // namespace

int main(int argc, char** argv) {
  Shared();  // build and save the base before anything is timed
  return yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter& r) {
    Data& d = Shared();
    std::printf("base text %.1f MB, file %.1f MB\n", static_cast<double>(d.xml.size()) / 1e6,
                static_cast<double>(std::filesystem::file_size(d.path)) / 1e6);
    double save = r.Time("BM_Save"), zlib = r.Time("BM_ZlibAlone");
    if (save > 0 && zlib > 0) {
      std::printf("Save %.0f ms, zlib alone %.0f ms\n", save, zlib);
      yvbench::PrintRatio("Save / zlib alone on one core", save / zlib, kSaveTarget);
    }
    const double wait = r.Counter("BM_WindowDuringSave/longest_wait_ms");
    std::printf("window's longest wait during a save beside it: %.1f ms, target at most %.0f ms: %s\n", wait,
                kWindowWaitTargetMs, wait <= kWindowWaitTargetMs ? "met" : "NOT MET");
    std::printf("a walk of the base during the save waited at most %.0f ms; the text alone takes %.0f ms\n",
                r.Counter("BM_WindowDuringSave/longest_walk_wait_ms"), r.Time("BM_SaveText"));
    double load = r.Time("BM_Load"), sections = r.Counter("BM_Load/sections_ms"), parse = r.Time("BM_InflateAndParse");
    if (sections > 0 && parse > 0) {
      double linkUs = r.Counter("BM_Load/linking_ms") * 1e3 / r.Counter("BM_Load/links");
      std::printf("Load %.0f ms: sections %.0f ms, linking %.0f ms (%.1f us per link, %.0f links), InitData %.0f ms "
                  "on %u threads; inflate and pugixml parse %.0f ms\n",
                  load, sections, r.Counter("BM_Load/linking_ms"), linkUs, r.Counter("BM_Load/links"),
                  r.Counter("BM_Load/initdata_ms"), CYVWorkSpace::ScoringThreads(), parse);
      yvbench::PrintRatio("whole Load / inflate and parse", load / parse, kLoadTarget);
      yvbench::PrintRatio("Load sections / inflate and parse", sections / parse, kSectionsTarget);
      std::printf("linking: %.1f us per link, target at most %.0f us: %s\n", linkUs, kLinkTargetUs,
                  linkUs <= kLinkTargetUs ? "met" : "NOT MET");
    }
    ReportMemory();
  });
}
