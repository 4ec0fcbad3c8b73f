/// @brief A scripted central server on loopback: reads the requests off bare sockets and writes the answers a test gives.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/base/Packet.h"
#include "tests/net/LoopbackPeer.h"
#include "tests/net/NetworkReader.h"
#include "tests/net/PipeTestSupport.h"

namespace peertest {

/// The bytes of one packet as a socket carries it (network order), read
/// off the fd; empty when the peer closes or stays silent first.
inline std::string readPacketBytes(int fd) {
  std::string bytes = nettest::readExactly(fd, 4);
  if (bytes.size() < 4) return "";
  if (bytes != std::string(4, '\0')) return bytes;  // a ping or a pong
  const std::string count = nettest::readExactly(fd, 2);
  if (count.size() < 2) return "";
  bytes += count;
  const std::size_t fields = (static_cast<unsigned char>(count[0]) << 8) | static_cast<unsigned char>(count[1]);
  const std::string letters = nettest::readExactly(fd, fields);
  if (letters.size() < fields) return "";
  bytes += letters;
  for (const char letter : letters) {
    std::size_t size = letter == 'W' || letter == 's' ? 2 : 4;
    std::string field = nettest::readExactly(fd, size);
    if (field.size() < size) return "";
    if (letter == 'S') {
      size = (static_cast<std::size_t>(static_cast<unsigned char>(field[0])) << 24) |
             (static_cast<std::size_t>(static_cast<unsigned char>(field[1])) << 16) |
             (static_cast<std::size_t>(static_cast<unsigned char>(field[2])) << 8) |
             static_cast<unsigned char>(field[3]);
      const std::string body = nettest::readExactly(fd, size);
      if (body.size() < size) return "";
      field += body;
    }
    bytes += field;
  }
  return bytes;
}

/// The packet of the bytes; the caller releases it.
inline xnf::base::Packet* packetOf(const std::string& bytes) {
  auto* packet = new xnf::base::Packet;
  nettest::NetworkReader reader(bytes.data(), bytes.size());
  packet->readBinary(reader);
  return packet;
}

/// The 30 bytes that open every login pipe.
inline const std::string& greetingBytes() {
  static const std::string greeting("\x00\x00\x00\x00\x00\x02WS\x03\x04\x00\x00\x00\x10ServerConnection", 30);
  return greeting;
}

/// Every connection: the greeting (when the script expects one), one
/// request, then the answer the script makes of it (none: silence), then a
/// wait for the client to close. What each connection saw is kept.
class ServerScript {
 public:
  struct Seen {
    std::string greeting;
    std::string request;
    bool closedByClient = false;
  };
  /// The answers' bytes for a request; empty answers nothing.
  using Answerer = std::function<std::vector<std::string>(const std::string& request)>;

  ServerScript(Answerer answerer, bool greeted = true)
      : m_answerer(std::move(answerer)), m_greeted(greeted), m_server([this](int fd) { serve(fd); }) {}

  std::uint16_t port() const { return m_server.port(); }
  std::string address() const { return "127.0.0.1:" + std::to_string(port()) + ":tcp"; }

  /// True once n connections have ended (their client closed, or the
  /// server gave up after 20 s), within 30 s.
  bool waitEnded(std::size_t n) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::seconds(30), [&] { return m_seen.size() >= n; });
  }
  /// True once n requests came, within 20 s.
  bool waitRequests(std::size_t n) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::seconds(20), [&] { return m_requests >= n; });
  }
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_seen;
  }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requestBytes;
  }

 private:
  void serve(int fd) {
    Seen seen;
    if (m_greeted) seen.greeting = nettest::readExactly(fd, greetingBytes().size());
    seen.request = readPacketBytes(fd);
    {
      std::lock_guard<std::mutex> guard(m_lock);
      ++m_requests;
      m_requestBytes.push_back(seen.request);
    }
    m_changed.notify_all();
    if (!seen.request.empty()) {
      for (const std::string& answer : m_answerer(seen.request)) nettest::writeAll(fd, answer);
    }
    // The client's end: a read that finds the connection closed, within
    // 20 s. Pings are answered meanwhile, as a server does.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (!nettest::readable(fd, 100)) continue;
      char byte[4];
      const ssize_t got = ::recv(fd, byte, sizeof byte, MSG_PEEK);
      if (got <= 0) {
        seen.closedByClient = true;
        break;
      }
      const std::string next = readPacketBytes(fd);
      if (next == nettest::kPing) nettest::writeAll(fd, nettest::kPong);
    }
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_seen.push_back(seen);
    }
    m_changed.notify_all();
  }

  Answerer m_answerer;
  const bool m_greeted;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Seen> m_seen;
  std::vector<std::string> m_requestBytes;
  std::size_t m_requests = 0;
  nettest::ScriptedServer m_server;
};

}  // namespace peertest
