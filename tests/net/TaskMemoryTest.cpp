#include "net/base/TaskMemory.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

using xnf::base::TaskMemory;

/// A thread of the framework's, which caches blocks while it runs.
template <class Body>
std::thread frameworkThread(Body body) {
  return std::thread([body] {
    TaskMemory::threadStarted();
    body();
    TaskMemory::threadEnding();
  });
}

TEST(TaskMemory, BlocksFreedOnOneThreadAreReusedByAnother) {
  constexpr int kBlocks = 300;  // several batches
  std::vector<void*> made;
  std::thread maker = frameworkThread([&] {
    for (int i = 0; i < kBlocks; ++i) made.push_back(TaskMemory::allocate(100));
  });
  maker.join();
  // The freeing thread keeps one batch and hands the rest on; what it still
  // holds goes back too when it ends.
  std::thread freer = frameworkThread([&] {
    for (void* block : made) TaskMemory::release(block, 100);
  });
  freer.join();

  // The depot hands out the batches given back last first: these.
  const std::set<void*> freed(made.begin(), made.end());
  std::vector<void*> again;
  std::thread user = frameworkThread([&] {
    for (int i = 0; i < kBlocks; ++i) again.push_back(TaskMemory::allocate(128));  // the same size class
  });
  user.join();
  int reused = 0;
  for (void* block : again) reused += freed.count(block) != 0 ? 1 : 0;
  EXPECT_EQ(reused, kBlocks);
  EXPECT_EQ(std::set<void*>(again.begin(), again.end()).size(), again.size()) << "no block handed out twice";
  for (void* block : again) TaskMemory::release(block, 128);

  // Other sizes keep to their own classes; large requests are not pooled.
  void* small = TaskMemory::allocate(40);
  void* large = TaskMemory::allocate(TaskMemory::kLargestPooled + 1);
  EXPECT_EQ(freed.count(small), 0u);
  EXPECT_EQ(freed.count(large), 0u);
  TaskMemory::release(small, 40);
  TaskMemory::release(large, TaskMemory::kLargestPooled + 1);
}

TEST(TaskMemory, AThreadOfAnotherOwnerNeitherKeepsNorTakesPooledBlocks) {
  // The framework's shut-down empties the depot first.
  TaskMemory::releaseFree();
  std::vector<void*> made;
  std::thread framework = frameworkThread([&] {
    for (int i = 0; i < 200; ++i) made.push_back(TaskMemory::allocate(100));
    for (void* block : made) TaskMemory::release(block, 100);
  });
  framework.join();
  // The program's thread gets nothing from the depot, and what it frees
  // goes straight back to the allocator.
  const std::set<void*> pooled(made.begin(), made.end());
  void* own = TaskMemory::allocate(100);
  EXPECT_EQ(pooled.count(own), 0u);
  TaskMemory::release(own, 100);
  TaskMemory::releaseFree();
}
