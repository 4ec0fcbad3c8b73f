#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/base/Exception.h"
#include "net/base/NetworkBuffer.h"
#include "net/base/Packet.h"
#include "net/base/PeerSet.h"
#include "net/base/Ping.h"
#include "net/base/Pong.h"
#include "net/base/Stamp.h"
#include "net/base/String.h"
#include "net/base/StringList.h"
#include "net/base/User.h"
#include "net/base/Version.h"
#include "tests/net/NetTestSupport.h"
#include "tests/net/NetworkReader.h"
#include "tests/net/TextTree.h"

using nettest::bytes;
using nettest::hex;
using nettest::NetworkReader;
using xnf::base::EPacket;
using xnf::base::Exception;
using xnf::base::NetworkBuffer;
using xnf::base::Packet;
using xnf::base::Peer;
using xnf::base::PeerSet;
using xnf::base::Ping;
using xnf::base::Pong;
using xnf::base::SerialOutput;
using xnf::base::Stamp;
using xnf::base::String;
using xnf::base::StringList;
using xnf::base::User;
using xnf::base::Version;

namespace {

/// The bytes a socket would send: the object built in network order.
String network(const SerialOutput& value) {
  NetworkBuffer buffer;
  buffer.writeObject(value);
  return buffer.getBuffer();
}

User bob() {
  User u;
  u.setLogin("bob");
  u.setPeer(Peer("10.0.0.1:5467:tcp"));
  return u;
}

/// A packet holding the word 5 and the string "ab".
void wordAndString(Packet& p) {
  p.writeWord(5);
  p.writeString("ab");
}

/// Decodes the network form into a new packet and checks that every byte
/// was taken.
void decodeNetwork(const String& bytes, Packet& packet) {
  NetworkReader reader(bytes);
  reader.readObject(packet);
  EXPECT_EQ(reader.consumed(), static_cast<std::size_t>(bytes.length()));
}

/// Binary form of a packet with one "S" field of the given length, and
/// the bytes of its body present or not.
std::string oneStringField(std::uint32_t announced, std::size_t present) {
  std::string s("\0\0\0\0\0\x01S", 7);
  s += static_cast<char>(announced >> 24);
  s += static_cast<char>(announced >> 16);
  s += static_cast<char>(announced >> 8);
  s += static_cast<char>(announced);
  s.append(present, 'x');
  return s;
}

class CountedPacket : public Packet {
 public:
  explicit CountedPacket(int& deleted) : m_deleted(deleted) {}
  ~CountedPacket() override { ++m_deleted; }

 private:
  int& m_deleted;
};

}  // namespace

