/// @brief The connectors and the tunnel against real proxies and HTTP programs on loopback.
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/base/Exception.h"
#include "net/base/Socket.h"
#include "tests/net/LoopbackPeer.h"
#include "tests/net/ProxyRoad.h"
#include "tests/net/ServerProcess.h"

namespace {

using namespace xnf::base;
using nettest::loopbackHost;
using nettest::ServerProcess;

// A program that is not installed skips its test with the reason; one that
// is installed but does not start fails it.
#define REQUIRE_PROGRAM(path, name)                           \
  const std::string path = ServerProcess::find(name);         \
  if (path.empty()) GTEST_SKIP() << name << " is not installed (tools/install-deps.sh installs it)"

class RealServerTest : public nettest::ProxyRoadTest {
 protected:
  /// Starts the program on a free loopback port, with the arguments and
  /// configuration that command makes for the port. A port taken by
  /// another test in the meantime is retried with a new one.
  std::uint16_t start(const std::string& name, const std::function<std::vector<std::string>(std::uint16_t)>& command) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::uint16_t port;
      {
        nettest::Listener probe;
        port = probe.port();
      }
      auto server = std::make_unique<ServerProcess>(command(port), m_folder.path(name + ".out"));
      if (server->started() && server->waitListening(port)) {
        m_servers.push_back(std::move(server));
        return port;
      }
    }
    ADD_FAILURE() << name << " did not start; its output:\n" << m_folder.read(name + ".out");
    return 0;
  }

  std::uint16_t startDanted(const std::string& program) {
    return start("danted", [&](std::uint16_t port) {
      std::string conf = "logoutput: " + m_folder.path("danted.log") + "\n" +
                         "internal: 127.0.0.1 port = " + std::to_string(port) + "\n" +
                         "external: 127.0.0.1\n"
                         "clientmethod: none\n"
                         "socksmethod: none\n";
      if (geteuid() == 0) conf += "user.privileged: root\nuser.unprivileged: nobody\n";
      // Targets on loopback only: the test never reaches further.
      conf += "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
              "socks pass { from: 127.0.0.0/8 to: 127.0.0.0/8 protocol: tcp }\n";
      return std::vector<std::string>{program, "-f", m_folder.write("danted.conf", conf), "-p",
                                      m_folder.path("danted.pid"), "-N", "1"};
    });
  }

  std::uint16_t startMicrosocks(const std::string& program) {
    return start("microsocks", [&](std::uint16_t port) {
      return std::vector<std::string>{program, "-i", "127.0.0.1", "-p", std::to_string(port), "-b", "127.0.0.1",
                                      "-u", "alice", "-P", "s3cret"};
    });
  }

  std::uint16_t startTinyproxy(const std::string& program) {
    return start("tinyproxy", [&](std::uint16_t port) {
      // Debian's own configuration lets CONNECT reach ports 443 and 563
      // only; this one names no ConnectPort, so every port is allowed.
      const std::string conf = "Port " + std::to_string(port) + "\n" +
                               "Listen 127.0.0.1\n"
                               "Allow 127.0.0.1\n"
                               "Timeout 30\n"
                               "LogFile \"" + m_folder.path("tinyproxy.log") + "\"\n" +
                               "PidFile \"" + m_folder.path("tinyproxy.pid") + "\"\n" +
                               "LogLevel Info\n"
                               "MaxClients 10\n"
                               "BasicAuth alice s3cret\n";
      return std::vector<std::string>{program, "-d", "-c", m_folder.write("tinyproxy.conf", conf)};
    });
  }

  nettest::TempFolder m_folder;
  std::vector<std::unique_ptr<ServerProcess>> m_servers;
};

TEST_F(RealServerTest, Socks4AndSocks5ThroughDanted) {
  REQUIRE_PROGRAM(danted, "danted");
  const std::uint16_t port = startDanted(danted);
  ASSERT_NE(port, 0);
  Socket::setProxy(loopbackHost(port), ProxySetting::kSocks4, "", "", 0);
  expectThroughProxy(port, "Socks4 proxy");
  Socket::setProxyMode(ProxySetting::kSocks5);
  expectThroughProxy(port, "Socks5 proxy");
}

