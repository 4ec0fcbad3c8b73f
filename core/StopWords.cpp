/// @brief The English and French stop words, and the tests against them.
#include "core/StopWords.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>

using namespace std::string_view_literals;

namespace {

// Lower case, ISO 8859-1 bytes, in byte order (so accented words come after
// the unaccented ones that share their first letters).
constexpr std::array kEnglish = {
    "about"sv,     "actually"sv,     "after"sv,      "afterwards"sv, "again"sv,      "all"sv,        "almost"sv,
    "already"sv,   "also"sv,         "although"sv,   "always"sv,     "among"sv,      "amongst"sv,    "and"sv,
    "another"sv,   "any"sv,          "anyhow"sv,     "anyone"sv,     "anything"sv,   "anywhere"sv,   "are"sv,
    "aren"sv,      "around"sv,       "became"sv,     "because"sv,    "become"sv,     "becomes"sv,    "been"sv,
    "before"sv,    "beforehand"sv,   "begin"sv,      "beginning"sv,  "behind"sv,     "being"sv,      "below"sv,
    "beside"sv,    "besides"sv,      "between"sv,    "beyond"sv,     "both"sv,       "but"sv,        "can"sv,
    "cannot"sv,    "couldn"sv,       "did"sv,        "didn"sv,       "does"sv,       "doesn"sv,      "don"sv,
    "each"sv,      "either"sv,       "else"sv,       "elsewhere"sv,  "end"sv,        "ending"sv,     "enough"sv,
    "even"sv,      "ever"sv,         "every"sv,      "everyone"sv,   "everything"sv, "everywhere"sv, "except"sv,
    "few"sv,       "for"sv,          "found"sv,      "from"sv,       "had"sv,        "has"sv,        "hasn"sv,
    "have"sv,      "haven"sv,        "hence"sv,      "her"sv,        "here"sv,       "hereafter"sv,  "hereby"sv,
    "herein"sv,    "hereupon"sv,     "hers"sv,       "herself"sv,    "him"sv,        "himself"sv,    "his"sv,
    "how"sv,       "however"sv,      "indeed"sv,     "instead"sv,    "into"sv,       "isn"sv,        "its"sv,
    "itself"sv,    "let"sv,          "like"sv,       "likely"sv,     "made"sv,       "make"sv,       "makes"sv,
    "many"sv,      "maybe"sv,        "meantime"sv,   "meanwhile"sv,  "might"sv,      "more"sv,       "moreover"sv,
    "most"sv,      "mostly"sv,       "much"sv,       "must"sv,       "myself"sv,     "namely"sv,     "neither"sv,
    "never"sv,     "nevertheless"sv, "nor"sv,        "not"sv,        "now"sv,        "nowhere"sv,    "often"sv,
    "once"sv,      "one"sv,          "only"sv,       "onto"sv,       "other"sv,      "others"sv,     "otherwise"sv,
    "our"sv,       "ours"sv,         "ourselves"sv,  "out"sv,        "over"sv,       "overall"sv,    "own"sv,
    "perhaps"sv,   "rather"sv,       "seem"sv,       "seemed"sv,     "seeming"sv,    "seems"sv,      "several"sv,
    "she"sv,       "should"sv,       "shouldn"sv,    "since"sv,      "some"sv,       "somehow"sv,    "someone"sv,
    "something"sv, "sometime"sv,     "sometimes"sv,  "somewhere"sv,  "still"sv,      "such"sv,       "taking"sv,
    "than"sv,      "that"sv,         "the"sv,        "their"sv,      "them"sv,       "themselves"sv, "then"sv,
    "thence"sv,    "there"sv,        "thereafter"sv, "thereby"sv,    "therefore"sv,  "therein"sv,    "thereupon"sv,
    "these"sv,     "they"sv,         "this"sv,       "those"sv,      "though"sv,     "through"sv,    "throughout"sv,
    "thru"sv,      "thus"sv,         "together"sv,   "too"sv,        "toward"sv,     "towards"sv,    "unless"sv,
    "unlike"sv,    "unlikely"sv,     "until"sv,      "used"sv,       "using"sv,      "very"sv,       "was"sv,
    "wasn"sv,      "well"sv,         "were"sv,       "weren"sv,      "what"sv,       "whatever"sv,   "when"sv,
    "whence"sv,    "whenever"sv,     "where"sv,      "whereafter"sv, "whereas"sv,    "whereby"sv,    "wherein"sv,
    "whereupon"sv, "wherever"sv,     "whether"sv,    "which"sv,      "while"sv,      "whither"sv,    "who"sv,
    "whoever"sv,   "whole"sv,        "whom"sv,       "whomever"sv,   "whose"sv,      "why"sv,        "will"sv,
    "with"sv,      "within"sv,       "without"sv,    "won"sv,        "would"sv,      "wouldn"sv,     "yet"sv,
    "you"sv,       "your"sv,         "yours"sv,      "yourself"sv,   "yourselves"sv,
};

// A hex escape takes every hex digit that follows it, so a word with a letter from a to f right
// after an accented byte would have to be split into two literals.
constexpr std::array kFrench = {
    "abord"sv,    "afin"sv,      "ainsi"sv,      "ait"sv,       "aller"sv,     "allons"sv,     "alors"sv,
    "apr\xE8s"sv, "arrive"sv,    "assez"sv,      "aucun"sv,     "aucune"sv,    "aujourd"sv,    "aupr\xE8s"sv,
    "aurait"sv,   "aussi"sv,     "aussitot"sv,   "autant"sv,    "autour"sv,    "autre"sv,      "autres"sv,
    "aux"sv,      "avaient"sv,   "avait"sv,      "avant"sv,     "avec"sv,      "avez"sv,       "avoir"sv,
    "avons"sv,    "ayant"sv,     "beaucoup"sv,   "car"sv,       "cela"sv,      "celle"sv,      "celles"sv,
    "celui"sv,    "cependant"sv, "certain"sv,    "certaines"sv, "certains"sv,  "ces"sv,        "cet"sv,
    "cette"sv,    "ceux"sv,      "chaque"sv,     "chez"sv,      "chose"sv,     "choses"sv,     "comme"sv,
    "comment"sv,  "dans"sv,      "deja"sv,       "dej\xE0"sv,   "depuis"sv,    "des"sv,        "desormais"sv,
    "devez"sv,    "devrait"sv,   "dimanche"sv,   "dire"sv,      "dis"sv,       "dit"sv,        "doit"sv,
    "doivent"sv,  "donc"sv,      "dont"sv,       "d\xE8s"sv,    "d\xE9ja"sv,   "d\xE9j\xE0"sv, "d\xE9sormais"sv,
    "elle"sv,     "elles"sv,     "encore"sv,     "enfin"sv,     "ensuite"sv,   "entre"sv,      "est"sv,
    "etc"sv,      "etre"sv,      "eux"sv,        "faire"sv,     "fait"sv,      "faites"sv,     "faut"sv,
    "fois"sv,     "font"sv,      "hui"sv,        "ici"sv,       "ils"sv,       "jamais"sv,     "jeudi"sv,
    "jusqu"sv,    "laquelle"sv,  "les"sv,        "leur"sv,      "leurs"sv,     "lors"sv,       "lorsque"sv,
    "lui"sv,      "lundi"sv,     "maintenant"sv, "mais"sv,      "mardi"sv,     "mercredi"sv,   "mes"sv,
    "mettre"sv,   "mis"sv,       "mon"sv,        "m\xEAme"sv,   "m\xEAmes"sv,  "nos"sv,        "notamment"sv,
    "notre"sv,    "nous"sv,      "ont"sv,        "outre"sv,     "par"sv,       "parfois"sv,    "pas"sv,
    "pendant"sv,  "peut"sv,      "peuvent"sv,    "plupart"sv,   "plusieurs"sv, "plut\xF4t"sv,  "pour"sv,
    "pourquoi"sv, "pourrait"sv,  "puisque"sv,    "quand"sv,     "quant"sv,     "que"sv,        "quel"sv,
    "quelle"sv,   "quelque"sv,   "quelques"sv,   "qui"sv,       "quoi"sv,      "quoique"sv,    "samedi"sv,
    "sans"sv,     "selon"sv,     "sera"sv,       "serait"sv,    "seront"sv,    "ses"sv,        "seulement"sv,
    "sinon"sv,    "soient"sv,    "soit"sv,       "son"sv,       "sont"sv,      "sous"sv,       "souvent"sv,
    "sur"sv,      "surtout"sv,   "s\xFBr"sv,     "tandis"sv,    "tant"sv,      "telle"sv,      "tels"sv,
    "tes"sv,      "toujours"sv,  "tous"sv,       "tout"sv,      "toute"sv,     "toutes"sv,     "tr\xE8s"sv,
    "une"sv,      "vendredi"sv,  "vos"sv,        "votre"sv,     "vous"sv,      "\xE9taient"sv, "\xE9tait"sv,
    "\xE9tant"sv, "\xEAtes"sv,   "\xEAtre"sv,
};

// A word added or dropped means changing these counts too. Together they bound the table's load:
// at most 229 + 178 = 407 of its 1024 slots are filled.
static_assert(kEnglish.size() == 229);
static_assert(kFrench.size() == 178);
// In byte order, as EnglishStopWords and FrenchStopWords give them.
static_assert(std::is_sorted(kEnglish.begin(), kEnglish.end()));
// string_view compares bytes as unsigned, whatever the sign of char, which is why the words
// starting with 0xE9 and 0xEA stand after "vous".
static_assert(std::is_sorted(kFrench.begin(), kFrench.end()));

// Both lists in one open-addressing table of packed words: a word of at
// most 12 bytes is two numbers (its first 8 bytes; the others and its
// length), so one probe compares it whole with a listed word, and tells in
// which lists that is.
class CStopTable {
 public:
  // One bit per list, so that a slot can carry both and a caller can mask the ones it wants. Zero
  // is kept for an empty slot.
  static constexpr std::uint8_t kEnglishList = 1, kFrenchList = 2;

