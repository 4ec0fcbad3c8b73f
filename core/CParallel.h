/// @brief CParallel: independent pieces of work shared among threads that
/// the calling one starts and waits for.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

/// Runs work(i) for i from 0 to count - 1 on threads threads (the calling
/// one among them), handing out the indices perRun at a time. The calling thread
/// reports how many more are done with progress(n) each time it comes back
/// for a run, and once at the end, so that every index is reported once and
/// from that thread. An exception on any thread stops the others at their
/// next run and is raised again on the calling thread.
class CParallel {
 public:
  CParallel(std::size_t count, unsigned threads, std::size_t perRun)
      : m_count(count), m_threads(std::max(1u, threads)), m_run(std::max<std::size_t>(1, perRun)) {}

  template <class Work, class Progress>
  void Run(Work work, Progress progress) {
    std::vector<std::thread> helpers;
    auto loop = [&](bool reporter) {
      try {
        for (;;) {
          if (reporter) Report(progress);
          std::size_t first = m_next.fetch_add(m_run);
          if (first >= m_count) return;
          std::size_t last = std::min(m_count, first + m_run);
          for (std::size_t i = first; i < last; ++i) work(i);
          m_done += last - first;
        }
      } catch (...) {
        std::lock_guard lock(m_failureMutex);
        if (!m_failure) m_failure = std::current_exception();
        m_next = m_count;
      }
    };
    std::size_t wanted = std::min<std::size_t>(m_threads, (m_count + m_run - 1) / m_run);
    for (std::size_t t = 1; t < wanted; ++t) {
      try {
        helpers.emplace_back(loop, false);
      } catch (const std::system_error&) {
        break;  // no more threads: fewer do the work
      }
    }
    loop(true);
    for (std::thread& helper : helpers) helper.join();
    Report(progress);
    if (m_failure) std::rethrow_exception(m_failure);
  }

 private:
  template <class Progress>
  void Report(Progress& progress) {
    std::size_t done = m_done.load();
    if (done > m_reported) progress(done - m_reported);
    m_reported = done;
  }

  const std::size_t m_count;
  const unsigned m_threads;
  const std::size_t m_run;
  std::atomic<std::size_t> m_next{0};
  std::atomic<std::size_t> m_done{0};
  std::size_t m_reported = 0;
  std::mutex m_failureMutex;
  std::exception_ptr m_failure;
};