TEST_F(RealServerTest, Socks5LoginThroughMicrosocks) {
  REQUIRE_PROGRAM(microsocks, "microsocks");
  const std::uint16_t port = startMicrosocks(microsocks);
  ASSERT_NE(port, 0);
  Socket::setProxy(loopbackHost(port), ProxySetting::kSocks5, "alice", "s3cret", 0);
  expectThroughProxy(port, "Socks5 proxy");
}

TEST_F(RealServerTest, MicrosocksRefusalsFallBack) {
  REQUIRE_PROGRAM(microsocks, "microsocks");
  const std::uint16_t port = startMicrosocks(microsocks);
  ASSERT_NE(port, 0);
  // A wrong password, then a SOCKS4 request to a SOCKS5-only server.
  Socket::setProxy(loopbackHost(port), ProxySetting::kSocks5, "alice", "wrong-Pass", 0);
  expectFallBack(loopbackHost(port));
  Socket::setProxy(loopbackHost(port), ProxySetting::kSocks4, "", "", 0);
  expectFallBack(loopbackHost(port));
}

TEST_F(RealServerTest, ConnectThroughTinyproxyWithBasicLogin) {
  REQUIRE_PROGRAM(tinyproxy, "tinyproxy");
  const std::uint16_t port = startTinyproxy(tinyproxy);
  ASSERT_NE(port, 0);
  Socket::setProxy(loopbackHost(port), "alice", "s3cret");
  expectThroughProxy(port, "CONNECT method proxy");
  // Without the login the proxy answers 407.
  Socket::setProxy(loopbackHost(port), "", "");
  expectFallBack(loopbackHost(port));
}

TEST_F(RealServerTest, TunnelReadsTheAnswerOfARealHttpServer) {
  REQUIRE_PROGRAM(python, "python3");
  const std::uint16_t port = start("http.server", [&](std::uint16_t p) {
    return std::vector<std::string>{python, "-u", "-m", "http.server", std::to_string(p), "--bind", "127.0.0.1",
                                    "--directory", m_folder.path("")};
  });
  ASSERT_NE(port, 0);
  Socket socket(Socket::kClientMode, Peer(loopbackHost(port), Protocol::http), 5);
  socket.writeRaw("hello", 5);
  // The server refuses POST with an error page as the body of its answer,
  // then closes: the body is read as tunnel bytes up to the close.
  std::string body;
  try {
    for (int i = 0; i < 65536; ++i) {
      char c;
      socket.readRaw(&c, 1);
      body += c;
    }
  } catch (const ESocket&) {
  }
  EXPECT_NE(body.find("501"), std::string::npos) << body;
  EXPECT_NE(body.find("</html>"), std::string::npos) << body;
  EXPECT_NE(m_folder.read("http.server.out").find("\"POST http://127.0.0.1:" + std::to_string(port) + "/ HTTP/1.1\" 501"),
            std::string::npos)
      << m_folder.read("http.server.out");
}

TEST_F(RealServerTest, TunnelAnswersARealHttpClient) {
  REQUIRE_PROGRAM(curl, "curl");
  Socket listening(Socket::kListeningMode, Peer(loopbackHost(0), Protocol::http), 5);
  const std::uint16_t port = listening.getLocalAddress().getPort().get();
  ServerProcess client({curl, "-sS", "--max-time", "20", "-D", m_folder.path("headers"), "-o", m_folder.path("body"),
                        "--data-binary", "@" + m_folder.write("request", "0123456789"),
                        "http://127.0.0.1:" + std::to_string(port) + "/"},
                       m_folder.path("curl.out"));
  ASSERT_TRUE(client.started());
  ASSERT_TRUE(listening.waitReadable(20, 0)) << m_folder.read("curl.out");
  std::unique_ptr<Socket> accepted(listening.accept());
  char request[10];
  accepted->readRaw(request, sizeof request);
  EXPECT_EQ(std::string(request, sizeof request), "0123456789");
  accepted->writeRaw("pong-54321", 10);
  EXPECT_EQ(client.wait(20), 0) << m_folder.read("curl.out");
  EXPECT_EQ(m_folder.read("body"), "pong-54321");
  const std::string headers = m_folder.read("headers");
  EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << headers;
  EXPECT_NE(headers.find("Content-length: 10\r\n"), std::string::npos) << headers;
}

}  // namespace
