/*
 * Checks String in its two roles, as growable text and as a byte stream. The text tests pin exact
 * capacities, the stop at the first NUL and the results at the edges of searching, erasing,
 * splitting and number parsing. The stream tests append values at the end, compare the raw bytes
 * in hex and read them back from a separate read position, which must stay put when a read fails.
 * Tests share no state, so each can run alone.
 */
#include "net/base/String.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "net/base/Exception.h"
#include "net/base/StringList.h"
#include "tests/net/NetTestSupport.h"

using nettest::bytes;
using nettest::hex;
using xnf::base::Exception;
using xnf::base::String;
using xnf::base::StringList;

namespace {

// Builds a string from its full size, so zero bytes are kept, which the constructor from a C
// string would not do.
String text(const std::string& s) { return String(s.data(), static_cast<std::int32_t>(s.size())); }

// Copies the parts into standard strings with their full lengths, so that gtest can compare and
// print them.
std::vector<std::string> parts(const StringList& list) {
  std::vector<std::string> out;
  for (const String& s : list) out.push_back(std::string(s.data(), static_cast<std::size_t>(s.length())));
  return out;
}

}  // namespace

// Constructing or assigning 40 bytes reserves twice that, 80, with 32 as the minimum. Appending a
// String reserves just the new length, 33 here, while text and character appends add one: 34 + 1 =
// 35, then 35 + 1 = 36.
TEST(String, ConstructorsAndAssignmentsDoubleWhileAppendsGrowExactly) {
  EXPECT_EQ(String(std::string(40, 'x').c_str()).capacity(), 80);
  EXPECT_EQ(String("hello").capacity(), 32);
  EXPECT_EQ(String().capacity(), 32);

  String s(std::string(31, 'a').c_str());
  s += String("b");  // 31 + 1 + 1 >= 32, but 32 bytes fit a capacity of 32
  EXPECT_EQ(s.capacity(), 32);
  s += String("c");
  EXPECT_EQ(s.capacity(), 33);
  s += "d";  // text appends keep room for one more byte
  EXPECT_EQ(s.capacity(), 35);
  s.append('e');
  EXPECT_EQ(s.capacity(), 36);
  EXPECT_EQ(s.toCString(), std::string(31, 'a') + "bcde");

  String t;
  t = std::string(40, 'y').c_str();
  EXPECT_EQ(t.capacity(), 80);
  t = "ab";  // fits: storage kept
  EXPECT_EQ(t.capacity(), 80);
  EXPECT_EQ(t.length(), 2);
}

TEST(String, CopiesTakeTheSourceCapacityAndReadPosition) {
  // The copies must match 40 bytes of content, a capacity of 80 and a read position of 2 after the
  // two reads. Construction and assignment are checked by the same loop.
  String source(std::string(40, 'z').c_str());
  std::uint8_t byte = 0;
  source.readUChar(byte);
  source.readUChar(byte);

  const String copy(source);
  String assigned;
  assigned = source;
  for (const String* s : std::initializer_list<const String*>{&copy, &assigned}) {
    EXPECT_EQ(s->capacity(), 80);
    EXPECT_EQ(s->readPosition(), 2);
    EXPECT_EQ(*s, source);
  }

  // An emptied source still has its read position; its copy starts at 0.
  source.clear();
  assigned = source;
  EXPECT_EQ(assigned.readPosition(), 0);
  EXPECT_EQ(assigned.length(), 0);
}

TEST(String, OwnBytesSurviveAssignmentAndAppendThatReplaceTheStorage) {
  String s(std::string(31, 'a').c_str());
  s += String("b");
  ASSERT_EQ(s.length(), s.capacity());  // its own text no longer fits
  // The source pointer lies in the storage that this assignment has to replace, because 32 bytes
  // plus a terminator exceed the capacity of 32. The old bytes must be copied before they are
  // freed.
  s = s.data();
  EXPECT_EQ(s.toCString(), std::string(31, 'a') + "b");

  // Offset 30 leaves the last "a" and the "b". Here the source overlaps the destination inside the
  // same string.
  s = s.data() + 30;  // overlapping tail
  EXPECT_EQ(s.toCString(), "ab");

  s += s;
  EXPECT_EQ(s.toCString(), "abab");
  // The length written is 4, the size before the call. Taken after the prefix was appended, it
  // would count the string's own new bytes.
  s.writeString(s);
  EXPECT_EQ(hex(s), "61 62 61 62 04 00 00 00 61 62 61 62");
}

