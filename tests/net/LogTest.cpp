/*
 * Checks the trace lines that Log sends to std::cout, first for their exact text, then for staying
 * whole while eight threads write at once. The output is copied out before the capture ends and
 * parsed afterwards. Dates are checked by form only; everything from kTraceDateLength on is
 * compared exactly.
 */
#include "net/base/Log.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/base/Thread.h"
#include "tests/net/NetTestSupport.h"

using nettest::kTraceDateLength;
using nettest::opensWithTraceDate;
using xnf::base::Log;
using xnf::base::String;
using xnf::base::Thread;

TEST(Log, ATraceLineHasTheExactLayout) {
  std::string output;
  {
    nettest::CaptureStdout capture;
    Log::trace("Socket", "connect", "refused");
    // Here the caller supplies level and thread id, which trace() fills in itself.
    Log::instance().write("free text", "LEVEL", "abc", 0);
    output = capture.text();
  }
  const std::string id = Thread::currentThreadIdText().toCString();
  std::istringstream in(output);
  std::string first, second, extra;
  ASSERT_TRUE(std::getline(in, first) && std::getline(in, second)) << output;
  EXPECT_FALSE(std::getline(in, extra)) << output;
  // getline also accepts a last line without its newline, so that needs a check of its own.
  EXPECT_EQ(output.back(), '\n');
  for (const std::string* line : {&first, &second}) EXPECT_TRUE(opensWithTraceDate(*line)) << *line;
  EXPECT_EQ(first.substr(kTraceDateLength), "\t[" + id + "] \tTRACE\tSocket\tconnect\trefused");
  EXPECT_EQ(second.substr(kTraceDateLength), "\t[abc] \tLEVEL\tfree text");
}

TEST(Log, LinesStayWholeWhenManyThreadsTrace) {
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::string output;
  std::map<std::string, int> threadOfId;
  {
    nettest::CaptureStdout capture;
    std::vector<std::thread> threads;
    // Sized up front, so each thread writes its own element without a lock.
    std::vector<std::string> ids(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, &ids] {
        ids[t] = Thread::currentThreadIdText().toCString();
        for (int i = 0; i < kLines; ++i) {
          String message("line ");
          message += std::int32_t{t};
          message += " ";
          // Lengths run from 0 to 36 and start again at i = 37, so lost or swapped neighbours
          // show.
          message += String(std::string(static_cast<std::size_t>(i % 37), 'x').c_str());
          Log::trace("Test", "threads", message);
        }
      });
    }
    // Joining first makes both the buffer and ids complete and free of concurrent writes.
    for (auto& thread : threads) thread.join();
    output = capture.text();
    for (int t = 0; t < kThreads; ++t) threadOfId[ids[t]] = t;
  }

  // Each line: date, "\t[" id "] \tTRACE\tTest\tthreads\tline " t " " and
  // i % 37 times "x", the lines of one thread in their order.
  std::istringstream in(output);
  std::string line;
  std::vector<int> counts(kThreads, 0);
  int total = 0;
  while (std::getline(in, line)) {
    ASSERT_TRUE(opensWithTraceDate(line)) << line;
    const std::string rest = line.substr(kTraceDateLength);
    const std::size_t close = rest.find(']');
    ASSERT_TRUE(rest.compare(0, 2, "\t[") == 0 && close != std::string::npos) << line;
    // For "\t[12] " close is 4, so two characters from offset 2 give "12".
    const auto owner = threadOfId.find(rest.substr(2, close - 2));
    ASSERT_NE(owner, threadOfId.end()) << line;
    const int t = owner->second;
    // Lines seen so far from this thread equal the i of its next one: after 38 lines, 38 % 37 asks
    // for one "x".
    const std::string expected = "] \tTRACE\tTest\tthreads\tline " + std::to_string(t) + " " +
                                 std::string(static_cast<std::size_t>(counts[t] % 37), 'x');
    EXPECT_EQ(rest.substr(close), expected) << line;
    ++counts[t];
    ++total;
  }
  // Lines missing at a thread's end break no sequence above; only these counts reveal them.
  EXPECT_EQ(total, kThreads * kLines);
  for (int count : counts) EXPECT_EQ(count, kLines);
}
