/// @brief Helpers of the framework tests: captured standard output, hex dumps, a worker thread.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "net/base/Serialisable.h"
#include "net/base/String.h"

namespace nettest {

/// Sends std::cout into a buffer for its lifetime.
class CaptureStdout {
 public:
  CaptureStdout() : m_previous(std::cout.rdbuf(m_buffer.rdbuf())) {}
  ~CaptureStdout() { std::cout.rdbuf(m_previous); }
  CaptureStdout(const CaptureStdout&) = delete;
  CaptureStdout& operator=(const CaptureStdout&) = delete;
  std::string text() const { return m_buffer.str(); }

 private:
  std::ostringstream m_buffer;
  std::streambuf* m_previous;
};

/// "03 00 00 00 61" for the bytes of a String.
inline std::string hex(const xnf::base::String& s) {
  std::string out;
  char byte[4];
  for (std::int32_t i = 0; i < s.length(); ++i) {
    std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", static_cast<unsigned char>(s[i]));
    out += byte;
  }
  return out;
}

/// The binary form of a value as the byte string writes it.
inline xnf::base::String binary(const xnf::base::SerialOutput& value) {
  xnf::base::String s;
  s.writeObject(value);
  return s;
}

inline xnf::base::String bytes(std::initializer_list<unsigned char> values) {
  xnf::base::String s;
  for (unsigned char v : values) s.writeUChar(v);
  return s;
}

/// The lengths around the reader's 64 KiB pieces at which a long string
/// field is read whole or not: one piece, one byte either side of it,
/// several pieces, a mebibyte.
inline constexpr std::size_t kLongFieldSizes[] = {65535, 65536, 65537, 200000, 1u << 20};

/// n bytes that differ from their neighbours and from another seed's, so
/// that a byte out of place or out of another buffer shows; none is the
/// marker given (0 for none), and none is a NUL.
inline std::string patternBytes(std::size_t n, unsigned seed, unsigned char marker = 0) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(1 + (i * 7 + i / 251 + seed * 13) % 255);
    if (c == marker) c = static_cast<unsigned char>(c == 255 ? 1 : c + 1);
    out[i] = static_cast<char>(c);
  }
  return out;
}

/// The first offset at which the two differ, or npos when they are equal.
inline std::size_t firstDifference(const std::string& a, const std::string& b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return i;
  }
  return a.size() == b.size() ? std::string::npos : n;
}

/// A thread that runs the jobs handed to it, in order, so that a test can
/// make lock calls from a thread of its choice and see whether they return.
class Worker {
 public:
  Worker() : m_thread([this] { loop(); }) {}
  ~Worker() {
    post(nullptr);
    m_thread.join();
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  /// The job's completion, to be waited for by the test.
  std::future<void> post(std::function<void()> job) {
    const bool last = !job;
    std::packaged_task<void()> task(last ? std::function<void()>([] {}) : std::move(job));
    std::future<void> done = task.get_future();
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_jobs.emplace_back(std::move(task), last);
    }
    m_ready.notify_one();
    return done;
  }

  /// True when the job ran to its end within a generous limit; a job that
  /// blocks for good fails the test instead of hanging it.
  bool run(std::function<void()> job) {
    return post(std::move(job)).wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  }

 private:
  void loop() {
    for (;;) {
      std::unique_lock<std::mutex> guard(m_lock);
      m_ready.wait(guard, [this] { return !m_jobs.empty(); });
      auto [task, last] = std::move(m_jobs.front());
      m_jobs.pop_front();
      guard.unlock();
      task();
      if (last) return;
    }
  }

  std::mutex m_lock;
  std::condition_variable m_ready;
  std::deque<std::pair<std::packaged_task<void()>, bool>> m_jobs;
  std::thread m_thread;
};

/// Length of the date and time that open a trace line.
constexpr std::size_t kTraceDateLength = 17;

/// True when the text opens with "DD-MM-YY HH:MM:SS" (digits, with a valid
/// day, month, hour, minute and second).
inline bool opensWithTraceDate(const std::string& line) {
  if (line.size() < kTraceDateLength) return false;
  for (std::size_t i = 0; i < kTraceDateLength; ++i) {
    const char expected = i == 2 || i == 5 ? '-' : i == 8 ? ' ' : i == 11 || i == 14 ? ':' : '0';
    if (expected == '0' ? (line[i] < '0' || line[i] > '9') : line[i] != expected) return false;
  }
  const auto field = [&line](std::size_t at) { return (line[at] - '0') * 10 + (line[at + 1] - '0'); };
  return field(0) >= 1 && field(0) <= 31 && field(3) >= 1 && field(3) <= 12 && field(9) <= 23 && field(12) <= 59 &&
         field(15) <= 60;
}

/// Processor time the whole process has used so far.
inline std::chrono::microseconds cpuTime() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

/// Short pause for a check that something has NOT happened: a slow machine
/// can only make such a check pass, never fail.
inline void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

inline bool isPending(std::future<void>& f) { return f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready; }

inline bool finishes(std::future<void>& f) {
  return f.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

}  // namespace nettest
