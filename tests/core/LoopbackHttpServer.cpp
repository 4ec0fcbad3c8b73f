/// @brief LoopbackHttpServer: a listening socket, one thread per connection.
#include "tests/core/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace yvtest {

// Serves canned HTTP replies to tests over a loopback socket, plain or through OpenSSL. The
// constructor binds a port and starts the acceptor thread, which hands each accepted socket to a
// new thread running Answer. Answer reads one request, records it, looks up the reply by path and
// writes it through a Connection, which owns the socket. The replies, the recorded requests and
// the list of connection threads are shared under m_mutex, while the atomic m_stop ends both the
// accept loop and stalled replies. The destructor must join the acceptor before the connection
// threads.
struct LoopbackHttpServer::Tls {
  SSL_CTX* ctx = nullptr;
  ~Tls() {
    if (ctx != nullptr) SSL_CTX_free(ctx);
  }
};

namespace {

constexpr std::size_t kMaxRequest = 1 << 20;

// Reading and writing one connection, plain or over TLS, with time-outs.
class Connection {
 public:
  // Takes ownership of fd. The five-second time-outs are set before SSL_accept so that they also
  // bound a handshake with a silent client.
  Connection(int fd, SSL_CTX* ctx) : m_fd(fd) {
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (ctx != nullptr) {
      m_ssl = SSL_new(ctx);
      SSL_set_fd(m_ssl, fd);
      m_ok = SSL_accept(m_ssl) == 1;
    }
  }
  ~Connection() {
    if (m_ssl != nullptr) {
      // The closing TLS alert makes sense only after a completed handshake. SSL_set_fd leaves
      // closing the descriptor to the caller, hence the separate close below.
      if (m_ok) SSL_shutdown(m_ssl);
      SSL_free(m_ssl);
    }
    close(m_fd);
  }
  bool Ok() const { return m_ok; }
  // Both branches return the byte count when positive, and zero or less on end, error or time-out,
  // so callers need one test.
  long Read(char* buf, std::size_t n) {
    if (m_ssl != nullptr) return SSL_read(m_ssl, buf, static_cast<int>(n));
    return recv(m_fd, buf, n, 0);
  }
  // Loops because a single call may take just part of the data. MSG_NOSIGNAL turns a write to a
  // closed peer into an error instead of a SIGPIPE that would end the test process. The cap on n
  // keeps the cast to int in range.
  bool Write(const char* data, std::size_t n) {
    while (n > 0) {
      long w = m_ssl != nullptr ? SSL_write(m_ssl, data, static_cast<int>(std::min<std::size_t>(n, 1 << 20)))
                                : send(m_fd, data, n, MSG_NOSIGNAL);
      if (w <= 0) return false;
      data += w;
      n -= static_cast<std::size_t>(w);
    }
    return true;
  }

