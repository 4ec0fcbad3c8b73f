/// @brief Tests of the proxy setting and the connectors against scripted proxies on loopback.
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "net/base/DirectConnector.h"
#include "net/base/Exception.h"
#include "net/base/Http.h"
#include "net/base/HttpConnectConnector.h"
#include "net/base/Socket.h"
#include "net/base/Socks4Connector.h"
#include "net/base/Socks5Connector.h"
#include "tests/net/LoopbackPeer.h"
#include "tests/net/NetTestSupport.h"
#include "tests/net/ProxyRoad.h"

namespace {

using namespace xnf::base;
using nettest::ScriptedServer;

// Checks the proxy code at three depths: the bytes the connectors build and parse, the
// process-wide setting on Socket, and whole connections through scripted proxies on loopback. For
// the last, socks4, socks5 and httpProxy each build a handler that a ScriptedServer runs per
// connection; it records the client's bytes in a Seen, answers as scripted and echoes if it
// grants. A test sets the proxy before it opens a socket, because the connection takes its road
// from that shared setting. The fixture then tells the road by the remote port, and its TearDown
// puts the setting back to direct.
std::string hexOf(const std::string& bytes) {
  return nettest::hex(String(bytes.data(), static_cast<std::int32_t>(bytes.size())));
}

using nettest::loopbackHost;

/// What a scripted proxy saw, written from its own thread.
struct Seen {
  std::mutex lock;
  std::string bytes;
  void add(const std::string& more) {
    std::lock_guard<std::mutex> guard(lock);
    bytes += more;
  }
  // Returns a copy made under the lock, so the caller can compare it while the server's thread may
  // still be adding.
  std::string get() {
    std::lock_guard<std::mutex> guard(lock);
    return bytes;
  }
};

class ProxyTest : public nettest::ProxyRoadTest {};

// ---------------------------------------------------------------- wire bytes

TEST(ProxyBytes, RequestsForTheTarget) {
  const Host target(IpAddress(10, 0, 0, 1), Port(80, true));
  const Host broadcast(IpAddress(255, 255, 255, 255), Port(80, true));
  EXPECT_EQ(nettest::hex(Socks4Connector::request(target)), "04 01 00 50 0A 00 00 01 00");
  // Version 5, then two methods on offer: 00 for no login and 02 for user and password.
  EXPECT_EQ(nettest::hex(Socks5Connector::greeting()), "05 02 00 02");
  EXPECT_EQ(nettest::hex(Socks5Connector::connectRequest(target)), "05 01 00 01 0A 00 00 01 00 50");
  EXPECT_EQ(nettest::hex(Socks5Connector::connectRequest(broadcast)),
            "05 01 00 03 0F 32 35 35 2E 32 35 35 2E 32 35 35 2E 32 35 35 00 50");
  EXPECT_EQ(nettest::hex(Socks5Connector::loginRequest("alice", "s3cret")),
            "01 05 61 6C 69 63 65 06 73 33 63 72 65 74");
}

TEST(ProxyBytes, LoginLongerThanItsLengthByteIsRefused) {
  const String longest(std::string(255, 'u').c_str());
  const String tooLong(std::string(256, 'u').c_str());
  // 255 is the most one length byte can hold, so this is the largest login: version, length, user,
  // length, password, 513 bytes in all. The two checks below exceed the limit by one, first in the
  // user and then in the password.
  EXPECT_EQ(Socks5Connector::loginRequest(longest, longest).length(), 1 + 1 + 255 + 1 + 255);
  EXPECT_THROW(Socks5Connector::loginRequest(tooLong, "p"), ESocketSOCKS5);
  EXPECT_THROW(Socks5Connector::loginRequest("u", tooLong), ESocketSOCKS5);
}

TEST(ProxyBytes, ConnectReplyIsReadToItsEndByAddressType) {
  const std::string ipv6(16, '\x01');
  // The explicit sizes keep the zero bytes that would otherwise end the literals. A granted reply
  // takes 4 bytes of head, the address and 2 of port: 4+4+2 = 10 for IPv4, 4+16+2 = 22 for IPv6,
  // and 4+1+9+2 = 16 for a name with its length byte.
  const struct {
    std::string reply;
    bool granted;
    std::size_t length;  // what a granted reply takes
  } cases[] = {
      {std::string("\x05\x00\x00\x01\x7F\x00\x00\x01\xA2\x11", 10), true, 10},
      {std::string("\x05\x00\x00\x04", 4) + ipv6 + "\x12\x34", true, 22},
      {std::string("\x05\x00\x00\x03\x09proxy.lan\x00\x50", 16), true, 16},
      {std::string("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10), false, 0},
      {std::string("\x04\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10), false, 0},
      {std::string("\x05\x00\x00\x02\x00\x00\x00\x00\x00\x00", 10), false, 0},
      {std::string("\x05\x00\x00\x01\x7F\x00", 6), false, 0},
  };
  for (const auto& c : cases) {
    const std::string bytes = c.reply + "DATA";
    std::size_t taken = 0;
    const ReadExactly read = [&](void* out, std::int32_t count) {
      // Acts as a connection that ends with the reply. Reading too far into "DATA" throws and
      // fails a granted case, while reading too little shows in taken. The subtraction cannot
      // wrap, since taken never passes the reply's size.
      if (static_cast<std::size_t>(count) > c.reply.size() - taken) throw ESocketNullByteRecv();
      bytes.copy(static_cast<char*>(out), static_cast<std::size_t>(count), taken);
      taken += static_cast<std::size_t>(count);
    };
    if (c.granted) {
      EXPECT_NO_THROW(Socks5Connector::readConnectReply(read)) << hexOf(c.reply);
      EXPECT_EQ(taken, c.length) << hexOf(c.reply);
    } else {
      // The last case stops after 6 of its 10 bytes, so the reader itself throws
      // ESocketNullByteRecv; the caller must still see ESocketSOCKS5.
      EXPECT_THROW(Socks5Connector::readConnectReply(read), ESocketSOCKS5) << hexOf(c.reply);
    }
  }
}

// ---------------------------------------------------------------- setting

TEST_F(ProxyTest, SettingsKeepWhatTheyDoNotChangeAndNeverTraceThePassword) {
  std::string trace;
  {
    nettest::CaptureStdout capture;
    Socket::setProxy(loopbackHost(3128), "alice", "pa55-Wd");
    trace = capture.text();
  }
  EXPECT_NE(trace.find("\tTRACE\tSocket\tsetProxy\tProxy with Authentication\n"), std::string::npos) << trace;
  // Looks for the first part of the password only, so a shortened one in the trace fails too.
  EXPECT_EQ(trace.find("pa55"), std::string::npos);
  ProxySetting setting = Socket::getProxy();
  EXPECT_EQ(setting.mode, ProxySetting::kHttpConnect);
  EXPECT_EQ(setting.connector, &HttpConnectConnector::instance());
  EXPECT_TRUE(setting.credentialsGiven);

  // Switching off changes the connector but keeps the host and login, as the checks below confirm.
  Socket::enableProxy(false);
  setting = Socket::getProxy();
  EXPECT_EQ(setting.connector, &DirectConnector::instance());
  EXPECT_EQ(setting.host, loopbackHost(3128));
  EXPECT_EQ(setting.user, "alice");
  EXPECT_EQ(setting.password, "pa55-Wd");

  Socket::setProxyMode(ProxySetting::kSocks4);
  EXPECT_EQ(Socket::getProxy().connector, &Socks4Connector::instance());
  // The number 7 is stored as given, yet the connector stays the one chosen by the call before.
  Socket::setProxyMode(7);
  EXPECT_EQ(Socket::getProxy().mode, 7);
  EXPECT_EQ(Socket::getProxy().connector, &Socks4Connector::instance());
}

// ---------------------------------------------------------------- SOCKS4

/// A SOCKS4 proxy that answers the code and, when it grants, echoes.
std::function<void(int)> socks4(Seen& seen, unsigned char code) {
  // Holds seen by reference, so the Seen must outlive the server. The tests declare it before the
  // ScriptedServer, which is therefore destroyed first.
  return [&seen, code](int fd) {
    seen.add(nettest::readExactly(fd, 9));
    // Eight bytes: a zero, the code and six zeros. The explicit length 1 keeps the leading zero,
    // which would otherwise give an empty string.
    nettest::writeAll(fd, std::string("\x00", 1) + static_cast<char>(code) + std::string(6, '\0'));
    // The proxy plays the target itself by echoing, so the fixture's "ping" comes back without a
    // second connection.
    if (code == 90) nettest::echo(fd);
  };
}

TEST_F(ProxyTest, Socks4GrantedGoesThroughTheProxy) {
  Seen seen;
  ScriptedServer proxy(socks4(seen, 90));
  Socket::setProxy(loopbackHost(proxy.port()), ProxySetting::kSocks4, "", "", 0);
  expectThroughProxy(proxy.port(), "Socks4 proxy");
  const std::uint16_t port = targetPort();
  // The handler records the request before it answers, so seen is complete once the connection
  // stands.
  EXPECT_EQ(hexOf(seen.get()), nettest::hex(Socks4Connector::request(loopbackHost(port))));
}

TEST_F(ProxyTest, Socks4RefusalFallsBackToADirectConnection) {
  Seen seen;
  ScriptedServer proxy(socks4(seen, 91));
  Socket::setProxy(loopbackHost(proxy.port()), ProxySetting::kSocks4, "", "", 0);
  expectFallBack(loopbackHost(proxy.port()));
}

// ---------------------------------------------------------------- SOCKS5

struct Socks5Script {
  std::string method;    // the greeting answer
  std::string login;     // the login answer, when the method asks for one
  std::string reply;     // the connect answer
};

std::function<void(int)> socks5(Seen& seen, const Socks5Script& script) {
  // Follows the client step by step and returns at the first answer that refuses. A script that
  // gets past the method and login must have a reply of at least two bytes, because its second
  // byte is read to decide on the echo.
  return [&seen, script](int fd) {
    seen.add(nettest::readExactly(fd, 4));
    nettest::writeAll(fd, script.method);
    if (script.method != std::string("\x05\x00", 2) && script.method != std::string("\x05\x02", 2)) return;
    if (script.method[1] == 2) {
      const std::string head = nettest::readExactly(fd, 2);
      // The cast keeps lengths above 127 from turning negative where char is signed.
      const std::string user = nettest::readExactly(fd, static_cast<unsigned char>(head[1]));
      const std::string length = nettest::readExactly(fd, 1);
      seen.add(head + user + length + nettest::readExactly(fd, static_cast<unsigned char>(length[0])));
      nettest::writeAll(fd, script.login);
      if (script.login != std::string("\x01\x00", 2)) return;
    }
    // Ten bytes fit a request with an IPv4 address, which the loopback target gives; a request by
    // name would be longer.
    seen.add(nettest::readExactly(fd, 10));
    nettest::writeAll(fd, script.reply);
    if (script.reply[1] == 0) nettest::echo(fd);
  };
}

const std::string kGranted("\x05\x00\x00\x01\x7F\x00\x00\x01\x00\x50", 10);

TEST_F(ProxyTest, Socks5LoginThenConnectWhateverTheReplyAddress) {
  const std::string ipv6Reply = std::string("\x05\x00\x00\x04", 4) + std::string(16, '\x01') + "\x12\x34";
  const std::string nameReply("\x05\x00\x00\x03\x09proxy.lan\x00\x50", 16);
  // The replies are 10, 22 and 16 bytes long. Were one not read to its end, the rest would arrive
  // ahead of the echoed "ping" and fail the road check.
  for (const std::string& reply : {kGranted, ipv6Reply, nameReply}) {
    Seen seen;
    ScriptedServer proxy(socks5(seen, {std::string("\x05\x02", 2), std::string("\x01\x00", 2), reply}));
    Socket::setProxy(loopbackHost(proxy.port()), ProxySetting::kSocks5, "alice", "s3cret", 0);
    expectThroughProxy(proxy.port(), "Socks5 proxy");
    EXPECT_EQ(hexOf(seen.get()), nettest::hex(Socks5Connector::greeting() +
                                              Socks5Connector::loginRequest("alice", "s3cret") +
                                              Socks5Connector::connectRequest(loopbackHost(targetPort()))));
  }
}

TEST_F(ProxyTest, Socks5RefusalsFallBack) {
  // Each script stops at a different stage, and the strings for stages it never reaches stay
  // empty.
  const Socks5Script refusals[] = {
      {std::string("\x05\xFF", 2), "", ""},                              // no acceptable method
      {std::string("\x05\x02", 2), std::string("\x01\x01", 2), ""},      // login refused
      {std::string("\x05\x00", 2), "", std::string("\x05\x05\x00\x01\0\0\0\0\0\0", 10)},  // connection refused
      {std::string("\x04\x00", 2), "", ""},                              // not SOCKS5
  };
  for (const Socks5Script& script : refusals) {
    Seen seen;
    ScriptedServer proxy(socks5(seen, script));
    Socket::setProxy(loopbackHost(proxy.port()), ProxySetting::kSocks5, "alice", "s3cret", 0);
    expectFallBack(loopbackHost(proxy.port()));
  }
}

// ---------------------------------------------------------------- CONNECT

std::function<void(int)> httpProxy(Seen& seen, const std::string& answer, bool relay) {
  return [&seen, answer, relay](int fd) {
    seen.add(nettest::readHeader(fd));
    nettest::writeAll(fd, answer);
    if (relay) nettest::echo(fd);
  };
}

TEST_F(ProxyTest, ConnectWith200GoesThroughTheProxyWithoutLoginLine) {
  Seen seen;
  ScriptedServer proxy(httpProxy(seen, "HTTP/1.0 200 Connection established\r\n\r\n", true));
  Socket::setProxy(loopbackHost(proxy.port()), "", "");
  expectThroughProxy(proxy.port(), "CONNECT method proxy");
  EXPECT_EQ(seen.get(), "CONNECT 127.0.0.1:" + std::to_string(targetPort()) +
                            " HTTP/1.0\r\nUser-Agent: Mozilla/4.0\r\n\r\n");
}

TEST_F(ProxyTest, ConnectLeavesWhatFollowsTheHeaderInTheStream) {
  Seen seen;
  // The header and "DATA" leave in one write, so a connector that read beyond the blank line would
  // swallow the first bytes of the stream.
  ScriptedServer proxy(httpProxy(seen, "HTTP/1.1 200 OK\r\n\r\nDATA", false));
  Socket::setProxy(loopbackHost(proxy.port()), "alice", "s3cret");
  // Opens the socket itself instead of using connectToTarget, which expects its "ping" echoed;
  // this proxy does not relay.
  Socket socket(Socket::kClientMode, Peer(loopbackHost(targetPort()), Protocol::tcp), 5);
  char first[4];
  socket.readRaw(first, 4);
  EXPECT_EQ(std::string(first, 4), "DATA");
  EXPECT_NE(seen.get().find("Proxy-authorization: basic YWxpY2U6czNjcmV0\r\n"), std::string::npos);
}

TEST_F(ProxyTest, ConnectRefusalsFallBack) {
  // A refusing status, a 200 with nothing after the number, and a header that never reaches its
  // blank line all count as refusals.
  for (const std::string& answer : {std::string("HTTP/1.0 407 Proxy Authentication Required\r\n\r\n"),
                                   std::string("HTTP/1.0 200\r\n\r\n"), std::string("HTTP/1.0 200 OK\r\nno end")}) {
    Seen seen;
    ScriptedServer proxy(httpProxy(seen, answer, false));
    Socket::setProxy(loopbackHost(proxy.port()), "", "");
    expectFallBack(loopbackHost(proxy.port()));
  }
}

// ---------------------------------------------------------------- unreachable

TEST_F(ProxyTest, UnreachableOrUnsetProxyFallsBackAtOnce) {
  std::uint16_t closed;
  {
    // Borrows a free port and releases it at the end of the block, so that nothing listens there
    // when the connection is tried.
    nettest::Listener gone;
    closed = gone.port();
  }
  for (const Host& proxy : {loopbackHost(closed), Host()}) {
    for (const std::int32_t mode : {ProxySetting::kSocks4, ProxySetting::kSocks5, ProxySetting::kHttpConnect}) {
      Socket::setProxy(proxy, mode, "", "", 0);
      expectFallBack(proxy);
    }
  }
}

TEST_F(ProxyTest, DirectFailureIsAPlainESocketWithoutFallBack) {
  std::uint16_t closed;
  {
    nettest::Listener gone;
    closed = gone.port();
  }
  nettest::CaptureStdout capture;
  try {
    // Sets no proxy and relies on the setting being direct, which TearDown restores after each
    // test of the fixture.
    Socket(Socket::kClientMode, Peer(loopbackHost(closed), Protocol::tcp), 2);
    ADD_FAILURE() << "connected to a closed port";
  } catch (const Exception& e) {
    // Compares the exact dynamic type, which the catch by reference preserves: a class derived
    // from ESocket would fail here, though a catch of ESocket would accept it.
    EXPECT_EQ(typeid(e), typeid(ESocket));
  }
  EXPECT_NE(capture.text().find("Socket\tconnect\tNo proxy, direct connection\n"), std::string::npos);
  EXPECT_EQ(capture.text().find("No proxy detected"), std::string::npos);
}

}  // namespace
