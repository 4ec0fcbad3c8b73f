/// @brief Writes the legacy writer's sample base once per version group
/// into a folder: the seeds of the legacy base fuzz target
/// (fuzz/corpus/core_legacy_base/), beside the hand-annotated fixtures.
#include "tests/core/LegacyBaseWriter.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  namespace lg = yvtest::legacy;
  for (int version : {3, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17}) {
    lg::Base base = lg::Sample(version);
    // The fuzz target fills the peer slot of its queries, and no other.
    base.queries[0].blocks = lg::PeerBlock(version, 1, 0, 1, 1);
    std::string name = std::string(argv[1]) + "/group-v" + std::to_string(version) + ".yvs";
    std::ofstream out(name, std::ios::binary);
    out << lg::Write(base);
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", name.c_str());
      return 1;
    }
  }
  return 0;
}
