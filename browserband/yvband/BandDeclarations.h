/// @brief The style declarations of the highlight markup.
///
/// A marked word's span carries " text-decoration:underline; " when the word
/// is a profile word, then one colour: black on cyan for a keyword, otherwise
/// a yellow by the density of profile words in its sentence. The pair is
/// coded in one number, so that a batch of marks sends small numbers and one
/// table of texts.
#pragma once

#include <string>

namespace yvband {

/// The colour part of a declaration.
enum class Colour : unsigned {
  None = 0,
  Keyword,     // black on cyan
  Density16,   // more than 16 profile words in the sentence
  Density8,
  Density4,
  Density2,
  Density1,    // 2 profile words
};
inline constexpr unsigned kColourCount = 7;
inline constexpr unsigned kDeclarationCount = 2 * kColourCount;

/// The code of a word's declarations: its colour, plus kColourCount when it
/// is underlined. 0 means no declaration at all (the word stays unmarked).
constexpr unsigned Declarations(int density, bool isKeyword, bool isProfileWord) {
  Colour colour = Colour::None;
  if (isKeyword) colour = Colour::Keyword;
  else if (density > 16) colour = Colour::Density16;
  else if (density > 8) colour = Colour::Density8;
  else if (density > 4) colour = Colour::Density4;
  else if (density > 2) colour = Colour::Density2;
  else if (density > 1) colour = Colour::Density1;
  return static_cast<unsigned>(colour) + (isProfileWord ? kColourCount : 0);
}
/// The declaration text of a code, as it goes into the span's style.
const std::string& DeclarationText(unsigned code);

}  // namespace yvband
