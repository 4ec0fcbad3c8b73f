/// @brief The peer message frame and its field encodings: the receive checks, the header, each field written and read.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/base/String.h"
#include "peerseek/CPeerBodyReader.h"
#include "peerseek/CPeerBodyWriter.h"
#include "peerseek/CPeerSearchCore.h"

namespace {

using xnf::base::String;

// The length is passed along because the texts hold NUL bytes, which a conversion from a C string
// would stop at.
String bytes(const std::string& s) { return String(s.data(), static_cast<std::int32_t>(s.size())); }

/// A text as a sender writes it: serial, kind, mode, length as given
/// (eight characters), the body, then the trailer when asked for.
std::string frame(char kind, char mode, const std::string& length, const std::string& body, bool trailer = true,
                  const std::string& serial = "00000042") {
  // Kind and mode go in as raw bytes, not as digits. The string has to stand first: kind + mode on
  // their own would be added as numbers.
  return serial + kind + mode + length + body + (trailer ? "YV" : "");
}

TEST(PeerFrame, ReceivedTextsGoThroughTheChecksInOrder) {
  // A header takes 8 + 1 + 1 + 8 = 18 bytes and the trailer two more. With this body a text
  // without trailer is still well above the shortest one accepted, so the cases can tell a missing
  // trailer from a short text.
  const std::string body100(100, 'x');
  struct {
    const char* what;
    std::int32_t sender;
    std::string text;
    PeerCheck expected;
  } cases[] = {
      {"18 bytes, a whole header", 7, frame(62, 1, "00000000", "", false), PeerCheck::kTooShort},
      {"a hello, dropped once its header parsed", 7, frame(0, 1, "00000000", ""), PeerCheck::kKindIgnored},
      {"100 announced, 99 there", 7, frame(62, 1, "00000100", std::string(99, 'x'), false), PeerCheck::kShortBody},
      {"100 there and no trailer", 7, frame(30, 1, "00000100", body100, false), PeerCheck::kAccepted},
      {"mode 0", 7, frame(30, 0, "00000000", ""), PeerCheck::kNoMode},
      {"kind 19", 7, frame(19, 1, "00000000", ""), PeerCheck::kKindIgnored},
      {"kind 64", 7, frame(64, 1, "00000000", ""), PeerCheck::kKindIgnored},
      {"kind byte 0x80 reads negative", 7, frame(static_cast<char>(0x80), 1, "00000000", ""), PeerCheck::kKindIgnored},
      {"a negative length", 7, frame(30, 1, "-0000001", ""), PeerCheck::kShortBody},
      {"sender 0", 0, frame(30, 1, "00000000", ""), PeerCheck::kNoSender},
      {"a serial that does not parse", 7, frame(30, 1, "00000000", "", true, "serial!!"), PeerCheck::kBadHeader},
      {"a length that does not parse", 7, frame(30, 1, "        ", ""), PeerCheck::kBadHeader},
      {"kind 63, mode 0x80 (not 0)", 7, frame(63, static_cast<char>(0x80), "00000000", ""), PeerCheck::kAccepted},
  };
  for (const auto& c : cases) {
    // A fresh frame for each case, so no header fields are left over from the one before.
    CPeerFrame f;
    EXPECT_EQ(CPeerSearchCore::checkReceived(c.sender, bytes(c.text), f), c.expected) << c.what;
  }
}

TEST(PeerFrame, AnAcceptedTextGivesItsHeaderAndItsBody) {
  const String text = bytes(frame(62, 1, "00000003", "abc", true, "12345678"));
  CPeerFrame f;
  ASSERT_EQ(CPeerSearchCore::checkReceived(5, text, f), PeerCheck::kAccepted);
  EXPECT_EQ(f.serial, 12345678u);
  EXPECT_EQ(f.kind, 62);
  EXPECT_EQ(f.mode, 1);
  EXPECT_EQ(f.length, 3);
  // The body runs straight on into the trailer with no NUL between them, so it may be read only up
  // to its length.
  EXPECT_EQ(std::string(f.body, 3), "abc");
}

TEST(PeerFrame, EachHeaderNumberIsReadFromItsOwnEightBytes) {
  // A digit kind byte and a digit body would lengthen "%u" and "%d" over
  // the whole text.
  const std::string text = std::string("00000007") + '5' + '\x01' + "00000002" + "99YV";
  unsigned serial = 0;
  int kind = 0;
  short mode = 0;
  int length = 0;
  ASSERT_TRUE(CPeerSearchCore::readHeader(text.c_str(), &serial, &kind, &mode, &length));
  EXPECT_EQ(serial, 7u);
  // The kind is the value of the byte, 53 for the character '5', not the digit 5.
  EXPECT_EQ(kind, '5');
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(length, 2);
  EXPECT_FALSE(CPeerSearchCore::readHeader(nullptr, &serial, &kind, &mode, &length));
}

TEST(PeerFrame, AFrameIsTheHeaderTheBodyAndTheTrailer) {
  String built;
  // The NUL inside the body shows that the given length counts, not the end of a C string.
  ASSERT_TRUE(CPeerSearchCore::buildFrame(62, 1, "a\0b", 3, built));
  const std::string text(built.data(), static_cast<std::size_t>(built.length()));
  // 18 bytes of header, 3 of body and 2 of trailer.
  ASSERT_EQ(text.size(), 23u);
  // Skips the serial, whose value depends on how many frames were built before. 0x3E is kind 62.
  EXPECT_EQ(text.substr(8), std::string("\x3E\x01") + "00000003" + std::string("a\0b", 3) + "YV");
  // The serial takes the counter's next value, modulo 10^8, in 8 digits.
  String next;
  ASSERT_TRUE(CPeerSearchCore::buildFrame(0, 1, nullptr, 0, next));
  // Holds only while no other frame is built between the two calls. The modulo covers the wrap,
  // where 99999999 is followed by 0.
  EXPECT_EQ(std::stoul(std::string(next.data(), 8)), (std::stoul(text.substr(0, 8)) + 1) % 100000000);

  // 18 bytes of header and the closing NUL that writeHeader() adds.
  char header[19];
  // Kind and mode have one byte each, so the values just outside 0 to 255 must be refused and not
  // cut down to a byte.
  for (const auto& [kind, mode] : {std::pair{256, 1}, std::pair{-1, 1}, std::pair{22, 256}, std::pair{22, -1}}) {
    EXPECT_FALSE(CPeerSearchCore::writeHeader(header, kind, static_cast<short>(mode), 0)) << kind << " " << mode;
  }
  ASSERT_TRUE(CPeerSearchCore::writeHeader(header, 255, 255, 262144));
  // The literal is split because a hex escape takes in every hex digit that follows it, here the
  // zeros of the length.
  EXPECT_EQ(std::string(header + 8, 10), "\xFF\xFF" "00262144");
  EXPECT_EQ(header[18], '\0');
}

/// A buffer that shows which bytes the writer touched.
struct Buffer {
  explicit Buffer(std::size_t n = 64) : bytes(n, '#') {}
  // Valid only for a writer that was set on the start of this buffer. A byte the writer counted
  // but did not set still shows as '#'.
  std::string written(const CPeerBodyWriter& out) const { return bytes.substr(0, out.length()); }
  std::string bytes;
};

TEST(PeerFields, EachFieldTakesItsWidthAndReadsBack) {
  Buffer b;
  CPeerBodyWriter out(b.bytes.data(), b.bytes.size());
  out.writeU8(5);
  out.writeI8(123);
  out.writeN4(42);
  out.writeD1(7);
  out.writeRef(0x1A2B);
  out.writeReal(9);
  // "37.000000" fills all nine bytes of the slot and leaves no room for a NUL, whereas "9.000000"
  // has one.
  out.writeReal(37);
  // Chosen to look like an exponent: a number read past its slot would run on into it and give
  // 37000.
  out.writeWord("e3");
  ASSERT_TRUE(out.ok());
  // The lengths are spelled out to keep the NULs: 9 + 9 + 5 + 2 + 10 = 35, then 9 + 9 + 3 = 21.
  const std::string expected = std::string("00000005\0" "00000123\0" "0042\0" "7\0" "00001A2B\0\0", 35) +
                               std::string("9.000000\0" "37.000000" "e3\0", 21);
  EXPECT_EQ(b.written(out), expected);

  // Reads the expected bytes and not the writer's output, so an error made alike in writing and
  // reading cannot cancel out.
  CPeerBodyReader in(expected.data(), expected.size());
  std::uint32_t u8 = 0;
  std::int32_t i8 = 0;
  std::int32_t n4 = 0;
  std::int32_t d1 = 0;
  std::uint32_t ref = 0;
  double nine = 0;
  double thirtySeven = 0;
  std::string word;
  // && goes from left to right and each read moves the cursor, so the order must be that of the
  // writes above.
  ASSERT_TRUE(in.readU8(u8) && in.readI8(i8) && in.readN4(n4) && in.readD1(d1) && in.readRef(ref));
  // The slot of 37 has no NUL: read alone, it is not 37e3.
  ASSERT_TRUE(in.readReal(nine) && in.readReal(thirtySeven) && in.readWord(word));
  EXPECT_EQ(u8, 5u);
  EXPECT_EQ(i8, 123);
  EXPECT_EQ(n4, 42);
  EXPECT_EQ(d1, 7);
  EXPECT_EQ(ref, 0x1A2Bu);
  EXPECT_EQ(nine, 9.0);
  EXPECT_EQ(thirtySeven, 37.0);
  EXPECT_EQ(word, "e3");
  EXPECT_TRUE(in.atEnd());
}

TEST(PeerFields, LargeWeightsKeepTheirWholePartInTheSlot) {
  struct {
    double weight;
    // Nine bytes in each case. 100 with six decimals would need ten and loses its last zero. 1e12
    // is not cut but capped at 99999999, since its first nine characters would read as 100000000.
    std::string slot;
    double read;
  } cases[] = {
      {100, "100.00000", 100},
      {12345678, "12345678.", 12345678},
      {1e12, "99999999.", 99999999},
      {2.5, std::string("2.500000\0", 9), 2.5},
  };
  for (const auto& c : cases) {
    Buffer b;
    CPeerBodyWriter out(b.bytes.data(), b.bytes.size());
    out.writeReal(c.weight);
    EXPECT_EQ(b.written(out), c.slot) << c.weight;
    CPeerBodyReader in(c.slot.data(), c.slot.size());
    double read = 0;
    ASSERT_TRUE(in.readReal(read)) << c.weight;
    // Exact comparison works because whole numbers of this size and 2.5 have exact double values.
    EXPECT_EQ(read, c.read);
  }
}

TEST(PeerFields, TextsAndWordsReadAsTheSendersWroteThem) {
  const std::string t1023(1023, 't');
  // One byte too many: the longest text or word is 1023 bytes, 1024 with its NUL.
  const std::string t1024(1024, 't');
  struct {
    const char* what;
    std::string body;
    int field;  // 0 TEXT, 1 TEXT+, 2 WORD
    bool reads;
    std::string value;
    // The cursor after the read. A WORD also takes the character that ended it, so "Jean" and the
    // blank give 5.
    std::size_t after;
  } cases[] = {
      {"an empty TEXT", std::string("\0", 1), 0, true, "", 1},
      {"an empty TEXT+", std::string("\0", 1), 1, false, "", 0},
      {"an empty WORD", std::string("\0", 1), 2, false, "", 0},
      {"a WORD with a blank leaves the rest to the next field", std::string("Jean Paul\0", 10), 2, true, "Jean", 5},
      {"a TEXT with a blank", std::string("Jean Paul\0", 10), 0, true, "Jean Paul", 10},
      {"a text of 1023 bytes", t1023 + '\0', 0, true, t1023, 1024},
      {"a text of 1024 bytes", t1024 + '\0', 0, false, "", 0},
      {"a word of 1024 bytes", t1024 + '\0', 2, false, "", 0},
      {"a TEXT whose NUL is past the body", "abc", 0, false, "", 0},
      {"a WORD whose NUL is past the body", "abc", 2, false, "", 0},
  };
  for (const auto& c : cases) {
    // The size is what limits the reader. In the "abc" cases a NUL does lie right behind the three
    // bytes, since std::string keeps one there, but it is not part of the body and must not end
    // the field.
    CPeerBodyReader in(c.body.data(), c.body.size());
    std::string value;
    const bool reads = c.field == 0   ? in.readText(value)
                       : c.field == 1 ? in.readTextPlus(value)
                                      : in.readWord(value);
    EXPECT_EQ(reads, c.reads) << c.what;
    // For a field that does not read, the value and position in the table are only fillers.
    if (!c.reads) continue;
    EXPECT_EQ(value, c.value) << c.what;
    EXPECT_EQ(in.position(), c.after) << c.what;
  }
}

TEST(PeerFields, NumbersOutsideTheirSlotOrTheirWidthDoNotRead) {
  struct {
    const char* what;
    std::string body;
  } cases[] = {
      {"a U8 cut by the body's end", "0000"},
      {"no digit", std::string("abcdefgh\0", 9)},
      {"a negative U8", std::string("-0000001\0", 9)},
      {"nine digits, beyond what a U8 holds", "999999999"},
  };
  for (const auto& c : cases) {
    CPeerBodyReader in(c.body.data(), c.body.size());
    std::uint32_t value = 0;
    EXPECT_FALSE(in.readU8(value)) << c.what;
  }
  // A short number is read from its slot alone, and the cursor still
  // moves on by the whole width.
  const std::string shortU8("5\0\0\0\0\0\0\0\0" "0042\0", 14);
  CPeerBodyReader in(shortU8.data(), shortU8.size());
  std::uint32_t u8 = 0;
  std::int32_t n4 = 0;
  ASSERT_TRUE(in.readU8(u8) && in.readN4(n4));
  EXPECT_EQ(u8, 5u);
  EXPECT_EQ(n4, 42);
}

TEST(PeerFields, AValueItsFieldCannotHoldOrABodyBeyondTheBufferIsUnwritable) {
  struct {
    const char* what;
    // A plain function pointer is enough, as the lambdas capture nothing.
    void (*write)(CPeerBodyWriter&);
  } cases[] = {
      {"U8 above 99,999,999", [](CPeerBodyWriter& out) { out.writeU8(100000000); }},
      {"negative I8", [](CPeerBodyWriter& out) { out.writeI8(-1); }},
      {"N4 above 9999", [](CPeerBodyWriter& out) { out.writeN4(10000); }},
      {"D1 of 10", [](CPeerBodyWriter& out) { out.writeD1(10); }},
      {"a text past the buffer", [](CPeerBodyWriter& out) { out.writeText(std::string(64, 'x')); }},
  };
  for (const auto& c : cases) {
    Buffer b;
    CPeerBodyWriter out(b.bytes.data(), b.bytes.size());
    // A good field before and another after the bad one: the failure has to last, so that finish()
    // reports 0 even though the final write alone would fit.
    out.writeU8(1);
    c.write(out);
    out.writeU8(2);
    EXPECT_EQ(out.finish(), 0u) << c.what;
  }
  // Without a buffer the writer fails the same way, with 0 from finish().
  CPeerBodyWriter none(nullptr);
  none.writeU8(1);
  EXPECT_EQ(none.finish(), 0u);
}

}  // namespace
