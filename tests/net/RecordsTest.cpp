/*
 * Pins down the exact bytes and text keys that the small serialisable values produce, and checks
 * that reading them back gives an equal value. In the binary tests a String serves as the byte
 * stream: it is filled by hand or by binary(), compared as a hex dump and read back with
 * readObject. The text tests go through a tree of nodes instead. The clock of Stamp is shared by
 * the whole process, so the test that replaces it passes null to setClock before it ends, ahead of
 * the test that reads the wall clock.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/base/Exception.h"
#include "net/base/ObjectList.h"
#include "net/base/ObjectMap.h"
#include "net/base/Ping.h"
#include "net/base/Pong.h"
#include "net/base/Stamp.h"
#include "net/base/String.h"
#include "net/base/StringList.h"
#include "net/base/TextReader.h"
#include "net/base/TextWriter.h"
#include "net/base/Version.h"
#include "tests/net/NetTestSupport.h"
#include "tests/net/TextTree.h"

using nettest::binary;
using nettest::hex;
using nettest::TextNode;
using nettest::TreeReader;
using nettest::TreeWriter;
using xnf::base::Exception;
using xnf::base::ObjectList;
using xnf::base::ObjectMap;
using xnf::base::Ping;
using xnf::base::Pong;
using xnf::base::Reader;
using xnf::base::SerialInput;
using xnf::base::SerialOutput;
using xnf::base::Serialisable;
using xnf::base::Stamp;
using xnf::base::String;
using xnf::base::StringList;
using xnf::base::TextReader;
using xnf::base::TextWriter;
using xnf::base::Version;
using xnf::base::Writer;

namespace {

/// A small keyed value standing for the user identity as a map key.
class Name : public Serialisable {
 public:
  Name() = default;
  explicit Name(const char* text) : m_text(text) {}
  bool operator<(const Name& other) const { return m_text.toCString() < other.m_text.toCString(); }
  // The child gives the nested key{name=k1} in the map's text form; the binary form has no label,
  // just the length and the characters.
  void writeText(TextWriter& out) const override { out.child("name").writeString(m_text); }
  void writeBinary(Writer& out) const override { out.writeString(m_text); }
  void readText(TextReader& in) override { in.child("name").readString(m_text); }
  void readBinary(Reader& in) override { in.readString(m_text); }

 private:
  String m_text;
};

std::uint32_t fixedClock() { return 0x12345678u; }
std::uint32_t laterClock() { return 0x9ABCDEF0u; }

}  // namespace

TEST(StringList, BinaryFormIsACountThenEachString) {
  const StringList list{"a", "bc"};
  const String s = binary(list);
  // Numbers are little-endian: the count 2, then length 1 and 61 for "a", then length 2 and 62 63
  // for "bc".
  EXPECT_EQ(hex(s), "02 00 00 00 01 00 00 00 61 02 00 00 00 62 63");

  String reader(s);
  // The old element must be gone afterwards, since a read replaces the contents and does not
  // append to them.
  StringList back{"stale"};
  reader.readObject(back);
  EXPECT_EQ(back, list);
}

TEST(StringList, ReadStopsWithTheStreamsExceptionAfterTheStringsThatArrived) {
  String s;
  // Promises three strings while two follow, so the third read is the one that throws and the two
  // before it stay in the list.
  s.writeDword(3);
  s.writeString("a");
  s.writeString("b");
  StringList list;
  EXPECT_THROW(s.readObject(list), Exception);
  EXPECT_EQ(list, (StringList{"a", "b"}));

  // A hostile count costs nothing before the stream runs dry.
  String hostile;
  hostile.writeDword(0xFFFFFFFFu);
  // The list still holds "a" and "b" here, so finding it empty shows that a read clears it before
  // the first element can fail.
  EXPECT_THROW(hostile.readObject(list), Exception);
  EXPECT_TRUE(list.empty());
}

TEST(ObjectList, BinaryFormIsACountThenEachObject) {
  const ObjectList<Version> list{Version("1.2.3.4"), Version("2.0.0.0")};
  // Each Version takes eight bytes, four little-endian words, with no length or type in front of
  // an element.
  EXPECT_EQ(hex(binary(list)), "02 00 00 00 01 00 02 00 03 00 04 00 02 00 00 00 00 00 00 00");

  String reader = binary(list);
  ObjectList<Version> back{Version("9.9.9.9")};
  reader.readObject(back);
  EXPECT_EQ(back, list);
}

TEST(ObjectMap, WritesInKeyOrderAndKeepsTheLaterOfTwoEqualKeys) {
  ObjectMap<Name> map;
  // Inserted in reverse, so that the bytes below show the order of the keys and not that of
  // insertion.
  map[Name("b")] = 2;
  map[Name("a")] = 0x01020304;
  EXPECT_EQ(hex(binary(map)), "02 00 00 00 01 00 00 00 61 04 03 02 01 01 00 00 00 62 02 00 00 00");

  String s;
  s.writeDword(3);
  // The count on the wire is of records, not of distinct keys: "k" arrives with 1 and again with
  // 3, so three records leave two entries and "k" holds 3.
  for (auto [name, number] : {std::pair{"k", 1u}, std::pair{"j", 2u}, std::pair{"k", 3u}}) {
    s.writeObject(Name(name));
    s.writeDword(number);
  }
  ObjectMap<Name> back;
  back[Name("stale")] = 9;
  s.readObject(back);
  // Checked before the lookups, because operator[] adds a missing key and would change the size.
  // Two entries also mean that "stale" is gone.
  EXPECT_EQ(back.size(), 2u);
  EXPECT_EQ(back[Name("k")], 3u);
  EXPECT_EQ(back[Name("j")], 2u);
}

TEST(Version, ParsesExactlyFourParts) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Three or five parts give all zeros, while an empty part is skipped, so "1..2.3.4" still counts
  // as four. Each part is cut to 16 bits: 70000 - 65536 = 4464, and -1 becomes 65535.
  const Case cases[] = {{"2.0.0.0", "2.0.0.0"},   {"1.2.3", "0.0.0.0"},          {"1.2.3.4.5", "0.0.0.0"},
                        {"70000.1.2.-1", "4464.1.2.65535"}, {"1..2.3.4", "1.2.3.4"}, {"", "0.0.0.0"}};
  for (const Case& c : cases) EXPECT_EQ(Version(c.text).toString(), String(c.expected)) << c.text;
  EXPECT_TRUE(Version("2.0.0.0") == Version("2.0.0.0"));
  EXPECT_TRUE(Version("2.0.0.0") != Version("2.0.0.1"));

  Version v;
  v.set(Version("5.6.7.8"));
  EXPECT_EQ(v, Version("5.6.7.8"));
}

TEST(Version, BinaryFormIsFourWords) {
  const String s = binary(Version("1.2.3.4"));
  EXPECT_EQ(hex(s), "01 00 02 00 03 00 04 00");
  String reader(s);
  Version back;
  reader.readObject(back);
  EXPECT_EQ(back, Version("1.2.3.4"));
}

TEST(Stamp, ValueIsTheClockTimesTwoToThe32PlusTheCount) {
  Stamp::setClock(fixedClock);
  Stamp stamp;
  EXPECT_EQ(stamp.getValue(), 0x1234567800000001ull);
  // Changing the clock between the two calls shows that next() reads it again, while the count
  // goes from 1 to 2.
  Stamp::setClock(laterClock);
  EXPECT_EQ(stamp.next(), 0x9ABCDEF000000002ull);
  EXPECT_EQ(stamp.getTime(), 0x9ABCDEF0u);
  EXPECT_EQ(stamp.getCount(), 2u);
  Stamp::setClock(nullptr);

  // The time comes first, then the count, each little-endian. Writing the 64-bit value in one
  // piece would put the count first. The stored time is written, so the clock set to null above
  // plays no part.
  EXPECT_EQ(hex(binary(stamp)), "F0 DE BC 9A 02 00 00 00");
  String reader = binary(Stamp(7, 9));
  reader.readObject(stamp);
  EXPECT_EQ(stamp.getValue(), (7ull << 32) | 9);
}

TEST(Stamp, WallClockIsMillisecondsSince1970InThirtyTwoBits) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  using std::chrono::system_clock;
  const auto before = static_cast<std::uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
  // Taken between two readings of the system clock, which bound it. Unsigned subtraction gives the
  // time passed even across a wrap: with before ending in 0xFFFFFFFF and clock at 1, the
  // difference is 2.
  const std::uint32_t clock = Stamp::wallClockMs();
  const auto after = static_cast<std::uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
  // Compared modulo 2^32, so that a wrap between the readings changes nothing.
  EXPECT_LE(static_cast<std::uint32_t>(clock - static_cast<std::uint32_t>(before)),
            static_cast<std::uint32_t>(after - before));
  EXPECT_EQ(Stamp().getCount(), 1u);
}

TEST(PingPong, KeepAliveMessagesAreTheirKindAsADword) {
  EXPECT_EQ(hex(binary(Ping::instance())), "01 00 00 00");
  EXPECT_EQ(hex(binary(Pong::instance())), "02 00 00 00");
  // One object per kind: the text test below tells ping from pong by this address.
  EXPECT_EQ(&Ping::instance(), &Ping::instance());
  EXPECT_TRUE(Ping::is(1));
  EXPECT_FALSE(Ping::is(2));
  EXPECT_TRUE(Pong::is(Pong::kind));
  EXPECT_FALSE(Pong::is(0));
}

TEST(Writer, ChainedWritesFollowTheChain) {
  String s;
  // The integer types set the widths: the first value takes two bytes and the second four.
  s << std::uint16_t{1} << std::uint32_t{2} << Version("3.4.5.6");
  EXPECT_EQ(hex(s), "01 00 02 00 00 00 03 00 04 00 05 00 06 00");
}

TEST(TextForms, EachValueWritesItsKeysAndReadsThemBack) {
  ObjectMap<Name> map;
  map[Name("k2")] = 6;
  map[Name("k1")] = 5;

  struct Case {
    const char* what;
    const Serialisable* value;
    // Must be of the same type as value, because both are handled through the base class and
    // nothing in the loop would notice a mismatch.
    std::unique_ptr<Serialisable> fresh;
    const char* expected;
  };
  const StringList strings{"a", "bc"};
  const Version version("1.2.3.4");
  const Stamp stamp(7, 9);
  const ObjectList<Version> versions{Version("1.2.3.4"), Version("2.0.0.0")};
  Case cases[] = {
      {"StringList", &strings, std::make_unique<StringList>(), "element=a element=bc"},
      {"Version", &version, std::make_unique<Version>(), "version=1.2.3.4"},
      {"Stamp", &stamp, std::make_unique<Stamp>(), "time=7 count=9"},
      {"ObjectMap", &map, std::make_unique<ObjectMap<Name>>(),
       "element{key{name=k1} value=5} element{key{name=k2} value=6}"},
      {"ObjectList", &versions, std::make_unique<ObjectList<Version>>(),
       "element{version=1.2.3.4} element{version=2.0.0.0}"},
  };
  for (Case& c : cases) {
    // The round trip fills fresh, so the comparison of bytes has to come after it. Comparing bytes
    // lets one loop check all five types without knowing them.
    EXPECT_EQ(nettest::textRoundTrip(*c.value, *c.fresh), c.expected) << c.what;
    EXPECT_EQ(hex(binary(*c.fresh)), hex(binary(*c.value))) << c.what;
  }

  // Ping and Pong are different types, so the casts give the list a single element type.
  for (const SerialOutput* message : {static_cast<const SerialOutput*>(&Ping::instance()),
                                      static_cast<const SerialOutput*>(&Pong::instance())}) {
    TextNode root;
    TreeWriter writer(root);
    message->writeText(writer);
    EXPECT_EQ(root.dump(), message == &Ping::instance() ? "type=ping" : "type=pong");
  }

  // A text that does not split into four parts leaves the version as it was.
  TextNode root;
  TreeWriter(root).child("version").writeString("1.2.3");
  Version kept("4.3.2.1");
  TreeReader reader(root);
  kept.readText(reader);
  EXPECT_EQ(kept, Version("4.3.2.1"));
}
