// The stop word lists, byte for byte in ISO 8859-1, and the exact-match
// rules of the two tests.
#include "core/StopWords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The lists as published, blank-separated.
const char* const kEnglish =
    "about actually after afterwards again all almost already also although always among amongst and "
    "another any anyhow anyone anything anywhere are aren around became because become becomes been "
    "before beforehand begin beginning behind being below beside besides between beyond both but can "
    "cannot couldn did didn does doesn don each either else elsewhere end ending enough even ever every "
    "everyone everything everywhere except few for found from had has hasn have haven hence her here "
    "hereafter hereby herein hereupon hers herself him himself his how however indeed instead into isn "
    "its itself let like likely made make makes many maybe meantime meanwhile might more moreover most "
    "mostly much must myself namely neither never nevertheless nor not now nowhere often once one only "
    "onto other others otherwise our ours ourselves out over overall own perhaps rather seem seemed "
    "seeming seems several she should shouldn since some somehow someone something sometime sometimes "
    "somewhere still such taking than that the their them themselves then thence there thereafter "
    "thereby therefore therein thereupon these they this those though through throughout thru thus "
    "together too toward towards unless unlike unlikely until used using very was wasn well were weren "
    "what whatever when whence whenever where whereafter whereas whereby wherein whereupon wherever "
    "whether which while whither who whoever whole whom whomever whose why will with within without won "
    "would wouldn yet you your yours yourself yourselves";

// Bytes above 0x7F are written as hex escapes, which run on through every hex digit after them.
// Here a letter outside a to f or a blank follows each one. A new word with, say, \xE9 before a
// "c" needs its literal split in two there. The words stand in byte order, so accented letters
// sort after z: "dont" comes before "d\xE8s".
const char* const kFrench =
    "abord afin ainsi ait aller allons alors apr\xE8s arrive assez aucun aucune aujourd aupr\xE8s aurait "
    "aussi aussitot autant autour autre autres aux avaient avait avant avec avez avoir avons ayant "
    "beaucoup car cela celle celles celui cependant certain certaines certains ces cet cette ceux chaque "
    "chez chose choses comme comment dans deja dej\xE0 depuis des desormais devez devrait dimanche dire "
    "dis dit doit doivent donc dont d\xE8s d\xE9ja d\xE9j\xE0 d\xE9sormais elle elles encore enfin "
    "ensuite entre est etc etre eux faire fait faites faut fois font hui ici ils jamais jeudi jusqu "
    "laquelle les leur leurs lors lorsque lui lundi maintenant mais mardi mercredi mes mettre mis mon "
    "m\xEAme m\xEAmes nos notamment notre nous ont outre par parfois pas pendant peut peuvent plupart "
    "plusieurs plut\xF4t pour pourquoi pourrait puisque quand quant que quel quelle quelque quelques qui "
    "quoi quoique samedi sans selon sera serait seront ses seulement sinon soient soit son sont sous "
    "souvent sur surtout s\xFBr tandis tant telle tels tes toujours tous tout toute toutes tr\xE8s une "
    "vendredi vos votre vous \xE9taient \xE9tait \xE9tant \xEAtes \xEAtre";

// Any run of blanks separates words, and the order of the text is kept, which the comparison with
// the tables relies on.
std::vector<std::string> Split(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool English(const std::string& w) {
  return IsEnglishStopWord(w.c_str(), static_cast<int>(w.size()));
}
bool French(const std::string& w) {
  return IsFrenchStopWord(w.c_str(), static_cast<int>(w.size()));
}

}  // namespace

// The two sizes check the copies above, so a word lost or added there stops the test before the
// tables are compared. The vectors are compared element by element, so a table with the right
// words in another order fails too.
TEST(StopWords, ListsHoldExactlyThePublishedWords) {
  std::vector<std::string> english = Split(kEnglish), french = Split(kFrench);
  ASSERT_EQ(english.size(), 229u);
  ASSERT_EQ(french.size(), 178u);
  EXPECT_EQ(std::vector<std::string>(EnglishStopWords().begin(), EnglishStopWords().end()), english);
  EXPECT_EQ(std::vector<std::string>(FrenchStopWords().begin(), FrenchStopWords().end()), french);
}

TEST(StopWords, EveryListedWordAndNoNearMissMatches) {
  struct List {
    std::vector<std::string> words;
    bool (*test)(const std::string&);
  } lists[] = {{Split(kEnglish), English}, {Split(kFrench), French}};
  for (const List& list : lists) {
    // A near miss can itself be a listed word: "other" with an "s" gives "others", and "then"
    // without its last letter gives "the". The expected answer is therefore looked up in this set
    // rather than taken to be false.
    std::set<std::string> listed(list.words.begin(), list.words.end());
    for (const std::string& w : list.words) {
      EXPECT_TRUE(list.test(w)) << w;
      // Prefixes, extensions and single-byte changes match only when listed.
      std::string upper = w;
      // In ISO 8859-1 the capital lies 0x20 below its small letter, for accented letters as well:
      // \xE9 becomes \xC9.
      upper[0] = static_cast<char>(upper[0] - 0x20);
      for (const std::string& v : {w.substr(0, w.size() - 1), w + "s", w + "x", upper, "x" + w.substr(1)}) {
        // Texts under three bytes count as stop words without being listed, so the set would give
        // the wrong expectation, as for "th" cut from "the".
        if (v.size() < 3) continue;
        EXPECT_EQ(list.test(v), listed.count(v) == 1) << v;
      }
    }
  }
}