  // Fills the table and the filter from both lists; nothing is changed or removed afterwards, and
  // the probing in Lists relies on that.
  CStopTable() {
    for (std::string_view w : kEnglish) Enter(w, kEnglishList);
    for (std::string_view w : kFrench) Enter(w, kFrenchList);
  }

  /// The lists that hold the word (length bytes, ending with a zero byte),
  /// 0 for none. Nothing past the word's first zero byte is read.
  std::uint8_t Lists(const char* word, std::size_t length) const {
    // The length limit also keeps the packing below within its two numbers. Testing the first byte
    // makes it certain that the second may be read, if only as the terminating zero.
    if (word == nullptr || length > kLongest || word[0] == '\0') return 0;
    // Most words are no stop word and are told apart by their length and
    // first two bytes alone (the second is read: the first is not the end).
    if (!m_filter.test(FilterBit(length, word[0], word[1]))) return 0;
    // The length sits in the top byte of the second number, clear of the word's bytes 8 to 11,
    // which take its low four. "the" packs to 0x656874 and 3 << 56; "themselves" has its last two
    // letters in the second number, as 0x7365 below the length 10.
    std::uint64_t key[2] = {0, static_cast<std::uint64_t>(length) << 56};
    for (std::size_t i = 0; i < length; ++i) {
      if (word[i] == '\0') return 0;  // no listed word holds one
      key[i / 8] |= static_cast<std::uint64_t>(static_cast<unsigned char>(word[i])) << (8 * (i % 8));
    }
    // The whole word must match, up to its terminating zero: a length that
    // does not match the text finds nothing.
    if (word[length] != '\0') return 0;
    // Linear probing, wrapping at the end of the table. It needs no count of steps, because the
    // table always has empty slots to stop at.
    for (std::size_t i = Hash(key); ; i = (i + 1) % kSlots) {
      const Slot& slot = m_slots[i];
      // Enter would have used this empty slot for the word, so the word cannot stand further on.
      if (slot.lists == 0) return 0;
      if (slot.key[0] == key[0] && slot.key[1] == key[1]) return slot.lists;
    }
  }