TEST(Packet, NetworkFormsOfValues) {
  struct Case {
    const char* what;
    std::function<void(Packet&)> fill;
    const char* signature;
    const char* expected;
  };
  const Case cases[] = {
      {"word 5 and ab", wordAndString, "WS", "00 00 00 00 00 02 57 53 00 05 00 00 00 02 61 62"},
      {"empty", [](Packet&) {}, "", "00 00 00 00 00 00"},
      {"user", [](Packet& p) { p.writeObject(bob()); }, "SDWW",
       "00 00 00 00 00 04 53 44 57 57 00 00 00 03 62 6F 62 0A 00 00 01 15 5B 00 01"},
      {"string list", [](Packet& p) { p.writeObject(StringList{"a", "bc"}); }, "DSS",
       "00 00 00 00 00 03 44 53 53 00 00 00 02 00 00 00 01 61 00 00 00 02 62 63"},
      {"peer set",
       [](Packet& p) { p.writeObject(PeerSet{Peer("10.0.0.1:80:udp"), Peer("9.0.0.1:80:tcp")}); },
       "DDWWDWW",
       "00 00 00 00 00 07 44 44 57 57 44 57 57 00 00 00 02 09 00 00 01 00 50 00 01 0A 00 00 01 00 50 00 00"},
      {"version", [](Packet& p) { p.writeObject(Version("2.0.0.0")); }, "WWWW",
       "00 00 00 00 00 04 57 57 57 57 00 02 00 00 00 00 00 00"},
      {"every other slot",
       [](Packet& p) {
         p.writeLong(-1);
         p.writeShort(-2);
         p.writeChar('A');
         p.writeUChar(0xE9);
         p.writeFloat(1.0f);
         p.writeDouble(1.0);
         p.writeBool(true);
         p.writeRaw("\0z", 2);
         p << std::uint32_t{7};
       },
       "lsSSSSWSD",
       "00 00 00 00 00 09 6C 73 53 53 53 53 57 53 44 FF FF FF FF FF FE 00 00 00 01 41 00 00 00 01 E9 00 00 00 04 "
       "00 00 80 3F 00 00 00 08 00 00 00 00 00 00 F0 3F 00 01 00 00 00 02 00 7A 00 00 00 07"},
  };
  for (const Case& c : cases) {
    Packet packet;
    c.fill(packet);
    EXPECT_EQ(packet.getSignature(), String(c.signature)) << c.what;
    const String bytes = network(packet);
    EXPECT_EQ(hex(bytes), c.expected) << c.what;

    Packet back;
    decodeNetwork(bytes, back);
    EXPECT_TRUE(back.isData()) << c.what;
    EXPECT_EQ(back.getSignature(), String(c.signature)) << c.what;
    EXPECT_EQ(hex(network(back)), c.expected) << c.what;
  }
}

TEST(Packet, InAStringTheFramingIsLittleEndianAndTheFieldsStayInNetworkOrder) {
  Packet packet;
  wordAndString(packet);
  String s;
  s.writeObject(packet);
  EXPECT_EQ(hex(s), "00 00 00 00 02 00 57 53 00 05 02 00 00 00 61 62");

  Packet withUser;
  withUser.writeObject(bob());
  String u;
  u.writeObject(withUser);
  EXPECT_EQ(hex(u), "00 00 00 00 04 00 53 44 57 57 03 00 00 00 62 6F 62 0A 00 00 01 15 5B 00 01");

  Packet back;
  u.readObject(back);
  User read;
  back.readObject(read);
  EXPECT_EQ(read, bob());
}

TEST(Packet, KeepAliveKindsAreTheKindAlone) {
  struct Case {
    const SerialOutput* message;
    const char* bytes;
    bool ping, pong;
  };
  const Case cases[] = {{&Ping::instance(), "00 00 00 01", true, false}, {&Pong::instance(), "00 00 00 02", false, true}};
  for (const Case& c : cases) {
    const String bytes = network(*c.message);
    ASSERT_EQ(hex(bytes), c.bytes);
    Packet packet;
    decodeNetwork(bytes, packet);
    EXPECT_EQ(packet.isPing(), c.ping);
    EXPECT_EQ(packet.isPong(), c.pong);
    EXPECT_FALSE(packet.isData());
    EXPECT_EQ(packet.getFieldCount(), 0);
    EXPECT_EQ(hex(network(packet)), c.bytes);
  }
  // Any other kind is read as data and keeps its number.
  Packet other;
  decodeNetwork(bytes({0, 0, 0, 7, 0, 1, 'W', 0, 9}), other);
  EXPECT_TRUE(other.isData());
  EXPECT_EQ(hex(network(other)), "00 00 00 07 00 01 57 00 09");
}

