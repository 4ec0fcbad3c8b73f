/// @brief Normalisation and word matching of the band.
#include <gtest/gtest.h>

#include <iterator>
#include <utility>

#include "browserband/yvband/BandText.h"

namespace {

using yvband::CountMatches;
using yvband::Normalise;
using yvband::WordList;

TEST(BandText, NormaliseLowerCasesFoldsAccentsPartsAtApostrophesAndDeletesPunctuation) {
  struct Case {
    const char* text;
    const char* normalised;
  } cases[] = {
      {"Hello, World.", "hello world "},
      {"a:b;c", "abc "},
      {"éèêàâùîìôç", "eeeaauiioc "},
      // Capitals are lower-cased first, so the folds reach them too.
      {"ÉTÉ À Ç", "ete a c "},
      // The folds the program makes in its own words: ë ä ü ï ö, not û.
      {"ëäüïöû ËÄÜÏÖÛ", "eauioû eauioû "},
      // Apostrophes end words there too, straight or curly.
      {"L'étang d’eau qu‘il", "l etang d eau qu il "},
      // The Latin-1 rule: × and ß stay, other scripts pass unchanged.
      {"×ß ΑΒΓ Straße", "×ß ΑΒΓ straße "},
      {"", " "},
      // Runs of eight bytes that need nothing, then some that do.
      {"plainwordsneednothing then MIXED: Éte.", "plainwordsneednothing then mixed ete "},
      // A stray byte is copied, never read past.
      {"x\xC3", "x\xC3 "},
  };
  for (const Case& c : cases) EXPECT_EQ(Normalise(c.text), c.normalised) << c.text;
}

TEST(BandText, CountMatchesCountsNormalisedWordsEqualToAnEntry) {
  WordList list;
  list.Add("ete");
  list.Add("héron");  // entries are compared as they are: never normalised
  list.Add("noel");
  struct Case {
    const char* text;
    int count;
  } cases[] = {
      {"L'été, ÉTÉ. ete", 3},
      {"été ete: ete;", 3},
      {"Héron", 0},                // its normal form "heron" is not the entry "héron"
      {"Noël noel NOËL", 3},
      {"  ete   ete  ", 2},        // empty pieces are skipped
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CountMatches(list, c.text), c.count) << c.text;
  EXPECT_EQ(CountMatches(WordList(), "ete"), 0);
}

TEST(BandText, NormalisingPiecesInOneSweepMatchesEachPieceAlone) {
  // Pieces of every length across the eight-byte runs, with capitals,
  // folded and unfolded accents, deleted punctuation and empty pieces.
  const char* const alphabet[] = {"a", "Z", "é", "É", "ë", ".", ":", " ", "x", "-", "ç", "'", "’", "\xE2\x80"};
  std::uint32_t seed = 34;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int round = 0; round < 200; ++round) {
    std::string text;
    std::vector<std::uint32_t> ends;
    std::string expected;
    std::vector<std::size_t> expectedBounds;
    for (std::size_t piece = next() % 12; piece > 0; --piece) {
      std::string p;
      for (std::size_t n = next() % 13; n > 0; --n) p += alphabet[next() % std::size(alphabet)];
      text += p;
      ends.push_back(static_cast<std::uint32_t>(text.size()));
      yvband::AppendNormalised(expected, p);
      expectedBounds.push_back(expected.size());
    }
    std::string out(text.size(), '\0');
    std::vector<std::size_t> bounds(ends.size());
    char* end = yvband::NormalisePieces(out.data(), text, ends.data(), ends.size(), bounds.data());
    out.resize(static_cast<std::size_t>(end - out.data()));
    ASSERT_EQ(out, expected) << text;
    ASSERT_EQ(bounds, expectedBounds) << text;
  }
  // A piece that ends inside a sequence (é, ’) leaves its bytes as they stand.
  for (const auto& [text, cut] : {std::pair<std::string, std::uint32_t>{"t\xC3\xA9x", 2},
                                  std::pair<std::string, std::uint32_t>{"t\xE2\x80\x99x", 3}}) {
    const std::uint32_t ends[] = {cut, static_cast<std::uint32_t>(text.size())};
    std::size_t bounds[2];
    std::string out(text.size(), '\0');
    out.resize(static_cast<std::size_t>(yvband::NormalisePieces(out.data(), text, ends, 2, bounds) - out.data()));
    EXPECT_EQ(out, text);
    EXPECT_EQ(bounds[0], cut);
    EXPECT_EQ(bounds[1], text.size());
  }
}

TEST(BandText, Utf8PrefixNeverCutsACharacter) {
  EXPECT_EQ(yvband::Utf8Prefix("abc", 5), "abc");
  EXPECT_EQ(yvband::Utf8Prefix("aé", 2), "a");  // é is two bytes
  EXPECT_EQ(yvband::Utf8Prefix("aé", 3), "aé");
  EXPECT_EQ(yvband::Utf8Prefix("€€", 4), "€");
}

}  // namespace
