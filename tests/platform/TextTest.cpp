// Latin-1 text helpers and C-locale numbers. Literals are Latin-1 bytes.
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <clocale>

TEST(Text, Latin1LowerCasesAccentedCapitals) {
  std::string s = "\xC9T\xC9";
  yv::MakeLower(s);
  EXPECT_EQ(s, "\xE9t\xE9");
  EXPECT_EQ(yv::ToLower("Informatique \xC0\xC7\xDE"), "informatique \xE0\xE7\xFE");
  // The multiplication sign, sharp s and y with diaeresis are not capitals.
  EXPECT_EQ(yv::ToLower("\xD7\xDF\xFF"), "\xD7\xDF\xFF");
  // Capitals lie 0x20 below their small letters, as 0xC9 and 0xE9 do. The result is compared as
  // unsigned char because a signed char would turn 0xE9 into -23.
  for (int c = 0; c < 256; ++c) {
    bool capital = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
    EXPECT_EQ(static_cast<unsigned char>(yv::Latin1Lower(static_cast<char>(c))), capital ? c + 0x20 : c) << c;
  }
}

TEST(Text, Trims) {
  // Only blanks go here: trimming from the end stops at the tab, which stays.
  std::string a = "  a b \t ";
  yv::TrimBlanks(a);
  EXPECT_EQ(a, "a b \t");
  std::string b = " \t a b \t ";
  yv::TrimBlanksAndTabs(b);
  EXPECT_EQ(b, "a b");
  std::string c = "   ";
  yv::TrimBlanks(c);
  EXPECT_EQ(c, "");
}

// French writes a decimal comma, so plain printf would give "12,500000" and strtod would stop
// after 12. The locale is process-wide and is set back to "C" at the end.
TEST(Text, NumbersIgnoreTheProcessLocale) {
  const char* french = std::setlocale(LC_ALL, "fr_FR.UTF-8");
  if (french == nullptr) french = std::setlocale(LC_ALL, "fr_FR.ISO-8859-1");
  if (french == nullptr) GTEST_SKIP() << "no French locale installed";
  EXPECT_EQ(yv::FormatC("%f", 12.5), "12.500000");
  EXPECT_DOUBLE_EQ(yv::ParseDouble("12.5"), 12.5);
  std::setlocale(LC_ALL, "C");
}

TEST(Text, FormatCLongOutput) {
  std::string big(1000, 'x');
  EXPECT_EQ(yv::FormatC("<%s>", big.c_str()), "<" + big + ">");
}

TEST(Text, ParseIntLikeAtoi) {
  // Numbers out of range are clamped to the limits of int, and a null pointer gives 0.
  struct { const char* text; int value; } table[] = {
      {"42", 42}, {"  -17x", -17}, {"+8", 8}, {"", 0}, {"abc", 0}, {"12 34", 12},
      {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}, {nullptr, 0},
  };
  for (auto row : table) EXPECT_EQ(yv::ParseInt(row.text), row.value) << (row.text ? row.text : "null");
}
