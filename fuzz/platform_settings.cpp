/// @brief Reads arbitrary bytes as the settings file, then writes to it: a
/// value written reads back, and the file a write leaves always reads
/// without a damaged line, whatever names and texts it took from the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/CYVRegistry.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::string folder() {
  static std::string path = [] {
    // In memory when the machine has it: every write syncs its files.
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "yvfuzz-settings-XXXXXX").string();
    check(mkdtemp(pattern.data()) != nullptr);
    setenv("YV_CONFIG_DIR", pattern.c_str(), 1);
    return pattern;
  }();
  static bool cleanup = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    });
    return true;
  }();
  (void)cleanup;
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string dir = folder();
  const std::string damaged = dir + "/user.reg.damaged";
  std::filesystem::remove(damaged);
  std::ofstream(dir + "/user.reg", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  CYVRegistry reg;
  std::string before = reg.GetString("Options", "Language", "unset");
  (void)reg.GetDWord("", "Current Base", 7);
  // A name and a text of the input's own bytes.
  std::string text(reinterpret_cast<const char*>(data), size < 32 ? size : 32);
  reg.SetString("Fuzz \"section\"", text, text);
  check(reg.GetString("fuzz \"SECTION\"", text, "missing") == text.substr(0, text.find('\0')));
  check(reg.GetString("Options", "Language", "unset") == before);  // the write kept what read
  std::filesystem::remove(damaged);
  reg.SetDWord("Fuzz", "Second", 2);
  check(!std::filesystem::exists(damaged));  // what a write leaves parses whole
  return 0;
}
