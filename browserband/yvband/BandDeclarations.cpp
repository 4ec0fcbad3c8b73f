/// @brief Declaration codes and their texts.
#include "browserband/yvband/BandDeclarations.h"

#include <array>

namespace yvband {
namespace {

// Turns a declaration code into its style text through a table built once, on the first request,
// and indexed by code afterwards.
constexpr const char* kUnderline = " text-decoration:underline; ";
constexpr std::array<const char*, kColourCount> kColours = {
    "",
    "color:#000000; background-color:#00FFFF;",
    "color:#0000C0; background-color:#FFFF00;",
    "color:#0000C0; background-color:#FFFF33;",
    "color:#0000C0; background-color:#FFFF66;",
    "color:#0000C0; background-color:#FFFF99;",
    "color:#0000C0; background-color:#FFFFCC;",
};

std::array<std::string, kDeclarationCount> MakeTexts() {
  std::array<std::string, kDeclarationCount> texts;
  for (unsigned i = 0; i < kColourCount; ++i) {
    texts[i] = kColours[i];
    // The underlined twin sits kColourCount further on: colour 1 is code 1 plain and code 8
    // underlined.
    texts[i + kColourCount] = std::string(kUnderline) + kColours[i];
  }
  return texts;
}

}  // namespace

const std::string& DeclarationText(unsigned code) {
  static const std::array<std::string, kDeclarationCount> texts = MakeTexts();
  // A code past the table falls back to entry 0, no declaration.
  return texts[code < kDeclarationCount ? code : 0];
}

}  // namespace yvband
