/// @brief Bound calls posted from 4 threads to one event thread, beside a
/// plain mutex and condition-variable queue of std::function doing the same
/// work; also the post-to-run latency of both, loaded and unloaded.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/core/BenchSupport.h"
#include "net/base/BoundEvent.h"
#include "net/base/Event.h"
#include "net/base/EventReceiver.h"

namespace {

using xnf::base::BoundEvent;
using xnf::base::Event;
using xnf::base::EventReceiver;

constexpr int kPosters = 4;
constexpr int kCallsPerPoster = 25000;
constexpr std::int64_t kCalls = static_cast<std::int64_t>(kPosters) * kCallsPerPoster;
/// The capacity of the process-wide "callback" thread.
constexpr std::uint32_t kCapacity = 1000;

std::uint64_t nowNs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

/// What every call does: notes its post-to-run latency and counts itself;
/// the last expected call opens the door for the measuring thread.
class Sink {
 public:
  void expect(std::int64_t calls) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_expected = calls;
    m_done = false;
  }
  void threadTake(std::uint64_t postedNs) {
    m_latencyNs += nowNs() - postedNs;
    if (++m_taken == m_expected) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_done = true;
      m_doneSignal.notify_all();
    }
  }
  void waitDone() {
    std::unique_lock<std::mutex> guard(m_lock);
    m_doneSignal.wait(guard, [this] { return m_done; });
  }
  void reset() {
    m_taken = 0;
    m_latencyNs = 0;
  }
  double meanLatencyNs() const { return m_taken == 0 ? 0.0 : static_cast<double>(m_latencyNs) / m_taken; }

 private:
  // Only the consuming thread writes these two.
  std::int64_t m_taken = 0;
  std::uint64_t m_latencyNs = 0;
  std::atomic<std::int64_t> m_expected{0};
  std::mutex m_lock;
  std::condition_variable m_doneSignal;
  bool m_done = false;
};

/// The reference: an unbounded deque of std::function under one mutex,
/// with one consuming thread.
class FunctionQueue {
 public:
  FunctionQueue() : m_consumer([this] { loop(); }) {}
  ~FunctionQueue() {
    post(nullptr);
    m_consumer.join();
  }
  void post(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_jobs.push_back(std::move(job));
    }
    m_ready.notify_one();
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> guard(m_lock);
        m_ready.wait(guard, [this] { return !m_jobs.empty(); });
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
      }
      if (!job) return;
      job();
    }
  }

  std::mutex m_lock;
  std::condition_variable m_ready;
  std::deque<std::function<void()>> m_jobs;
  std::thread m_consumer;
};

/// Runs post() kCallsPerPoster times on each of kPosters threads started together.
template <class Post>
void postFromPosters(const Post& post) {
  std::atomic<int> ready{0};
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&] {
      ++ready;
      while (ready < kPosters) std::this_thread::yield();
      for (int i = 0; i < kCallsPerPoster; ++i) post();
    });
  }
  for (std::thread& poster : posters) poster.join();
}

/// Runs each iteration's calls (post makes them, 1 or kCalls of them) and
/// reports their mean post-to-run latency.
template <class Post>
void measure(benchmark::State& state, Sink& sink, std::int64_t calls, const Post& post) {
  double latency = 0;
  for (auto _ : state) {
    sink.reset();
    sink.expect(calls);
    if (calls == 1) {
      post();
    } else {
      postFromPosters(post);
    }
    sink.waitDone();
    latency += sink.meanLatencyNs();
  }
  state.SetItemsProcessed(state.iterations() * calls);
  state.counters["latency_ns"] = latency / static_cast<double>(state.iterations());
}

/// The measured: bound calls on an event thread of the "callback" capacity.
void boundCalls(benchmark::State& state, std::int64_t calls) {
  Event event("callback", kCapacity);
  Sink sink;
  EventReceiver<Sink> receiver(&sink, event);
  measure(state, sink, calls, [&] { BoundEvent::post(receiver, &Sink::threadTake, nowNs()); });
}

/// The reference: the same calls as std::function jobs.
void functionQueue(benchmark::State& state, std::int64_t calls) {
  Sink sink;
  FunctionQueue queue;
  measure(state, sink, calls, [&] {
    const std::uint64_t posted = nowNs();
    queue.post([&sink, posted] { sink.threadTake(posted); });
  });
}

void BM_BoundCallsFrom4Threads(benchmark::State& state) { boundCalls(state, kCalls); }
void BM_FunctionQueueFrom4Threads(benchmark::State& state) { functionQueue(state, kCalls); }
// Unloaded: one call at a time, the poster waiting until it has run.
void BM_BoundCallAlone(benchmark::State& state) { boundCalls(state, 1); }
void BM_FunctionQueueAlone(benchmark::State& state) { functionQueue(state, 1); }

BENCHMARK(BM_BoundCallsFrom4Threads)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(yvbench::kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FunctionQueueFrom4Threads)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(yvbench::kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BoundCallAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FunctionQueueAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter& r) {
    const double ours = r.Time("BM_BoundCallsFrom4Threads");
    const double reference = r.Time("BM_FunctionQueueFrom4Threads");
    const double ratio = ours > 0 ? reference / ours : 0.0;
    constexpr double kTarget = 0.5;
    std::printf("bound calls from %d threads: %.0f calls/s, std::function queue: %.0f calls/s\n", kPosters,
                ours > 0 ? kCalls / (ours / 1e3) : 0.0, reference > 0 ? kCalls / (reference / 1e3) : 0.0);
    std::printf("throughput against the std::function queue: ratio %.2f, target at least %.2f: %s\n", ratio, kTarget,
                ratio >= kTarget ? "met" : "NOT MET");
    std::printf("post-to-run latency, 4 posters: bound calls %.0f ns, std::function queue %.0f ns\n",
                r.Counter("BM_BoundCallsFrom4Threads/latency_ns"), r.Counter("BM_FunctionQueueFrom4Threads/latency_ns"));
    std::printf("post-to-run latency, one call alone: bound call %.0f ns, std::function queue %.0f ns\n",
                r.Counter("BM_BoundCallAlone/latency_ns"), r.Counter("BM_FunctionQueueAlone/latency_ns"));
  });
}
