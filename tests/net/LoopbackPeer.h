/// @brief Plain POSIX peers on loopback for the socket tests: a listener, byte helpers, scripted servers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// Written on the bare system calls, so that a fault of the socket class
// under test cannot hide in the peer that checks it.

inline sockaddr_in loopbackAddress(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

/// The port of a socket's local or remote end.
inline std::uint16_t localPort(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

inline std::uint16_t remotePort(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
  return ntohs(address.sin_port);
}

/// True when the fd has something to read within the milliseconds.
inline bool readable(int fd, int milliseconds) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, milliseconds) > 0;
}

/// Exactly n bytes, or fewer when the peer closes or stays silent for 10 s.
inline std::string readExactly(int fd, std::size_t n) {
  std::string out;
  char buffer[4096];
  while (out.size() < n) {
    if (!readable(fd, 10000)) break;
    const ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, n - out.size()), 0);
    if (got <= 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

/// Everything up to and including the first blank line.
inline std::string readHeader(int fd) {
  std::string out;
  while (out.size() < 65536 && (out.size() < 4 || out.compare(out.size() - 4, 4, "\r\n\r\n") != 0)) {
    const std::string c = readExactly(fd, 1);
    if (c.empty()) break;
    out += c;
  }
  return out;
}

inline void writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent <= 0) return;
    done += static_cast<std::size_t>(sent);
  }
}

/// Sends back what arrives until the other side closes.
inline void echo(int fd) {
  char buffer[4096];
  for (;;) {
    if (!readable(fd, 10000)) return;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    writeAll(fd, std::string(buffer, static_cast<std::size_t>(got)));
  }
}

/// A TCP socket listening on 127.0.0.1 at a port of the system's choice.
class Listener {
 public:
  explicit Listener(int backlog = 16) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopbackAddress(0);
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_fd, backlog) != 0) {
      throw std::runtime_error("listener");
    }
  }
  ~Listener() { close(); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int fd() const { return m_fd; }
  std::uint16_t port() const { return localPort(m_fd); }
  /// The next connection, or -1 when none comes within the milliseconds.
  int accept(int milliseconds = 10000) {
    if (!readable(m_fd, milliseconds)) return -1;
    return ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
  }
  void shutdown() { ::shutdown(m_fd, SHUT_RDWR); }
  void close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd = -1;
};

/// A TCP client connected to 127.0.0.1 at the port.
inline int connectLoopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = loopbackAddress(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

/// Serves every connection on its own thread with the handler, which gets
/// the connected fd (closed after it returns). Counts the connections.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::function<void(int)> handler) : m_handler(std::move(handler)) {
    m_thread = std::thread([this] { loop(); });
  }
  ~ScriptedServer() {
    m_stopping = true;
    m_listener.shutdown();
    m_thread.join();
    {
      std::lock_guard<std::mutex> guard(m_lock);
      for (int fd : m_open) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : m_workers) t.join();
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  std::uint16_t port() const { return m_listener.port(); }
  int connections() const { return m_connections; }

 private:
  void loop() {
    while (!m_stopping) {
      const int fd = ::accept4(m_listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR) continue;
        return;
      }
      ++m_connections;
      std::lock_guard<std::mutex> guard(m_lock);
      m_open.push_back(fd);
      m_workers.emplace_back([this, fd] {
        m_handler(fd);
        ::shutdown(fd, SHUT_RDWR);
        std::lock_guard<std::mutex> inner(m_lock);
        std::erase(m_open, fd);
        ::close(fd);
      });
    }
  }

  Listener m_listener;
  std::function<void(int)> m_handler;
  std::atomic<bool> m_stopping{false};
  std::atomic<int> m_connections{0};
  std::mutex m_lock;
  std::vector<int> m_open;
  std::vector<std::thread> m_workers;
  std::thread m_thread;
};

/// Lines of a captured trace that carry the text.
inline int countLines(const std::string& trace, const std::string& text) {
  int count = 0;
  for (std::size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + text.size())) ++count;
  return count;
}

}  // namespace nettest
