/// @brief A fixture that checks which road a connection took: through the proxy, or straight to the target.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "net/base/Host.h"
#include "net/base/IpAddress.h"
#include "net/base/Peer.h"
#include "net/base/Port.h"
#include "net/base/Protocol.h"
#include "net/base/ProxySetting.h"
#include "net/base/Socket.h"
#include "net/base/String.h"
#include "tests/net/LoopbackPeer.h"
#include "tests/net/NetTestSupport.h"

namespace nettest {

inline xnf::base::Host loopbackHost(std::uint16_t port) {
  return xnf::base::Host(xnf::base::loopbackIp, xnf::base::Port(port, true));
}

inline std::string text(const xnf::base::String& s) { return std::string(s.data(), static_cast<std::size_t>(s.length())); }

/// A failing proxy falls back to a direct connection that reaches the same
/// loopback target, so a proxy test that only checked the data would pass
/// without the proxy: each connection is checked for its road as well.
class ProxyRoadTest : public ::testing::Test {
 protected:
  void TearDown() override {
    xnf::base::Socket::setProxy(xnf::base::Host(), xnf::base::ProxySetting::kDirect, "", "", 0);
  }

  std::uint16_t targetPort() const { return m_target.port(); }

  /// Connects to the echo target through the current setting, capturing
  /// the trace; returns the port of the connected socket's remote end.
  std::uint16_t connectToTarget(std::string& trace) {
    using namespace xnf::base;
    CaptureStdout capture;
    {
      Socket socket(Socket::kClientMode, Peer(loopbackHost(m_target.port()), Protocol::tcp), 5);
      const std::uint16_t road = remotePort(socket.getHandle());
      // Whatever the road, the bytes reach the target and come back, and
      // nothing of the negotiation is left in the stream.
      socket.writeRaw("ping", 4);
      char back[4] = {};
      socket.readRaw(back, 4);
      EXPECT_EQ(std::string(back, 4), "ping");
      trace = capture.text();
      const ProxySetting setting = Socket::getProxy();
      if (setting.password.length() > 0) {
        EXPECT_EQ(trace.find(text(setting.password)), std::string::npos) << "the password reached the trace";
        EXPECT_EQ(trace.find(text((setting.user + ":" + setting.password).toBase64())), std::string::npos);
      }
      return road;
    }
  }

  /// Asserts that the connection went through the proxy at the port.
  void expectThroughProxy(std::uint16_t proxy, const char* connectorTrace) {
    std::string trace;
    EXPECT_EQ(connectToTarget(trace), proxy) << "not connected through the proxy";
    EXPECT_NE(trace.find(std::string("Socket\tconnect\t") + connectorTrace + "\n"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("No proxy detected"), std::string::npos) << trace;
  }

  /// Asserts that the proxy failed and the connection went straight to the
  /// target, with the fall-back trace naming the proxy.
  void expectFallBack(const xnf::base::Host& proxy) {
    std::string trace;
    EXPECT_EQ(connectToTarget(trace), m_target.port()) << "not connected directly";
    EXPECT_EQ(countLines(trace, "Socket\tconnect\tNo proxy detected (" + text(proxy.toString()) +
                                    "), try direct connection\n"),
              1)
        << trace;
  }

 private:
  ScriptedServer m_target{echo};
};

}  // namespace nettest
