/// @brief Reads arbitrary bytes as the stand-in server's registry file: a
/// damaged file is refused with RegistryError and nothing else; one that
/// reads writes back to text that reads to the same registry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "central/RegistryFile.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  yvcentral::RegistryContents contents;
  try {
    contents = yvcentral::RegistryFile::parse(text);
  } catch (const yvcentral::RegistryError&) {
    return 0;
  }
  const std::string written = yvcentral::RegistryFile::format(contents);
  const yvcentral::RegistryContents again = yvcentral::RegistryFile::parse(written);
  check(again.nextUid == contents.nextUid && again.users.size() == contents.users.size());
  check(yvcentral::RegistryFile::format(again) == written);
  return 0;
}
