/// @brief The band's word matching: normalisation, word lists and CountMatches.
///
/// Page text is Unicode and the program's words reach the band as UTF-8, so
/// the band works on UTF-8. Normalising a text: append a blank, lower-case
/// with the project's Latin-1 rule (A-Z and U+00C0-U+00DE except U+00D7; every
/// other code point unchanged), fold é è ê ë à â ä ù ü î ì ï ô ö ç to
/// e e e e a a a u u i i i o o c, delete ".", ",", ";" and ":", and make the
/// apostrophes ' U+2018 U+2019 blanks. Words are the pieces between blanks
/// (U+0020), empty pieces skipped. û is not folded.
///
/// The folds and the apostrophes are those of the program's own words: it
/// folds ë ä ü ï ö as well and ends a word at an apostrophe, so a page's
/// "Noël" or "l'étang" reads "noel" and "etang" there. The program leaves
/// capitals unfolded ("École" is its "école"), so its words are normalised
/// too as they come to the band: both sides of every comparison then have
/// one form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace yvband {

/// Writes the normalised form of text, without the trailing blank, from dst
/// on, and returns its end: at most text.size() bytes. The mapping works code
/// point by code point, so the normalised form of a concatenation is the
/// concatenation of the normalised parts.
char* NormaliseInto(char* dst, std::string_view text);
/// The same, appended to out.
void AppendNormalised(std::string& out, std::string_view text);
/// Normalises text, a run of pieces ending at the offsets ends (ascending),
/// from dst on in one sweep, each piece as if alone; bounds[k] gets
/// where piece k's normal form ends, relative to dst. Returns the end.
char* NormalisePieces(char* dst, std::string_view text, const std::uint32_t* ends, std::size_t pieces,
                      std::size_t* bounds);
/// The normalised text, with its trailing blank.
std::string Normalise(std::string_view text);
/// The words of a text once normalised.
std::vector<std::string> NormalisedWords(std::string_view text);

/// Calls f(word) for each non-empty piece between blanks.
template <typename F>
void ForEachWord(std::string_view text, F&& f) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) f(text.substr(start, end - start));
    start = end + 1;
  }
}

struct WordHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

/// A list of words (the profile list, the keyword list), in the order they
/// came, with a set for the lookups.
class WordList {
 public:
  void Add(std::string word);
  void Clear();
  bool Empty() const { return m_words.empty(); }
  const std::vector<std::string>& Words() const { return m_words; }
  bool Contains(std::string_view word) const { return m_set.find(word) != m_set.end(); }

 private:
  std::vector<std::string> m_words;
  std::unordered_set<std::string, WordHash, std::equal_to<>> m_set;
};

/// Flags of words (profile word, keyword) for looking up every word of a
/// page once: a small open-addressing table with a hash that reads eight
/// bytes at a time, since page words are looked up by the hundred thousand.
class WordFlags {
 public:
  void Clear();
  /// Adds flags to the word's.
  void Add(std::string_view word, unsigned char flags);
  /// The word's flags, 0 for a word not listed.
  unsigned char Find(std::string_view word) const;

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    unsigned char flags = 0;  // 0: empty slot
  };
  static std::uint64_t Hash(std::string_view word);
  /// A bit of the filter by length and first and last bytes: a page word
  /// whose bit is clear is not listed, without hashing it.
  static std::size_t FilterBit(std::string_view word) {
    const auto c = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(word[i])); };
    return (word.size() * 0x9E37 ^ c(0) << 5 ^ c(word.size() - 1) << 9 ^ c(word.size() / 2)) & (kFilterBits - 1);
  }
  void Grow();

  static constexpr std::size_t kFilterBits = 1 << 15;
  std::vector<std::uint64_t> m_filter = std::vector<std::uint64_t>(kFilterBits / 64);
  std::vector<Slot> m_slots;
  std::string m_text;  // the words end to end
  std::size_t m_count = 0;
};

/// The number of words of the normalised text that equal (exactly) an entry
/// of the list.
int CountMatches(const WordList& list, std::string_view text);

/// The longest prefix of text that is at most maxBytes long and does not end
/// inside a UTF-8 sequence.
std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes);

}  // namespace yvband
