/*
 * Loads the small test module through yv::Library, calls its function and unloads it, then tries
 * paths and handles that must be refused. Unloading is observed from two sides: the path leaves
 * the process's memory map, and the module's destructor sets an environment variable whose name
 * the test hands over beforehand.
 */
#include "platform/Library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

bool Mapped(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find(path) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TEST(Library, OpensByAbsolutePathFindsNamesAndUnmapsOnClose) {
  const std::string path = YV_LIBRARY_MODULE;
  // The flag variable holds the name of a second variable, which the destructor sets to 1.
  // Clearing that one first keeps a leftover value from passing the test.
  setenv("YVLIB_UNLOAD_FLAG", "YVLIB_UNLOADED", 1);
  unsetenv("YVLIB_UNLOADED");
  HMODULE library = yv::Library::Open(path);
  ASSERT_NE(library, nullptr) << yv::Library::Error();
  EXPECT_TRUE(yv::Library::Error().empty());
  EXPECT_TRUE(Mapped(path));

  auto answer = reinterpret_cast<int (*)()>(yv::Library::Symbol(library, "yvlib_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(yv::Library::Symbol(library, "yvlib_missing"), nullptr);
  EXPECT_NE(yv::Library::Error().find("yvlib_missing"), std::string::npos);

  yv::Library::Close(library);
  EXPECT_FALSE(Mapped(path));
  EXPECT_STREQ(std::getenv("YVLIB_UNLOADED"), "1");
}

TEST(Library, RefusesWhatIsNotAnAbsolutePathOrCannotBeLoaded) {
  // A bare name would go through the loader's search order.
  const char* refused[] = {"libYVLibraryModule.so", "./libYVLibraryModule.so", "", "/nonexistent/libX.so"};
  for (const char* path : refused) {
    EXPECT_EQ(yv::Library::Open(path), nullptr) << path;
    EXPECT_FALSE(yv::Library::Error().empty()) << path;
  }
  EXPECT_EQ(yv::Library::Symbol(nullptr, "yvlib_answer"), nullptr);
  yv::Library::Close(nullptr);
}
