/// @brief What the core remembers of its requests: bounded tables, windows that are gone, answers taken once, requests
/// that expire.
#include <set>

#include <gtest/gtest.h>

#include "peerseek/CPeerRequestMemory.h"

namespace {

using Memory = CPeerRequestMemory;

TEST(RequestMemory, ReplyWindowsAreTheNewestNamedThatStillExist) {
  std::set<yv::WindowId> existing;
  Memory memory([&](yv::WindowId w) { return existing.count(w) != 0; });
  for (yv::WindowId w = 1; w <= Memory::kMaxReplyWindows + 1; ++w) {
    existing.insert(w);
    memory.nameWindow(w);
  }
  memory.nameWindow(0);
  EXPECT_FALSE(memory.isReplyWindow(0));
  EXPECT_FALSE(memory.isReplyWindow(1));  // the oldest made room
  EXPECT_TRUE(memory.isReplyWindow(2));
  EXPECT_FALSE(memory.isReplyWindow(999));
  existing.erase(2);
  EXPECT_FALSE(memory.isReplyWindow(2));
  existing.insert(2);  // a new window of that number was never named
  EXPECT_FALSE(memory.isReplyWindow(2));
}

TEST(RequestMemory, AnItemAnswerIsTakenOnceForTheReferenceWindowAndOwnerOfARequest) {
  Memory memory([](yv::WindowId) { return true; });
  memory.noteItemRequest(0x4D, 7, 3);
  EXPECT_FALSE(memory.takeItemAnswer(0x4D, 7, 4));
  EXPECT_FALSE(memory.takeItemAnswer(0x4D, 8, 3));
  EXPECT_TRUE(memory.takeItemAnswer(0x4D, 7, 3));
  EXPECT_FALSE(memory.takeItemAnswer(0x4D, 7, 3));
  for (std::uint32_t ref = 0; ref <= Memory::kMaxItemRequests; ++ref) memory.noteItemRequest(ref, 7, 3);
  EXPECT_FALSE(memory.takeItemAnswer(0, 7, 3));
  EXPECT_TRUE(memory.takeItemAnswer(1, 7, 3));
}

TEST(RequestMemory, AContactRequestWaitsForItsCardALimitedTime) {
  Memory memory;
  const auto t0 = Memory::Clock::time_point{};
  memory.noteContactRequest(3, 21, t0);
  memory.noteContactRequest(3, 22, t0);
  EXPECT_FALSE(memory.takeContactCard(4, 21, t0));
  EXPECT_TRUE(memory.takeContactCard(3, 21, t0 + Memory::kContactWait - std::chrono::seconds(1)));
  EXPECT_FALSE(memory.takeContactCard(3, 21, t0));
  EXPECT_FALSE(memory.takeContactCard(3, 22, t0 + Memory::kContactWait));
}

TEST(RequestMemory, AQueryIsVouchedForWhenSentOrLaunchedBeforeTheMemoryBeganAndNotWhenLaunchedUnsent) {
  CPeerRequestMemory memory([](yv::WindowId) { return true; });
  // Never seen launched: running in the base, it may be answered from an
  // earlier start of the plug-in.
  EXPECT_TRUE(memory.vouchesFor(7));
  memory.noteUnsentLaunch(7);
  EXPECT_FALSE(memory.vouchesFor(7));
  memory.noteQuery(7);
  EXPECT_TRUE(memory.vouchesFor(7));
  // Sent once, launched unsent later: the first copies may still answer.
  memory.noteUnsentLaunch(7);
  EXPECT_TRUE(memory.vouchesFor(7));
}

}  // namespace