TEST(Packet, ReadsCheckTheFieldAndThenTheSizeTheyNeed) {
  Packet p;
  p.writeWord(0x0102);
  p.writeRaw("abcd", 4);
  p.writeDword(0x0A0B0C0D);
  p.writeRaw("xy", 2);

  std::uint16_t word = 0;
  std::uint32_t dword = 0;
  String text;
  EXPECT_THROW(p.readDword(dword), EPacket);  // a "W" field has 2 bytes
  EXPECT_THROW(p.readWord(word), EPacket);    // the 4-byte "S" after it
  p.readDword(dword);                         // each failure has passed its field
  EXPECT_EQ(dword, 0x0A0B0C0Du);
  p >> word;  // a 2-byte "S" field serves as a word
  EXPECT_EQ(word, 0x7879);
  EXPECT_THROW(p.readString(text), EPacket);  // past the last field

  p.rewind();
  p.readString(text);
  EXPECT_EQ(hex(text), "01 02");  // any field's bytes, in network order
  char raw[6];
  p.readRaw(raw, 6);  // at most the field, then zeros
  EXPECT_EQ(std::string(raw, 6), std::string("abcd\0\0", 6));
  p.readRaw(raw, 2);
  EXPECT_EQ(std::string(raw, 2), std::string("\x0A\x0B", 2));

  // A write starts the reads again at the first field.
  p.writeDword(1);
  p.readWord(word);
  EXPECT_EQ(word, 0x0102);
}

TEST(Packet, ValuesReadBackAsTheyWereWritten) {
  Packet p;
  const double d = 1.0 / 3.0;  // zero bytes among its eight
  p.writeDouble(0.5);
  p.writeDouble(d);
  p.writeFloat(-2.5f);
  p.writeBool(true);
  p.writeBool(false);
  p.writeChar(-3);
  p.writeUChar(250);
  p.writeLong(-70000);
  p.writeShort(-2);
  p.writeObject(bob());
  p.writeString(String("a\0b", 3));

  double half = 0, third = 0;
  float f = 0;
  bool yes = false, no = true;
  std::int8_t c = 0;
  std::uint8_t uc = 0;
  std::int32_t l = 0;
  std::int16_t s = 0;
  User u;
  String text;
  p.readDouble(half);
  p.readDouble(third);
  p.readFloat(f);
  p.readBool(yes);
  p.readBool(no);
  p.readChar(c);
  p.readUChar(uc);
  p.readLong(l);
  p.readShort(s);
  p.readObject(u);
  p.readString(text);
  EXPECT_EQ(half, 0.5);
  EXPECT_EQ(third, d);
  EXPECT_EQ(f, -2.5f);
  EXPECT_TRUE(yes);
  EXPECT_FALSE(no);
  EXPECT_EQ(c, -3);
  EXPECT_EQ(uc, 250);
  EXPECT_EQ(l, -70000);
  EXPECT_EQ(s, -2);
  EXPECT_EQ(u, bob());
  EXPECT_EQ(hex(text), "61 00 62");
}

TEST(Packet, PopsTakeTheRoutingTrailerFromTheBack) {
  Packet p;
  p.writeString("body");
  p.writeObject(bob());
  p.writeObject(Stamp(0x11111111, 0x22222222));
  p.writeDword(3);

  EXPECT_EQ(p.popDword(), 3u);
  Stamp stamp;
  p.popStamp(stamp);
  EXPECT_EQ(stamp.getTime(), 0x11111111u);
  EXPECT_EQ(stamp.getCount(), 0x22222222u);
  User u;
  p.popUser(u);
  EXPECT_EQ(u, bob());
  // A pop of the wrong size throws after passing its field; past the first
  // field a pop throws and leaves everything as it was.
  EXPECT_THROW(p.popWord(), EPacket);
  EXPECT_THROW(p.popDword(), EPacket);
  EXPECT_THROW(p.popUser(u), EPacket);
  EXPECT_EQ(u, bob());
  // The forward cursor is a separate one.
  String body;
  p.readString(body);
  EXPECT_EQ(body, String("body"));

  // After reading the binary form the back cursor stands on the last field.
  Packet trailer;
  trailer.writeDword(7);
  trailer.writeDword(9);
  Packet received;
  decodeNetwork(network(trailer), received);
  received.popStamp(stamp);
  EXPECT_EQ(stamp.getValue(), (7ull << 32) | 9);
  EXPECT_THROW(received.popWord(), EPacket);
}

