/// @brief Tests of the HTTP parsers, the message builders, the header read and the tunnel.
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "net/base/Exception.h"
#include "net/base/Http.h"
#include "net/base/Packet.h"
#include "net/base/Socket.h"
#include "tests/net/LoopbackPeer.h"
#include "tests/net/SocketPair.h"

namespace {

using namespace xnf::base;
namespace http = xnf::base::http;
using nettest::Listener;

// Copies by length, so a zero byte inside the data does not cut the text short.
std::string text(const String& s) { return std::string(s.data(), static_cast<std::size_t>(s.length())); }

TEST(HttpStatus, SecondWordOfAThreeWordLine) {
  EXPECT_EQ(http::statusCode("HTTP/1.0 200 Connection established\r\n\r\n"), 200);
  // A run of spaces counts as one separator between the words.
  EXPECT_EQ(http::statusCode("HTTP/1.1   407   Proxy Authentication Required\r\n\r\n"), 407);
  // A line with no reason phrase counts as malformed, and so does a header
  // without a line end.
  EXPECT_THROW(http::statusCode("HTTP/1.0 200\r\n\r\n"), http::EParser);
  EXPECT_THROW(http::statusCode("HTTP/1.0 200 OK"), http::EParser);
}

TEST(HttpHeader, NameMatchesOnlyAtTheStartOfALine) {
  const struct {
    const char* header;
    bool found;
    const char* value;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", true, "12"},
      {"HTTP/1.1 200 OK\r\ncontent-length:12\r\n\r\n", true, "12"},
      {"HTTP/1.1 200 OK\r\nCONTENT-LENGTH :  12\r\n\r\n", true, "12"},
      {"HTTP/1.1 200 OK\r\nX-Content-Length: 5\r\nContent-Length: 7\r\n\r\n", true, "7"},
      {"HTTP/1.1 200 OK\r\nX-Content-Length: 5\r\n\r\n", false, ""},
      {"HTTP/1.1 200 OK\r\nX-Note: content-length: 5\r\n\r\n", false, ""},
      {"HTTP/1.1 200 OK\r\nContent-Length 5\r\n\r\n", false, ""},
      {"HTTP/1.1 200 OK\r\nContent-Length: 5", false, ""},
  };
  for (const auto& c : cases) {
    String value;
    // The last argument makes the name match whatever its case. Blanks around the colon are
    // accepted and are not part of the value, but a line without a colon or without a line end is
    // not a match.
    EXPECT_EQ(http::headerValue(c.header, "content-length", value, true), c.found) << c.header;
    if (c.found) {
      EXPECT_EQ(value, c.value) << c.header;
    }
  }
  String value;
  // With exact case asked for, the lower-case name does not match.
  EXPECT_FALSE(http::headerValue("A\r\nContent-Length: 5\r\n\r\n", "content-length", value, false));
  EXPECT_TRUE(http::headerValue("A\r\nContent-Type: text/HTML\r\n\r\n", "content-type", value, true));
  // Ignoring case applies to the name only; the value keeps its capitals.
  EXPECT_EQ(value, "text/HTML");
}

TEST(HttpHeader, ContentLengthMustBeAPlainNumber) {
  const struct {
    const char* value;
    std::int32_t length;  // -1: refused
  } cases[] = {
      {"12", 12}, {"0", 0}, {"2147483647", 2147483647}, {"-1", -1}, {"+5", -1},
      {"abc", -1}, {"12abc", -1}, {"", -1}, {"2147483648", -1}, {"99999999999999999999", -1},
  };
  // The limit is the largest signed 32-bit number: 2147483647 is accepted and 2147483648 refused.
  // Signs, trailing letters and an empty value are refused too, so -1 is free to mark the refused
  // rows.
  for (const auto& c : cases) {
    const String header = String("HTTP/1.1 200 OK\r\nContent-Length: ") + c.value + "\r\n\r\n";
    if (c.length < 0) {
      EXPECT_THROW(http::contentLength(header), http::EParser) << c.value;
    } else {
      EXPECT_EQ(http::contentLength(header), c.length) << c.value;
    }
  }
  // A missing field fails like a bad one rather than counting as length 0.
  EXPECT_THROW(http::contentLength("HTTP/1.1 200 OK\r\n\r\n"), http::EParser);
}

/// Reads from memory and remembers how much was taken.
struct MemorySource {
  std::string bytes;
  std::size_t taken = 0;
  // The returned function keeps a pointer to this object, which has to outlive it and must not be
  // moved meanwhile.
  ReadExactly reader() {
    return [this](void* out, std::int32_t count) {
      // All or nothing: a request for more than is left throws before anything is taken. As taken
      // never exceeds the size, the unsigned subtraction cannot wrap.
      if (static_cast<std::size_t>(count) > bytes.size() - taken) throw ESocketNullByteRecv();
      bytes.copy(static_cast<char*>(out), static_cast<std::size_t>(count), taken);
      taken += static_cast<std::size_t>(count);
    };
  }
};

TEST(HttpHeader, ReadStopsRightAfterTheBlankLine) {
  // Terminators at every alignment of the 4-byte reads, and after a stray CR.
  for (const char* const text : {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n", "A\r\n\r\n", "AB\r\n\r\n",
                                 "ABC\r\n\r\n", "\r\n\r\n", "A\r\n\r\r\n\r\n", "AB\r\r\n\r\n", "X\r\n\r\n\r\n"}) {
    const std::string header(text);
    // The header ends after the first blank line. For "A\r\n\r\n" the terminator is found at 1, so
    // the end is 5: one 4-byte read and then a single byte more. For "X\r\n\r\n\r\n" it is 5 as
    // well, and the last line end belongs to what follows.
    const std::size_t end = header.find("\r\n\r\n") + 4;
    // The extra bytes stand for a body. A reader that asked for too much would get them and fail
    // the count below, instead of running into the end of the source.
    MemorySource source{header + "abcXYZ"};
    String read;
    http::readHeader(source.reader(), read);
    EXPECT_EQ(std::string(read.data(), read.length()), header.substr(0, end));
    EXPECT_EQ(source.taken, end) << "read past the terminator of " << header.size() << " bytes";
  }
}

TEST(HttpHeader, NoTerminatorWithinTheLimitFails) {
  // The source holds 100 bytes more than the limit, so the failure comes from the limit and not
  // from running out of bytes.
  MemorySource source{std::string(http::kMaximumHeaderLength + 100, 'a')};
  String read;
  EXPECT_THROW(http::readHeader(source.reader(), read), http::EParser);
  // Reading stops exactly at the limit, without one more read past it.
  EXPECT_EQ(source.taken, static_cast<std::size_t>(http::kMaximumHeaderLength));
}

TEST(HttpBuilders, TunnelRequestAndResponseBytes) {
  EXPECT_EQ(text(http::request("10.0.0.1:5467", "0123456789", 10)),
            "POST http://10.0.0.1:5467/ HTTP/1.1\r\nHost: 10.0.0.1:5467\r\n"
            "Content-Type: application/binary\r\nContent-Length: 10\r\n"
            "User-Agent: Mozilla/4.0\r\nConnection: Keep-Alive\r\nCache-control: no-store\r\nPragma: no-cache\r\n\r\n"
            "0123456789");
  // An empty body leaves out both content lines, while the others stay.
  EXPECT_EQ(text(http::request("h:1", "", 0)),
            "POST http://h:1/ HTTP/1.1\r\nHost: h:1\r\n"
            "User-Agent: Mozilla/4.0\r\nConnection: Keep-Alive\r\nCache-control: no-store\r\nPragma: no-cache\r\n\r\n");
  // A length of -1 means that the text is measured, here 3 for "abc". The extra header lines go in
  // right after the request line, before Host.
  EXPECT_EQ(text(http::request("h:1", "abc", -1, "GET", "/x", "X-A: 1\r\n", "text/plain")),
            "GET http://h:1/x HTTP/1.1\r\nX-A: 1\r\nHost: h:1\r\n"
            "Content-Type: text/plain\r\nContent-Length: 3\r\n"
            "User-Agent: Mozilla/4.0\r\nConnection: Keep-Alive\r\nCache-control: no-store\r\nPragma: no-cache\r\n\r\nabc");
  EXPECT_EQ(text(http::response(200, "0123456789", 10)),
            "HTTP/1.1 200 OK\r\nContent-type: application/binary\r\nContent-length: 10\r\n"
            "Cache-control: no-store\r\nPragma: no-cache\r\n\r\n0123456789");
  const struct {
    std::int32_t status;
    const char* line;
  } reasons[] = {{200, "HTTP/1.1 200 OK\r\n\r\n"},
                 {400, "HTTP/1.1 400 Bad request\r\n\r\n"},
                 {401, "HTTP/1.1 401 Unauthorized\r\n\r\n"},
                 {404, "HTTP/1.1 404 Not found\r\n\r\n"},
                 {500, "HTTP/1.1 500\r\n\r\n"}};
  // With an empty body a response is just its status line and the blank line, without even the
  // cache lines. 500 has no reason phrase, and its line ends right after the number.
  for (const auto& r : reasons) EXPECT_EQ(text(http::response(r.status, "", 0)), r.line);
}

TEST(HttpBuilders, ConnectRequestCarriesBasicLoginOnlyWithAUser) {
  // Without a user the password is ignored and no login line is sent.
  EXPECT_EQ(text(http::connectRequest("127.0.0.1:7001", "", "ignored")),
            "CONNECT 127.0.0.1:7001 HTTP/1.0\r\nUser-Agent: Mozilla/4.0\r\n\r\n");
  // The login is user, colon and password in Base64: "alice:s3cret" has 12 bytes, which gives 16
  // characters and no padding.
  EXPECT_EQ(text(http::connectRequest("127.0.0.1:7001", "alice", "s3cret")),
            "CONNECT 127.0.0.1:7001 HTTP/1.0\r\nUser-Agent: Mozilla/4.0\r\n"
            "Proxy-authorization: basic YWxpY2U6czNjcmV0\r\n\r\n");
}

// ---------------------------------------------------------------- tunnel

Peer loopbackHttp(std::uint16_t port) { return Peer(Host(loopbackIp, Port(port, true)), Protocol::http); }

/// A tunnel client connected to a raw peer.
struct TunnelClient : nettest::SocketPair {
  TunnelClient() : SocketPair(Protocol::http) {}
};

// The length is taken from the body, so the framing is right by construction. An empty body gives
// a message of length 0, which a reader has to step over.
std::string message(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(HttpTunnel, EachWriteIsOnePostAndAPacketOneMessage) {
  TunnelClient t;
  t.client->writeRaw("0123456789", 10);
  std::string header = nettest::readHeader(t.peer);
  EXPECT_EQ(header, "POST http://" + t.host() + "/ HTTP/1.1\r\nHost: " + t.host() +
                        "\r\nContent-Type: application/binary\r\nContent-Length: 10\r\n"
                        "User-Agent: Mozilla/4.0\r\nConnection: Keep-Alive\r\nCache-control: no-store\r\n"
                        "Pragma: no-cache\r\n\r\n");
  EXPECT_EQ(nettest::readExactly(t.peer, 10), "0123456789");

  Packet packet;
  packet.writeWord(5);
  packet.writeString("ab");
  // The packet's 16 bytes have to travel under one Content-Length. Writing it in pieces would put
  // a POST header in front of each piece.
  t.client->writeObject(packet);
  header = nettest::readHeader(t.peer);
  EXPECT_NE(header.find("Content-Length: 16\r\n"), std::string::npos) << header;
  EXPECT_EQ(nettest::readExactly(t.peer, 16).size(), 16u);
  // The header and the body have been read completely, so anything that arrives now would be a
  // second message.
  EXPECT_FALSE(nettest::readable(t.peer, 50)) << "one message only";
}

TEST(HttpTunnel, ReadsFollowBodiesAcrossMessages) {
  TunnelClient t;
  // All four messages are there before the first read, two of them empty, so the reads alone
  // decide how the bodies are joined.
  nettest::writeAll(t.peer, message("") + message("ABCDEFGHIJ") + message("") + message("klmnopqrst"));
  char buffer[8];
  t.client->readRaw(buffer, 4);
  EXPECT_EQ(std::string(buffer, 4), "ABCD");
  // Takes the six letters left of the first body, steps over the empty message and takes two from
  // the next body. The other eight letters stay unread.
  t.client->readRaw(buffer, 8);
  EXPECT_EQ(std::string(buffer, 8), "EFGHIJkl");
}

TEST(HttpTunnel, BadFramingFailsTheReadWithPlainESocket) {
  // The three cases are a length under the wrong name, a negative length, and a body that ends
  // after 2 of its 4 bytes.
  for (const std::string& bad : {std::string("HTTP/1.1 200 OK\r\nX-Content-Length: 4\r\n\r\nabcd"),
                                std::string("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nabcd"),
                                std::string("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab")}) {
    TunnelClient t;
    // The peer closes its sending side after this. In the third case the client then meets the end
    // of the stream instead of waiting for the two missing bytes.
    nettest::writeAll(t.peer, bad);
    ::shutdown(t.peer, SHUT_WR);
    char buffer[4];
    try {
      t.client->readRaw(buffer, 4);
      // Records the failure without leaving the test, so the remaining cases are still tried.
      ADD_FAILURE() << "read accepted " << bad;
    } catch (const Exception& e) {
      // Compares the exact type of the thrown object, because a handler for ESocket would accept
      // its derived classes too.
      EXPECT_EQ(typeid(e), typeid(ESocket)) << bad;
    }
  }
}

TEST(HttpTunnel, AcceptedSideAnswersWithA200PerWrite) {
  // Port 0 lets the system choose a free port; the one it chose is then read back from the
  // listening socket.
  Socket listening(Socket::kListeningMode, loopbackHttp(0), 5);
  const int client = nettest::connectLoopback(listening.getLocalAddress().getPort().get());
  std::unique_ptr<Socket> accepted(listening.accept());
  // The raw client sends a POST by hand, and the accepted socket has to strip its header and
  // deliver only the 3 body bytes.
  nettest::writeAll(client, "POST http://x/ HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc");
  char buffer[3];
  accepted->readRaw(buffer, 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  accepted->writeRaw("0123456789", 10);
  const std::string expected =
      "HTTP/1.1 200 OK\r\nContent-type: application/binary\r\nContent-length: 10\r\n"
      "Cache-control: no-store\r\nPragma: no-cache\r\n\r\n0123456789";
  // Reads as many bytes as the whole expected answer has, header included, so the comparison
  // covers the framing as well as the body.
  EXPECT_EQ(nettest::readExactly(client, expected.size()), expected);
  ::close(client);
}

}  // namespace
