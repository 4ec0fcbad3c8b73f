/// @brief Normalisation and word counting of the band.
#include "browserband/yvband/BandText.h"

#include <array>

namespace yvband {
namespace {

// What the second byte of a two-byte sequence led by 0xC3 (U+00C0-U+00FF)
// becomes: a positive value is an ASCII letter the code point folds to, a
// negative one the new second byte (lower-cased), 0 unchanged.
constexpr std::array<int, 64> MakeLatin1Table() {
  std::array<int, 64> t{};
  for (int i = 0; i < 64; ++i) {
    int cp = 0xC0 + i;
    if (cp <= 0xDE && cp != 0xD7) cp += 0x20;  // Latin-1 lower case
    switch (cp) {
      case 0xE9: case 0xE8: case 0xEA: t[i] = 'e'; break;  // é è ê
      case 0xE0: case 0xE2: t[i] = 'a'; break;             // à â
      case 0xF9: t[i] = 'u'; break;                        // ù
      case 0xEE: case 0xEC: t[i] = 'i'; break;             // î ì
      case 0xF4: t[i] = 'o'; break;                        // ô
      case 0xE7: t[i] = 'c'; break;                        // ç
      default: t[i] = (cp == 0xC0 + i) ? 0 : -(0x80 + (cp - 0xC0)); break;
    }
  }
  return t;
}
constexpr std::array<int, 64> kLatin1 = MakeLatin1Table();

}  // namespace

void AppendNormalised(std::string& out, std::string_view text) {
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '.' || c == ',' || c == ';' || c == ':') continue;
      if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 0x20);
      out.push_back(static_cast<char>(c));
    } else if (c == 0xC3 && i + 1 < n && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      unsigned char second = static_cast<unsigned char>(text[i + 1]);
      int mapped = kLatin1[second - 0x80];
      ++i;
      if (mapped > 0) {
        out.push_back(static_cast<char>(mapped));
      } else {
        out.push_back(static_cast<char>(0xC3));
        out.push_back(static_cast<char>(mapped < 0 ? -mapped : second));
      }
    } else {
      // Other code points (and stray bytes) pass unchanged.
      out.push_back(static_cast<char>(c));
    }
  }
}

std::string Normalise(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  AppendNormalised(out, text);
  out.push_back(' ');
  return out;
}

std::vector<std::string> NormalisedWords(std::string_view text) {
  std::vector<std::string> words;
  ForEachWord(Normalise(text), [&](std::string_view w) { words.emplace_back(w); });
  return words;
}

void WordList::Add(std::string word) {
  m_set.insert(word);
  m_words.push_back(std::move(word));
}

void WordList::Clear() {
  m_words.clear();
  m_set.clear();
}

int CountMatches(const WordList& list, std::string_view text) {
  if (list.Empty()) return 0;
  int count = 0;
  ForEachWord(Normalise(text), [&](std::string_view w) { count += list.Contains(w) ? 1 : 0; });
  return count;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t end = maxBytes;
  // Step back over continuation bytes to the start of the cut sequence.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace yvband