TEST(Packet, TheLastReleaseDeletesThePacket) {
  int deleted = 0;
  Packet* p = new CountedPacket(deleted);
  EXPECT_EQ(p->addRef(), 2);
  EXPECT_EQ(p->addRef(), 3);
  EXPECT_EQ(p->release(), 2);
  EXPECT_EQ(p->release(), 1);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(p->release(), 0);
  EXPECT_EQ(deleted, 1);

  // Threads that pass a packet on share it through the counts alone.
  Packet* shared = new CountedPacket(deleted);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([shared] {
      for (int i = 0; i < 5000; ++i) {
        shared->addRef();
        shared->release();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(shared->release(), 0);
  EXPECT_EQ(deleted, 2);
}

TEST(Packet, AnnouncedLengthsCostNothingBeforeTheBytesArrive) {
  // Over the cap: refused before any byte of the body is asked for.
  {
    const std::string hostile = oneStringField(0xFFFFFFFFu, 10);
    NetworkReader reader(hostile.data(), hostile.size());
    Packet packet;
    EXPECT_THROW(reader.readObject(packet), EPacket);
    EXPECT_EQ(reader.largestRaw(), 1u);  // the signature alone
  }
  // Under the cap but never sent: the stream runs dry after one chunk, and
  // the packet holds no partial field.
  {
    const std::string hostile = oneStringField(8u << 20, 10);
    NetworkReader reader(hostile.data(), hostile.size());
    Packet packet;
    EXPECT_THROW(reader.readObject(packet), Exception);
    EXPECT_LE(reader.largestRaw(), 64u * 1024);
    EXPECT_EQ(packet.getFieldCount(), 0);
    packet.writeWord(1);
    EXPECT_EQ(hex(network(packet)), "00 00 00 00 00 01 57 00 01");
  }
  // The same in a String: the little-endian length is refused just as well.
  {
    String s;
    s.writeDword(0);
    s.writeWord(1);
    s.writeRaw("S", 1);
    s.writeDword(0xFFFFFFF0u);
    Packet packet;
    EXPECT_THROW(s.readObject(packet), EPacket);
  }
  // A letter outside the table.
  {
    const String form = bytes({0, 0, 0, 0, 0, 1, 'X', 0, 0});
    NetworkReader reader(form);
    Packet packet;
    EXPECT_THROW(reader.readObject(packet), EPacket);
  }
}

TEST(Packet, AStringFieldOfAnyLengthIsReadWholeWhateverCameBefore) {
  // The body grows while a long field is read in pieces: the pieces read so
  // far must move with it. A field in front gives the body a size of its
  // own, a word behind checks that the fields after it stay in step.
  for (const std::size_t size : nettest::kLongFieldSizes) {
    const std::string sent = nettest::patternBytes(size, 1);
    Packet written;
    written.writeString(String("head"));
    written.writeRaw(sent.data(), static_cast<std::int32_t>(sent.size()));
    written.writeWord(0xBEEF);
    const String form = network(written);
    NetworkReader reader(form);
    Packet packet;
    reader.readObject(packet);
    ASSERT_EQ(packet.getFieldCount(), 3) << size;
    String head, field;
    std::uint16_t tail = 0;
    packet.readString(head);
    packet.readString(field);
    packet.readWord(tail);
    EXPECT_EQ(head, String("head"));
    const std::string received(field.data(), static_cast<std::size_t>(field.length()));
    EXPECT_EQ(nettest::firstDifference(received, sent), std::string::npos) << size << " bytes";
    EXPECT_EQ(tail, 0xBEEF) << size;
  }
}

TEST(Packet, AWholePacketIsCappedAtSixteenMebibytes) {
  // Header: kind 4, count 2, letters; each "S" field 4 + its bytes.
  const std::size_t cap = Packet::kMaximumSize;
  struct Case {
    std::vector<std::size_t> fields;
    bool accepted;
  };
  const Case cases[] = {
      {{cap - (4 + 2 + 1 + 4)}, true},
      {{cap - (4 + 2 + 1 + 4) + 1}, false},
      {{cap / 2, cap / 2}, false},  // each under the cap, the packet over it
  };
  for (const Case& c : cases) {
    std::string form("\0\0\0\0", 4);
    form += static_cast<char>(c.fields.size() >> 8);
    form += static_cast<char>(c.fields.size());
    form.append(c.fields.size(), 'S');
    for (std::size_t size : c.fields) {
      for (int shift = 24; shift >= 0; shift -= 8) form += static_cast<char>(size >> shift);
      form.append(size, 'b');
    }
    NetworkReader reader(form.data(), form.size());
    Packet packet;
    if (c.accepted) {
      reader.readObject(packet);
      EXPECT_EQ(reader.consumed(), cap);
      EXPECT_EQ(packet.getFieldCount(), 1);
    } else {
      EXPECT_THROW(reader.readObject(packet), EPacket) << form.size();
    }
  }
}

TEST(Packet, MoreFieldsThanTheCountCanSayAreRefusedOnWrite) {
  Packet p;
  for (std::size_t i = 0; i < Packet::kMaximumFields; ++i) p.writeChar(1);
  const String full = network(p);
  EXPECT_EQ(hex(full.substr(0, 6)), "00 00 00 00 FF FF");

  p.writeChar(1);
  NetworkBuffer buffer;
  EXPECT_THROW(buffer.writeObject(p), EPacket);
  EXPECT_EQ(buffer.getBuffer().length(), 0);  // nothing written
}

TEST(Packet, TextFormHoldsTheTypeTheLettersAndTheRawFields) {
  Packet p;
  p.writeWord(5);
  p.writeDword(6);
  p.writeString(String("a\0b", 3));
  nettest::TextNode root;
  nettest::TreeWriter writer(root);
  p.writeText(writer);
  EXPECT_EQ(root.children.size(), 6u);
  EXPECT_EQ(root.children[0].first + "=" + root.children[0].second->text, "type=data");
  EXPECT_EQ(root.children[1].first + "=" + root.children[1].second->text, "syntax=WDS");
  EXPECT_EQ(root.children[4].first + "=" + root.children[4].second->text, "string-size=3");

  nettest::TreeReader reader(root);
  Packet back;
  back.readText(reader);
  EXPECT_EQ(hex(network(back)), hex(network(p)));

  nettest::TextNode ping;
  ping.children.emplace_back("type", std::make_unique<nettest::TextNode>());
  ping.children.back().second->text = "ping";
  nettest::TreeReader pingReader(ping);
  back.readText(pingReader);
  EXPECT_TRUE(back.isPing());
}

TEST(NetworkBuffer, WritesEachValueAsTheSocketSendsIt) {
  NetworkBuffer buffer;
  buffer.writeBool(true);
  buffer.writeDword(0x01020304);
  buffer.writeFloat(1.0f);
  buffer.writeString("ab");
  buffer.writeChar(-1);
  buffer.writeUChar(2);
  buffer.writeShort(-2);
  buffer.writeLong(-1);
  buffer.writeWord(0x0506);
  buffer.writeDouble(1.0);
  buffer.writeRaw("z", 1);
  buffer.writeObject(Version("1.2.3.4"));
  EXPECT_EQ(hex(buffer.getBuffer()),
            "00 01 01 02 03 04 00 00 80 3F 61 62 FF 02 FF FE FF FF FF FF 05 06 00 00 00 00 00 00 F0 3F 7A "
            "00 01 00 02 00 03 00 04");
  buffer.clear();
  EXPECT_EQ(buffer.getBuffer().length(), 0);
}