TEST(StopWords, RulesOfTheTests) {
  struct Case {
    const char* word;
    bool english, french;
  } cases[] = {
      {"", true, true},
      {"x", true, true},
      {"42", true, true},
      {"le", true, true},
      {"\xE9", true, true},
      {"the", true, false},
      {"The", false, false},
      {"THE", false, false},
      {"hereafter", true, false},
      {"hereafterwards", false, false},
      {"d\xE9j\xE0", false, true},
      {"deja", false, true},
      {"dej\xE1", false, false},
      {"aujourd", false, true},
      {"hui", false, true},
      {"jusqu", false, true},
      {"nevertheless", true, false},
      {"maintenant", false, true},
      {"abcdefghijk", false, false},    // 11 bytes: in neither list
      {"neverthelessx", false, false},  // 13 bytes
      {"informatique", false, false},
  };
  for (const Case& c : cases) {
    int length = static_cast<int>(std::strlen(c.word));
    EXPECT_EQ(IsEnglishStopWord(c.word, length), c.english) << c.word;
    EXPECT_EQ(IsFrenchStopWord(c.word, length), c.french) << c.word;
  }
  // The whole text must match, up to its terminating zero.
  EXPECT_FALSE(IsEnglishStopWord("theory", 3));
  // In the call above, the byte at index 3 is "o" and not the terminating zero, so the leading
  // "the" is not enough. Here the zero comes at index 3, before the stated length of 5.
  EXPECT_FALSE(IsEnglishStopWord("the", 5));
  EXPECT_TRUE(IsEnglishStopWord("theory", 2));  // a length below 3 is enough
}

TEST(StopWords, TheTablesAnswerAsThePlainListsOnRandomWords) {
  // The plain form: the whole text (its length matching its zero) searched
  // in the sorted list.
  auto plain = [](std::span<const std::string_view> list, const char* word, int length) {
    if (length < 3) return true;
    // The count stops at length + 1, so it equals length only when the first zero lies exactly
    // there. "theory" with 3 counts 4, and "the" with 5 counts 3; both are refused.
    if (strnlen(word, static_cast<std::size_t>(length) + 1) != static_cast<std::size_t>(length)) return false;
    // The search needs the tables sorted by unsigned byte value, the way string_view compares.
    return std::binary_search(list.begin(), list.end(), std::string_view(word, static_cast<std::size_t>(length)));
  };
  std::vector<std::string> seeds;
  for (auto list : {EnglishStopWords(), FrenchStopWords()})
    for (std::string_view w : list) seeds.emplace_back(w);
  // The fixed seed makes each run draw the same words, so a failure can be repeated.
  std::mt19937 rng(9);
  auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  for (int i = 0; i < 200000; ++i) {
    std::string w = seeds[pick(seeds.size())];
    switch (pick(6)) {
      // The new byte may be zero. The text then ends before its stated length, and the plain form
      // refuses it unless that length is below 3.
      case 0: w[pick(w.size())] = static_cast<char>(rng()); break;         // one byte changed
      case 1: w.resize(pick(w.size() + 1)); break;                         // a prefix
      case 2: w += static_cast<char>('a' + pick(26)); break;               // one longer
      // This can produce another listed word, such as "when" from "then", so matches are exercised
      // as well as refusals.
      case 3: w = seeds[pick(seeds.size())].substr(0, 1) + w.substr(1); break;  // another first letter
      // Up to 13 random bytes are added before the first three are dropped. Seeds have at least
      // three bytes, so "the" with nothing added becomes the empty text.
      case 4: for (std::size_t n = pick(14); n > 0; --n) w += static_cast<char>(rng()); w.erase(0, 3); break;
      default: break;                                                     // the word itself
    }
    // Lengths that do not match the text, too.
    int length = static_cast<int>(w.size()) + (pick(10) == 0 ? static_cast<int>(pick(5)) - 2 : 0);
    // One time in ten the length is off by -2 to +2, which would fall below zero for an empty or
    // one-byte word.
    length = std::max(length, 0);
    std::string padded = w + std::string(8, '\0');  // what a wrong length may read stays inside
    // Each word is put to both languages, whichever list its seed came from.
    EXPECT_EQ(IsEnglishStopWord(padded.c_str(), length), plain(EnglishStopWords(), padded.c_str(), length)) << w;
    EXPECT_EQ(IsFrenchStopWord(padded.c_str(), length), plain(FrenchStopWords(), padded.c_str(), length)) << w;
  }
}
