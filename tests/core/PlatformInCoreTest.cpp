// The platform layer lives once per process, inside the model library: what
// a test (or the program) registers is what the model's sends reach.
#include "core/CYVTrie.h"
#include "platform/Messages.h"
#include "platform/UiHooks.h"
#include "tests/support/RecordingReceiver.h"
#include "tests/support/ThreadReceiver.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

std::string LibraryOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return std::string();
  return info.dli_fname;
}

}  // namespace

TEST(PlatformInCore, RegistryAndHooksComeFromTheModelLibrary) {
  // A second copy linked into the test would have its own registry, and
  // the model's notifications would never reach the test's receivers.
  EXPECT_NE(LibraryOf(reinterpret_cast<const void*>(&yv::SendMessage)).find("libYVCore.so"), std::string::npos);
  EXPECT_NE(LibraryOf(reinterpret_cast<const void*>(&yv::RegisterReceiver)).find("libYVCore.so"), std::string::npos);
  EXPECT_NE(LibraryOf(reinterpret_cast<const void*>(&yv::ShowMessageBox)).find("libYVCore.so"), std::string::npos);
  EXPECT_EQ(LibraryOf(reinterpret_cast<const void*>(&yv::SendMessage)),
            LibraryOf(reinterpret_cast<const void*>(&CYVTrie::FindLetter)));
}

TEST(PlatformInCore, ReceiversOfTheTestGetMessagesAcrossThreads) {
  yvtest::ThreadReceiver receiver;
  std::string line = "Chargement";
  yv::SendMessage(receiver.Handle(), WM_YV_LOG_TEXT, reinterpret_cast<WPARAM>(&line), 0);
  auto messages = receiver.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Chargement");
  EXPECT_EQ(messages[0].thread, receiver.ThreadId());
}
