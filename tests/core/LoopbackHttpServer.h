/// @brief A small HTTP (and HTTPS) server on 127.0.0.1 for the reader's
/// tests: fixed answers by path, the requests it saw, a bounded life.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace yvtest {

struct HttpReply {
  int status = 200;
  /// The Content-Type value; empty sends none.
  std::string contentType;
  std::string body;
  /// Further head lines, such as "Location: /page.html".
  std::vector<std::string> headers;
  /// Sends the head and the first byte of the body, then nothing more until
  /// the server stops.
  bool stall = false;
  /// Waits this long before it answers (a slow server).
  std::chrono::milliseconds delay{0};
};

struct HttpSeen {
  std::string method;
  std::string target;  ///< path and query, as requested
  std::string contentType;
  std::string body;
};

/// Listens on a free port of 127.0.0.1, answers each connection on a thread
/// of its own and closes it. It stops when destroyed or, at the latest,
/// after kLifetime or kMaxConnections connections, so a test that forgets it
/// cannot leave it running. A path without a reply answers 404.
class LoopbackHttpServer {
 public:
  static constexpr std::chrono::seconds kLifetime{90};
  static constexpr int kMaxConnections = 200;

  /// With a certificate and its key (PEM files), the server speaks TLS.
  /// maxConnections replaces kMaxConnections for a test that needs more.
  LoopbackHttpServer();
  explicit LoopbackHttpServer(int maxConnections);
  LoopbackHttpServer(const std::string& certFile, const std::string& keyFile, int maxConnections = kMaxConnections);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  void Serve(const std::string& path, HttpReply reply);
  int Port() const { return m_port; }
  /// "127.0.0.1:<port>" + path: an address as the reader holds it.
  std::string Address(const std::string& path) const;
  std::vector<HttpSeen> Requests() const;
  /// The requests seen for a path (query left out).
  int CountFor(const std::string& path) const;

 private:
  struct Tls;
  void Accept();
  void Answer(int fd);

  std::unique_ptr<Tls> m_tls;
  int m_listen = -1;
  int m_port = 0;
  int m_maxConnections = kMaxConnections;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_mutex;
  std::map<std::string, HttpReply> m_replies;
  std::vector<HttpSeen> m_seen;
  std::vector<std::thread> m_connections;
  std::thread m_acceptor;
};

}  // namespace yvtest