 private:
  int m_fd;
  SSL* m_ssl = nullptr;
  bool m_ok = true;
};

// The name must be given in lower case. The search runs on a lowered copy of equal length, so its
// positions also fit head, from which the value is cut with its case kept. The leading line break
// in the key stops "content-length" from matching inside a longer header name.
std::string HeaderValue(const std::string& head, const char* name) {
  std::string lower;
  for (char c : head) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  std::string key = std::string("\r\n") + name + ":";
  std::size_t at = lower.find(key);
  if (at == std::string::npos) return std::string();
  std::size_t start = at + key.size();
  std::size_t end = head.find("\r\n", start);
  std::string value = head.substr(start, end - start);
  while (!value.empty() && value.front() == ' ') value.erase(0, 1);
  return value;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer() : LoopbackHttpServer(std::string(), std::string()) {}

LoopbackHttpServer::LoopbackHttpServer(int maxConnections)
    : LoopbackHttpServer(std::string(), std::string(), maxConnections) {}

LoopbackHttpServer::LoopbackHttpServer(const std::string& certFile, const std::string& keyFile, int maxConnections)
    : m_maxConnections(maxConnections) {
  // An empty certificate path selects plain HTTP: m_tls stays null and Answer passes a null
  // context to Connection.
  if (!certFile.empty()) {
    m_tls = std::make_unique<Tls>();
    m_tls->ctx = SSL_CTX_new(TLS_server_method());
    if (m_tls->ctx == nullptr || SSL_CTX_use_certificate_file(m_tls->ctx, certFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(m_tls->ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("loopback server: cannot load the certificate");
  }
  m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port. getsockname reads the choice back after the bind.
  addr.sin_port = 0;
  if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(m_listen, 256) != 0)
    throw std::runtime_error("loopback server: cannot listen");
  socklen_t len = sizeof addr;
  getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  // Started last, since Accept uses the listening socket at once and a constructor that throws
  // earlier must not leave a running thread.
  m_acceptor = std::thread([this] { Accept(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // Once the acceptor is joined, no thread can be added to m_connections. The list is swapped out
  // under the lock but joined without it, because Answer needs m_mutex to finish and would
  // otherwise block the join forever.
  m_stop = true;
  if (m_acceptor.joinable()) m_acceptor.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(m_mutex);
    connections.swap(m_connections);
  }
  for (std::thread& t : connections) t.join();
  if (m_listen >= 0) close(m_listen);
}

void LoopbackHttpServer::Serve(const std::string& path, HttpReply reply) {
  std::lock_guard lock(m_mutex);
  m_replies[path] = std::move(reply);
}

std::string LoopbackHttpServer::Address(const std::string& path) const {
  return "127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<HttpSeen> LoopbackHttpServer::Requests() const {
  std::lock_guard lock(m_mutex);
  return m_seen;
}

int LoopbackHttpServer::CountFor(const std::string& path) const {
  std::lock_guard lock(m_mutex);
  int n = 0;
  for (const HttpSeen& s : m_seen) {
    // Without a '?' find returns npos and substr keeps the whole target. "/a?x=1" and "/a" both
    // count for "/a".
    if (s.target.substr(0, s.target.find('?')) == path) ++n;
  }
  return n;
}

void LoopbackHttpServer::Accept() {
  auto deadline = std::chrono::steady_clock::now() + kLifetime;
  int accepted = 0;
  while (!m_stop && std::chrono::steady_clock::now() < deadline && accepted < m_maxConnections) {
    pollfd p{m_listen, POLLIN, 0};
    // The 50 ms limit makes the loop recheck m_stop and the deadline regularly, so the destructor
    // does not wait for a client to connect.
    if (poll(&p, 1, 50) <= 0) continue;
    int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++accepted;
    std::lock_guard lock(m_mutex);
    m_connections.emplace_back([this, fd] { Answer(fd); });
  }
}

void LoopbackHttpServer::Answer(int fd) {
  Connection c(fd, m_tls ? m_tls->ctx : nullptr);
  if (!c.Ok()) return;
  std::string request;
  char buf[16384];
  std::size_t headEnd;
  while ((headEnd = request.find("\r\n\r\n")) == std::string::npos) {
    long n = c.Read(buf, sizeof buf);
    // Covers a closed connection, an error, a time-out and an oversized head. The request is then
    // dropped without being recorded.
    if (n <= 0 || request.size() > kMaxRequest) return;
    request.append(buf, static_cast<std::size_t>(n));
  }
  // Keeps the line break that ends the last header, so HeaderValue finds an end for that one too.
  std::string head = request.substr(0, headEnd + 2);
  // A missing header gives an empty string, which atoll turns into 0, so no body is waited for.
  std::size_t length = static_cast<std::size_t>(std::atoll(HeaderValue(head, "content-length").c_str()));
  // The reads above may have gone past the blank line, and those bytes are already the start of
  // the body.
  std::string body = request.substr(headEnd + 4);
  while (body.size() < length && body.size() < kMaxRequest) {
    long n = c.Read(buf, sizeof buf);
    if (n <= 0) break;
    body.append(buf, static_cast<std::size_t>(n));
  }
  HttpSeen seen;
  std::size_t sp1 = head.find(' ');
  std::size_t sp2 = head.find(' ', sp1 + 1);
  seen.method = head.substr(0, sp1);
  seen.target = head.substr(sp1 + 1, sp2 - sp1 - 1);
  seen.contentType = HeaderValue(head, "content-type");
  seen.body = body;
  HttpReply reply;
  {
    std::lock_guard lock(m_mutex);
    // Recorded before the answer goes out, so a client that has its reply can count on finding the
    // request in Requests().
    m_seen.push_back(seen);
    auto it = m_replies.find(seen.target.substr(0, seen.target.find('?')));
    if (it != m_replies.end()) {
      // Copied so that the lock is released before the delay and the writes. A slow or stalled
      // reply then does not hold up other connections.
      reply = it->second;
    } else {
      reply.status = 404;
    }
  }
  if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) + "\r\n";
  if (!reply.contentType.empty()) out += "Content-Type: " + reply.contentType + "\r\n";
  for (const std::string& h : reply.headers) out += h + "\r\n";
  // The length announced is that of the full body even for a stalled reply, so the client keeps
  // waiting for the rest.
  out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
  if (!c.Write(out.data(), out.size())) return;
  if (reply.stall) {
    // Sends one byte and holds the connection open until the destructor sets m_stop. Returning
    // then closes it with the body incomplete.
    if (!reply.body.empty()) c.Write(reply.body.data(), 1);
    while (!m_stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return;
  }
  c.Write(reply.body.data(), reply.body.size());
}

}  // namespace yvtest