TEST(String, TextOperationsStopAtTheFirstNul) {
  // Both strings hold five bytes and differ only after the NUL, so they compare equal, and
  // searching and Base64 see just "ab". length still reports all five.
  const String a("ab\0cd", 5);
  const String b("ab\0xy", 5);
  EXPECT_EQ(a.length(), 5);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  EXPECT_EQ(a.find("cd"), -1);
  EXPECT_EQ(a.findChar('c'), -1);
  EXPECT_EQ(a.toBase64(), String("YWI="));
  EXPECT_EQ(String::compareText("ab", "ab"), 0);
  EXPECT_EQ(String::compareText("ab", "abc"), -666);
  EXPECT_EQ(String::textLength("ab\0cd"), 2);
}

TEST(String, FindFromAStartPosition) {
  const String s("abcabc");
  // A match must lie entirely at or after start: "bc" from 5 fails since only "c" is left. An
  // empty pattern, a start equal to the length and a negative start give -1 as well.
  struct Case {
    const char* pattern;
    std::int32_t start;
    std::int32_t expected;
  };
  const Case cases[] = {{"bc", 0, 1}, {"bc", 2, 4}, {"bc", 5, -1}, {"", 0, -1},
                        {"x", 0, -1}, {"abc", 3, 3}, {"a", 6, -1}, {"a", -1, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(s.find(c.pattern, c.start), c.expected) << c.pattern << " from " << c.start;
    EXPECT_EQ(s.find(String(c.pattern), c.start), c.expected) << c.pattern << " from " << c.start;
  }
  EXPECT_EQ(s.findChar('c', 3), 5);
  EXPECT_EQ(s.findChar('a', 6), -1);
  EXPECT_EQ(s.findChar('a', 100), -1);
  EXPECT_EQ(String::findText("", "a"), nullptr);
  EXPECT_EQ(String::findText("a", ""), nullptr);
}

TEST(String, SubstrEraseAndClear) {
  String s("abcdef");
  EXPECT_EQ(s.substr(2, 3), String("cde"));
  EXPECT_EQ(s.substr(4), String("ef"));

  // A range that does not lie wholly inside the string is ignored rather than trimmed: 3 + 5 is
  // past the length of 6, so not even "def" goes.
  s.erase(3, 5);  // runs past the end: nothing
  s.erase(-1, 1);
  s.erase(6, 1);
  s.erase(1, 0);
  EXPECT_EQ(s, String("abcdef"));
  s.erase(1, 2);
  EXPECT_EQ(s, String("adef"));
  EXPECT_EQ(s.length(), 4);

  // clear keeps the storage for reuse but writes a NUL at the front, so data() still reads as an
  // empty C string.
  const std::int32_t capacity = s.capacity();
  s.clear();
  EXPECT_EQ(s.length(), 0);
  EXPECT_EQ(s.capacity(), capacity);
  EXPECT_EQ(s.data()[0], '\0');
}

TEST(String, ResizeAndReserve) {
  String s("abc");
  // reserve takes the requested size as it is and never shrinks, whereas growing through resize
  // doubles: 150 gives 300.
  s.reserve(100);
  EXPECT_EQ(s.capacity(), 100);
  EXPECT_EQ(s, String("abc"));
  s.reserve(10);
  EXPECT_EQ(s.capacity(), 100);

  s.resize(2);
  EXPECT_EQ(s, String("ab"));
  s.resize(150);  // replaced: the caller fills the bytes
  EXPECT_EQ(s.length(), 150);
  EXPECT_EQ(s.capacity(), 300);
  // The terminator sits just behind the 150 bytes, outside the length, so the caller can fill them
  // without writing it.
  EXPECT_EQ(s.data()[150], '\0');
  EXPECT_THROW(s.resize(-1), Exception);
}

TEST(String, SplitCollapsesSeparatorRuns) {
  struct Case {
    const char* text;
    std::vector<std::string> expected;
  };
  // Leading and trailing separators produce no empty parts, but a text made up of separators alone
  // gives one empty part, and an empty text gives none.
  const Case cases[] = {
      {"a,,b,", {"a", "b"}}, {",a", {"a"}}, {"", {}}, {",,,", {""}}, {"abc", {"abc"}}, {"a,b,c", {"a", "b", "c"}},
  };
  StringList list;
  // The list starts with an entry and is reused for each case, so split has to empty it first.
  list.push_back("left over");
  for (const Case& c : cases) {
    String(c.text).split(',', list);
    EXPECT_EQ(parts(list), c.expected) << c.text;
  }
}

TEST(String, ToIntReadsASignAndLeadingDigitsAndWraps) {
  struct Case {
    const char* text;
    std::int32_t expected;
  };
  // Values wrap modulo 2^32: 4294967297 is 2^32 + 1 and gives 1, and 99999999999 leaves
  // 1215752191. A leading space is not skipped, so " 5" gives 0. The last literal is split so that
  // the digit 3 does not become part of the octal escape.
  const Case cases[] = {
      {"-12ab", -12},           {"x5", 0},           {"+7", 7},
      {"", 0},                  {"-", 0},            {"2147483647", 2147483647},
      {"2147483648", INT32_MIN}, {"4294967297", 1},   {"-2147483648", INT32_MIN},
      {"99999999999", 1215752191}, {" 5", 0},        {"12\0" "3", 12},
  };
  for (const Case& c : cases) EXPECT_EQ(String(c.text).toInt(), c.expected) << c.text;
}

TEST(String, ToLowerChangesOnlyAsciiCapitals) {
  // "@" and "[" are the neighbours of "A" and "Z" in ASCII and catch a range that is one too wide.
  // The bytes above 0x7F, some of them capitals in Latin-1, must not change.
  EXPECT_EQ(text("AbZ@[\xC9\x80\xDE").toLower().toCString(), "abz@[\xC9\x80\xDE");
}

TEST(String, RemoveAllOccurrences) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* expected;
  };
  // Matches are taken from left to right without overlap, so "aaa" loses one "aa" and keeps an
  // "a". An empty pattern removes nothing.
  const Case cases[] = {
      {" 10.0.0.1 : 80 ", " ", "10.0.0.1:80"}, {"abc", "x", "abc"}, {"abc", "", "abc"},
      {"aaa", "aa", "a"},                      {"abab", "ab", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(String::removeAll(c.text, c.pattern), String(c.expected)) << c.text;
}

TEST(String, Base64OnOneLine) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {{"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"", ""}, {"alice:s3cret", "YWxpY2U6czNjcmV0"}};
  for (const Case& c : cases) EXPECT_EQ(String(c.text).toBase64(), String(c.expected)) << c.text;

  // 60 bytes encode to 60 / 3 * 4 = 80 characters, longer than the 76 at which MIME encoders break
  // the line. Three 0xFB bytes split into the values 62, 63, 47 and 59, that is "+/v7", which
  // covers both non-alphanumeric characters.
  const String sixty(std::string(60, '\xFB').c_str());
  const String encoded = sixty.toBase64();
  EXPECT_EQ(encoded.length(), 80);
  EXPECT_EQ(encoded.findChar('\n'), -1);
  EXPECT_EQ(encoded.substr(0, 4), String("+/v7"));
}

TEST(String, AppendsNumbersAsDecimalText) {
  String s("n=");
  // The explicit types select the signed or the unsigned overload; the same bits as 4294967295
  // would print as -1 if taken as signed.
  s += std::int32_t{-5};
  s += ",";
  s += std::uint32_t{4294967295u};
  EXPECT_EQ(s, String("n=-5,4294967295"));
  // INT32_MIN has no positive counterpart in 32 bits, so a conversion that negates it first would
  // overflow.
  s = std::int32_t{INT32_MIN};
  EXPECT_EQ(s, String("-2147483648"));
  EXPECT_EQ(String("a") + "b" + String("c"), String("abc"));
}

TEST(String, CopyText) {
  char buffer[6];
  std::memset(buffer, 'x', sizeof buffer);
  // With a size, the rest of the range is filled with zeros, as strncpy does. The sixth byte stays
  // "x", which shows that nothing is written beyond the five.
  String::copyText(buffer, "ab", 5);
  EXPECT_EQ(std::string(buffer, 6), std::string("ab\0\0\0x", 6));
  String::copyText(buffer, "abcd");
  EXPECT_EQ(std::string(buffer, 5), std::string("abcd\0", 5));
}

// On a 64-bit build "long" is 8 bytes; every slot must keep its 32- or
// 16-bit width whatever the platform.
TEST(StringStream, WritesFixedWidthsLeastSignificantByteFirst) {
  String s;
  // These values take 27 bytes in all, the read position expected at the end. The order is the
  // reverse of the socket's for integers, and a bool takes one byte here but two on the socket.
  s.writeChar(-1);
  s.writeUChar(0x80);
  s.writeBool(true);
  s.writeShort(-2);
  s.writeWord(0x1234);
  s.writeLong(-1);
  s.writeDword(0x01020304);
  s.writeFloat(1.0f);
  s.writeDouble(1.0);
  EXPECT_EQ(hex(s), "FF 80 01 FE FF 34 12 FF FF FF FF 04 03 02 01 00 00 80 3F 00 00 00 00 00 00 F0 3F");

  std::int8_t c = 0;
  std::uint8_t uc = 0;
  bool b = false;
  std::int16_t sh = 0;
  std::uint16_t w = 0;
  std::int32_t l = 0;
  std::uint32_t d = 0;
  float f = 0;
  double db = 0;
  s.readChar(c);
  s.readUChar(uc);
  s.readBool(b);
  s.readShort(sh);
  s.readWord(w);
  s.readLong(l);
  s.readDword(d);
  s.readFloat(f);
  s.readDouble(db);
  EXPECT_EQ(c, -1);
  EXPECT_EQ(uc, 0x80);
  EXPECT_TRUE(b);
  EXPECT_EQ(sh, -2);
  EXPECT_EQ(w, 0x1234);
  EXPECT_EQ(l, -1);
  EXPECT_EQ(d, 0x01020304u);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(db, 1.0);
  EXPECT_EQ(s.readPosition(), 27);
}

TEST(StringStream, WriteStringIsALengthThenTheBytes) {
  String s;
  s.writeString("abc");
  EXPECT_EQ(hex(s), "03 00 00 00 61 62 63");
  String back;
  s.readString(back);
  EXPECT_EQ(back, String("abc"));
  EXPECT_EQ(s.readPosition(), 7);

  String embedded;
  // The length counts all three bytes, so the NUL in the middle travels with the rest.
  embedded.writeString(String("a\0b", 3));
  EXPECT_EQ(hex(embedded), "03 00 00 00 61 00 62");

  // 300 does not fit in one byte, so the read must combine the length bytes correctly. The total
  // is 4 + 300 = 304.
  const std::string long300(300, 'q');
  String big;
  big.writeString(text(long300));
  EXPECT_EQ(big.length(), 304);
  big.readString(back);
  EXPECT_EQ(back.length(), 300);
  EXPECT_EQ(back.toCString(), long300);
}

TEST(StringStream, ShortReadsThrowWithoutMoving) {
  // Three bytes are too few for a dword, a double or a raw read of 4. Each failure must leave the
  // position at 0, so that the single bytes can still be read afterwards.
  String s = bytes({1, 2, 3});
  std::uint32_t d = 0;
  std::uint16_t w = 0;
  double db = 0;
  char raw[4];
  EXPECT_THROW(s.readDword(d), Exception);
  EXPECT_THROW(s.readDouble(db), Exception);
  EXPECT_THROW(s.readRaw(raw, 4), Exception);
  EXPECT_EQ(s.readPosition(), 0);
  for (unsigned char expected : {1, 2, 3}) {
    std::uint8_t b = 0;
    s.readUChar(b);
    EXPECT_EQ(b, expected);
  }
  EXPECT_THROW(s.readWord(w), Exception);
  EXPECT_EQ(s.readPosition(), 3);
}

TEST(StringStream, ReadStringWithAShortBodyKeepsItsLengthTaken) {
  String value("unchanged");
  String tooShortForLength = bytes({2, 0});
  EXPECT_THROW(tooShortForLength.readString(value), Exception);
  EXPECT_EQ(tooShortForLength.readPosition(), 0);

  // The length and the body are taken in two steps. The announced 5 is consumed before the two
  // remaining bytes prove too few, so the position stops at 4, the target keeps its old value and
  // those two bytes can still be read.
  String shortBody = bytes({5, 0, 0, 0, 'a', 'b'});
  EXPECT_THROW(shortBody.readString(value), Exception);
  EXPECT_EQ(shortBody.readPosition(), 4);
  EXPECT_EQ(value, String("unchanged"));
  char rest[2];
  shortBody.readRaw(rest, 2);
  EXPECT_EQ(std::string(rest, 2), "ab");
}

TEST(StringStream, HostileStringLengthsAreRefusedBeforeAnyAllocation) {
  // Lengths that a signed comparison would let through, or that would ask
  // for gigabytes: refused with the stream's exception, nothing allocated.
  for (std::uint32_t length : {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 3u}) {
    // Just two bytes follow each length, so even 3 is one too many. The position of 4 shows that
    // the length itself was consumed before the refusal.
    String s;
    s.writeDword(length);
    s.writeRaw("ab", 2);
    String value;
    EXPECT_THROW(s.readString(value), Exception) << length;
    EXPECT_EQ(s.readPosition(), 4) << length;
  }
}

TEST(StringStream, NegativeCountsAreRefused) {
  String s("abc");
  char raw[4];
  // A negative count has to be caught before the copy, where conversion to size_t would turn -1
  // into a huge size. The string must be unchanged afterwards.
  EXPECT_THROW(s.readRaw(raw, -1), Exception);
  EXPECT_THROW(s.writeRaw(raw, -1), Exception);
  EXPECT_THROW(String("abc", -1), Exception);
  EXPECT_EQ(s, String("abc"));
}