 private:
  // Bytes 8 to 11 and the length share the second number, so a larger limit has to leave its top
  // byte free.
  static constexpr std::size_t kLongest = 12;
  // Must stay above the number of listed words, or a search for an unlisted word would never meet
  // an empty slot. Hash yields 10 bits, just enough to reach each of the 1024 slots.
  static constexpr std::size_t kSlots = 1024;
  struct Slot {
    std::uint64_t key[2];
    // The list bits of the word held here; 0 marks the slot as empty, whatever its key holds.
    std::uint8_t lists;
  };

  // Mixes both numbers into a starting slot. The products wrap modulo 2^64 and carries only move
  // upwards, so the top bits depend on the most input; the shift by 54 keeps those ten, 0 to 1023.
  // Enter and Lists must pack their keys alike, or a listed word would be sought from the wrong
  // slot.
  static std::size_t Hash(const std::uint64_t key[2]) {
    std::uint64_t h = (key[0] ^ (key[1] * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(h >> 54) % kSlots;
  }

  // Maps the length and the first two bytes to a bit from 0 to 4095. Different words may share a
  // bit, which costs a needless probe but never a wrong answer, since the whole key is compared
  // later. For "the" the packed value is 0x37468.
  static std::size_t FilterBit(std::size_t length, char a, char b) {
    std::uint32_t h = (static_cast<std::uint32_t>(length) << 16) | (static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 8) |
                      static_cast<unsigned char>(b);
    // The product wraps at 32 bits, and its top 12 bits are kept.
    return (h * 0x9E3779B1u) >> (32 - kFilterBitsLog);
  }

  // Adds a word of 3 to 12 bytes, as the assertions on the lists guarantee; a longer one could run
  // past the key. The filter bit has to be set as well, since Lists gives up on a word whose bit
  // is clear.
  void Enter(std::string_view w, std::uint8_t list) {
    m_filter.set(FilterBit(w.size(), w[0], w[1]));
    std::uint64_t key[2] = {0, static_cast<std::uint64_t>(w.size()) << 56};
    for (std::size_t i = 0; i < w.size(); ++i)
      key[i / 8] |= static_cast<std::uint64_t>(static_cast<unsigned char>(w[i])) << (8 * (i % 8));
    // Stops at an empty slot or at the one already holding this word, so a word entered from both
    // lists takes one slot.
    std::size_t i = Hash(key);
    while (m_slots[i].lists != 0 && (m_slots[i].key[0] != key[0] || m_slots[i].key[1] != key[1])) i = (i + 1) % kSlots;
    m_slots[i].key[0] = key[0];
    m_slots[i].key[1] = key[1];
    // Adds the bit instead of assigning it: a word in both lists ends with 1 | 2 = 3.
    m_slots[i].lists |= list;
  }

  // The braces zero the slots, so all of them start out empty.
  std::array<Slot, kSlots> m_slots{};
  static constexpr unsigned kFilterBitsLog = 12;
  std::bitset<std::size_t{1} << kFilterBitsLog> m_filter;
};

// Below 3 bytes an entry would be pointless, as InLists answers before it looks at the table. The
// upper bound repeats kLongest and has to change with it; "nevertheless" reaches it exactly.
constexpr bool FitsTheTable(std::string_view w) {
  return w.size() >= 3 && w.size() <= 12;
}
static_assert(std::all_of(kEnglish.begin(), kEnglish.end(), FitsTheTable));
static_assert(std::all_of(kFrench.begin(), kFrench.end(), FitsTheTable));

// Built on the first call that needs a look-up. The language makes that initialisation safe
// between threads, and the table is only read afterwards.
const CStopTable& Table() {
  static const CStopTable table;
  return table;
}

// Short words, and zero or negative lengths, count as stop words without word being read, so it
// may be null there. This also keeps a negative length from becoming a huge unsigned one.
bool InLists(const char* word, int length, std::uint8_t lists) {
  if (length < 3) return true;
  return (Table().Lists(word, static_cast<std::size_t>(length)) & lists) != 0;
}

}  // namespace

bool IsEnglishStopWord(const char* word, int length) {
  return InLists(word, length, CStopTable::kEnglishList);
}

// Accents must be single bytes: "tr\xE8s" is found with length 4, but its UTF-8 form has 5 bytes
// and matches nothing.
bool IsFrenchStopWord(const char* word, int length) {
  return InLists(word, length, CStopTable::kFrenchList);
}

// The mask holds both bits, so a word from either list gives a non-zero result after a single
// search.
bool IsStopWord(const char* word, int length) {
  return InLists(word, length, CStopTable::kEnglishList | CStopTable::kFrenchList);
}

// The span refers to the constant array itself, so it stays valid for the whole run and does not
// cause the table to be built.
std::span<const std::string_view> EnglishStopWords() {
  return kEnglish;
}

std::span<const std::string_view> FrenchStopWords() {
  return kFrench;
}
