/// @brief The framework's socket: a stream over TCP, UDP or the HTTP tunnel.
#include "net/base/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>
#include <string>

#include "net/base/ByteOrder.h"
#include "net/base/DirectConnector.h"
#include "net/base/Exception.h"
#include "net/base/HttpBodyTransport.h"
#include "net/base/HttpTunnel.h"
#include "net/base/LocalAddress.h"
#include "net/base/LockGuard.h"
#include "net/base/Log.h"
#include "net/base/NetworkBuffer.h"
#include "net/base/ProcessObjects.h"
#include "net/base/ProxyConnector.h"
#include "net/base/Serialisable.h"
#include "net/base/SharedLockGuard.h"
#include "net/base/SocketError.h"
#include "net/base/TcpTransport.h"
#include "net/base/UdpTransport.h"

namespace xnf::base {

/// Every socket alive, so that the unloading thread can wake them all. The
/// lock also orders the changes of a handle against shutdownAll and
/// cancelAll, which therefore never touch a descriptor already closed.
struct Socket::Registry {
  std::mutex lock;
  std::set<Socket*> sockets;
};

// The process-wide parts of the socket layer are made on first use and
// kept to the end of the process: the unload stops every thread first and
// clears what matters (ProcessObjects::shutdown), then frees them
// (ProcessObjects::release), and nothing is left to the order in which
// static objects of different files would be destroyed.
Socket::Registry& Socket::registry() {
  static Registry* const instance = ProcessObjects::keep(new Registry);
  return *instance;
}

namespace {

/// What the start-up finds, guarded by the socket mutex.
struct Process {
  Mutex mutex;
  std::atomic<bool> initialised{false};
  bool hasHostName = false;
  String hostName;
  IpAddress localIp;
  /// Set from the setting: outgoing connections leave it alone.
  bool localIpFixed = false;
};

Process& process() {
  static Process* const instance = ProcessObjects::keep(new Process);
  return *instance;
}

struct ProxyStore {
  std::mutex lock;
  ProxySetting setting;
  ProxyStore() { setting.connector = ProxyConnector::forMode(ProxySetting::kDirect); }
};

ProxyStore& proxyStore() {
  static ProxyStore* const instance = ProcessObjects::keep(new ProxyStore);
  return *instance;
}

/// Applies the change to the setting under its lock, then takes the
/// connector of the resulting mode (a mode outside the four keeps the one
/// in use).
template <class Change>
void changeProxy(Change change) {
  ProxyStore& store = proxyStore();
  std::lock_guard<std::mutex> guard(store.lock);
  change(store.setting);
  if (const ProxyConnector* connector = ProxyConnector::forMode(store.setting.mode)) {
    store.setting.connector = connector;
  }
}

const Transport* transportFor(const Protocol& protocol) {
  if (protocol == Protocol::tcp) return &TcpTransport::instance();
  if (protocol == Protocol::udp) return &UdpTransport::instance();
  return &HttpBodyTransport::instance();
}

sockaddr_in addressOf(const IpAddress& ip, const Port& port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = port.getNetworkOrder();
  address.sin_addr.s_addr = ip.getNetworkOrder();
  return address;
}

void startup() {
  Process& p = process();
  p.initialised = true;
  if (p.hasHostName) return;
  char name[1024];
  if (gethostname(name, sizeof name) != 0) {
    const int error = errno;
    Log::trace("Socket", "startup", "Socket: startup");
    SocketError::raise(error);
  }
  name[sizeof name - 1] = '\0';
  p.hostName = static_cast<const char*>(name);
  p.hasHostName = true;
  IpAddress fixed;
  p.localIpFixed = LocalAddress::fromSetting(fixed);
  p.localIp = p.localIpFixed ? fixed : LocalAddress::choose(LocalAddress::interfaces());
}

void cleanup() {
  Process& p = process();
  p.initialised = false;
  p.hasHostName = false;
  p.hostName.clear();
  p.localIp = anyIp;
  p.localIpFixed = false;
}

/// Starts the socket layer when the library is loaded. A start-up that
/// fails leaves the layer uninitialised: every socket then raises
/// ESocketNotInitialised. The clean-up is no static destructor: the unload
/// runs it in its place among the process-wide objects
/// (ProcessObjects::shutdown), after the threads that use sockets stopped.
bool initAtLoad() {
  try {
    Socket::init();
  } catch (const Exception&) {
  }
  return true;
}

[[maybe_unused]] const bool g_initialisedAtLoad = initAtLoad();

/// The errors of accept that belong to the connection being accepted.
bool lostConnection(int error) {
  switch (error) {
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
    case EPERM:  // refused by a firewall rule
      return true;
    default:
      return false;
  }
}

/// Releases a caller's exclusive hold for the length of a wait.
class WaitUnlock {
 public:
  explicit WaitUnlock(Mutex* mutex) : m_mutex(mutex) {
    if (m_mutex != nullptr) m_mutex->unlock();
  }
  ~WaitUnlock() {
    if (m_mutex != nullptr) m_mutex->lock();
  }
  WaitUnlock(const WaitUnlock&) = delete;
  WaitUnlock& operator=(const WaitUnlock&) = delete;

 private:
  Mutex* m_mutex;
};

}  // namespace

// ---------------------------------------------------------------- process

void Socket::init() {
  LockGuard guard(process().mutex);
  startup();
}

void Socket::release() {
  LockGuard guard(process().mutex);
  cleanup();
}

Mutex& Socket::getMutex() { return process().mutex; }

void Socket::getLocalIp(String& text) { process().localIp.toString(text); }

IpAddress Socket::getLocalIpAddress() {
  SharedLockGuard guard(process().mutex);
  return process().localIp;
}

String Socket::getHostName() {
  SharedLockGuard guard(process().mutex);
  return process().hostName;
}

void Socket::shutdownAll() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (Socket* socket : r.sockets) {
    socket->m_shutDown = true;
    if (socket->m_handle >= 0) ::shutdown(socket->m_handle, SHUT_RDWR);
  }
}

void Socket::cancelAll() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (Socket* socket : r.sockets) {
    socket->m_cancelled = true;
    // A shutdown is what wakes a thread blocked in accept, recv or poll: a
    // close would not, and would free the number for reuse.
    if (socket->m_handle >= 0) ::shutdown(socket->m_handle, SHUT_RDWR);
  }
}

// ---------------------------------------------------------------- proxies

void Socket::setProxy(const Host& proxy, const String& user, const String& password) {
  setProxy(proxy, ProxySetting::kHttpConnect, user, password, 0);
}

void Socket::setProxy(const Host& proxy, std::int32_t mode, const String& user, const String& password,
                      std::int32_t timeout) {
  changeProxy([&](ProxySetting& setting) {
    setting.host = proxy;
    setting.timeout = timeout;
    setting.user = user;
    setting.password = password;
    setting.credentialsGiven = true;
    setting.mode = mode;
  });
  Log::trace("Socket", "setProxy", "Proxy with Authentication");
}

void Socket::enableProxy(bool enable) {
  changeProxy([enable](ProxySetting& setting) {
    setting.mode = enable ? ProxySetting::kHttpConnect : ProxySetting::kDirect;
  });
}

void Socket::setProxyMode(std::int32_t mode) {
  changeProxy([mode](ProxySetting& setting) { setting.mode = mode; });
}

void Socket::selectConnector() {
  changeProxy([](ProxySetting&) {});
}

void Socket::resetProxy() {
  changeProxy([](ProxySetting& setting) { setting = ProxySetting(); });
}

ProxySetting Socket::getProxy() {
  ProxyStore& store = proxyStore();
  std::lock_guard<std::mutex> guard(store.lock);
  return store.setting;
}

// ---------------------------------------------------------------- life

Socket::Socket(std::int32_t mode, const Peer& peer, std::int32_t number)
    : m_peer(peer), m_mode(mode), m_transport(transportFor(peer.getProtocol())), m_tunnel(&HttpTunnel::client()) {
  // Registered before connecting, so that shutdownAll and cancelAll also
  // wake a connection attempt or a proxy negotiation in progress.
  enter();
  try {
    if (peer.getProtocol().isStream()) {
      if (mode == kClientMode) {
        openConnection(number);
      } else {
        createHandle();
        m_address = addressOf(peer.getIp(), peer.getPort());
        bindTo(m_address);
        if (::listen(m_handle, number) != 0) SocketError::raise(errno);
      }
    } else {
      createHandle();
      m_address = addressOf(peer.getIp(), peer.getPort());
      bindTo(m_address);
      if (peer.getIp().isAny()) {
        setsockopt(m_handle, SOL_SOCKET, SO_BROADCAST, &m_optionValue, sizeof m_optionValue);
      }
    }
  } catch (...) {
    close();
    leave();
    throw;
  }
}

Socket::Socket(const Peer& peer, Unconnected)
    : m_peer(peer), m_transport(transportFor(peer.getProtocol())), m_tunnel(&HttpTunnel::client()) {
  enter();
}

void Socket::openConnection(std::int32_t seconds) {
  connect(seconds);
  sockaddr_in local{};
  socklen_t size = sizeof local;
  if (getsockname(m_handle, reinterpret_cast<sockaddr*>(&local), &size) == 0) {
    Process& p = process();
    LockGuard guard(p.mutex);
    p.localIp = LocalAddress::refreshed(p.localIp, p.localIpFixed, IpAddress(local.sin_addr.s_addr, false));
  }
}

Socket::Socket(int handle, const Protocol& protocol, const sockaddr_in& client)
    : m_address(client),
      m_peer(Host(IpAddress(client.sin_addr.s_addr, false), Port(client.sin_port, false)), protocol),
      m_transport(transportFor(protocol)),
      m_tunnel(&HttpTunnel::server()) {
  m_handle = handle;
  // An accepted connection is bounded like any other: without time-outs a
  // peer that stops halfway through a packet would block its reader for
  // good, and with it every writer waiting for the reader's lock.
  setTimeouts();
  setNoDelay();
  enter();
}

Socket::~Socket() {
  leave();
  close();
}

void Socket::enter() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.sockets.insert(this);
}

void Socket::leave() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.sockets.erase(this);
}

void Socket::setHandle(int handle) {
  int previous;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    previous = m_handle.exchange(handle);
    // A shutdown that came before this handle existed applies to it too:
    // a connection attempt made after it must not go on unwoken.
    if (handle >= 0 && (m_shutDown || m_cancelled)) ::shutdown(handle, SHUT_RDWR);
  }
  if (previous >= 0) ::close(previous);
}

void Socket::close() { setHandle(-1); }

void Socket::shutdown() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  m_shutDown = true;
  if (m_handle >= 0) ::shutdown(m_handle, SHUT_RDWR);
}

void Socket::createHandle() {
  if (!process().initialised) throw ESocketNotInitialised();
  checkUsable();
  if (m_shutDown) throw ESocketShutDown();
  // The transport protocol by its constant: the protocols file of the
  // system may be missing from a minimal installation.
  const bool stream = m_peer.getProtocol().isStream();
  const int handle =
      ::socket(AF_INET, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, stream ? IPPROTO_TCP : IPPROTO_UDP);
  if (handle < 0) SocketError::raise(errno);
  setHandle(handle);
  if (m_mode == kListeningMode) {
    const int on = 1;
    setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  } else {
    setTimeouts();
    if (stream) setNoDelay();
  }
}

void Socket::setNoDelay() {
  // A pipe carries requests and their answers, each a packet written whole
  // in one call: held back until the previous segment is acknowledged, a
  // small answer waits for the peer's delayed acknowledgement (up to 40 ms
  // on Linux) and the round trip of every request with it. The result is
  // not checked, as for the time-outs.
  const int on = 1;
  setsockopt(m_handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void Socket::setTimeouts() {
  // A struct timeval: the system rejects a plain count of milliseconds,
  // and the results are not checked, so a wrong type would leave the
  // socket without time-outs unnoticed.
  const timeval limit{kIoTimeoutSeconds, 0};
  setsockopt(m_handle, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  setsockopt(m_handle, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

void Socket::bindTo(const sockaddr_in& address) {
  if (::bind(m_handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) SocketError::raise(errno);
}

void Socket::checkUsable() const {
  if (m_cancelled) throw ESocketIntr();
}

void Socket::raiseIo(int error) const {
  if (m_cancelled) throw ESocketIntr();
  if (error == EPIPE && m_shutDown) throw ESocketShutDown();
  // A blocking call reports its expired time-out as "would block".
  if (error == EAGAIN || error == EWOULDBLOCK) throw ESocketTimedOut();
  SocketError::raise(error);
}

// ---------------------------------------------------------------- connecting

void Socket::connect(std::int32_t seconds) {
  m_connectTimeout = seconds;
  const ProxySetting setting = getProxy();
  try {
    setting.connector->connect(*this, setting);
  } catch (const Exception&) {
    close();
    // Woken on purpose: no second attempt.
    if (m_cancelled) throw ESocketIntr();
    if (m_shutDown) throw ESocketShutDown();
    if (setting.connector == &DirectConnector::instance()) throw ESocket();
    Log::trace("Socket", "connect", "No proxy detected (" + setting.host.toString() + "), try direct connection");
    createHandle();
    connectTo(m_peer.getHost(), seconds);
  }
}

void Socket::connectTo(const Host& host, std::int32_t seconds) {
  checkUsable();
  const bool any = host.getIp().isAny() && m_mode != kListeningMode;
  m_address = addressOf(any ? loopbackIp : host.getIp(), host.getPort());
  const int handle = m_handle;
  // Always connected without blocking, then waited for with poll: the wait
  // can be bounded, and a shutdown from another thread ends it.
  const int flags = fcntl(handle, F_GETFL);
  if (flags < 0) SocketError::raise(errno);
  fcntl(handle, F_SETFL, flags | O_NONBLOCK);
  if (::connect(handle, reinterpret_cast<const sockaddr*>(&m_address), sizeof m_address) != 0) {
    const int error = errno;
    if (error != EINPROGRESS && error != EINTR) {
      close();
      SocketError::raise(error);
    }
    const short found = pollFor(POLLOUT, seconds > 0 ? seconds * 1000 : -1);
    if (m_cancelled) {
      close();
      throw ESocketIntr();
    }
    if (found == 0) {
      close();
      throw ESocketWouldBlock();
    }
    // Linux reports a refused attempt as writable: the outcome is the
    // socket's pending error.
    int pending = 0;
    socklen_t size = sizeof pending;
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &pending, &size) != 0) pending = errno;
    if (pending == 0 && m_shutDown) pending = ESHUTDOWN;
    if (pending != 0) {
      close();
      SocketError::raise(pending);
    }
  }
  fcntl(handle, F_SETFL, flags);
}

Socket* Socket::accept() {
  for (;;) {
    checkUsable();
    sockaddr_in client{};
    socklen_t size = sizeof client;
    const int handle = accept4(m_handle, reinterpret_cast<sockaddr*>(&client), &size, SOCK_CLOEXEC);
    if (handle >= 0) {
      try {
        return new Socket(handle, m_peer.getProtocol(), client);
      } catch (...) {
        ::close(handle);
        throw;
      }
    }
    const int error = errno;
    if (error == EINTR && !m_cancelled) continue;
    if (m_cancelled) throw ESocketIntr();
    // Linux passes the pending network errors of a new connection on as
    // errors of accept: that connection is lost, the listening socket is
    // not, and the next one is taken.
    if (!m_shutDown && lostConnection(error)) continue;
    SocketError::raise(error);
  }
}

Host Socket::getLocalAddress() const {
  sockaddr_in local{};
  socklen_t size = sizeof local;
  if (getsockname(m_handle, reinterpret_cast<sockaddr*>(&local), &size) != 0) SocketError::raise(errno);
  IpAddress ip(local.sin_addr.s_addr, false);
  if (ip.isAny()) ip = getLocalIpAddress();
  return Host(ip, Port(local.sin_port, false));
}

Peer Socket::getLocalPeer() const { return Peer(getLocalAddress(), m_peer.getProtocol()); }

// ---------------------------------------------------------------- waiting

short Socket::pollFor(short events, int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    pollfd entry{m_handle, events, 0};
    int wait = milliseconds;
    if (milliseconds >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      wait = static_cast<int>(std::max<long long>(left, 0));
    }
    const int result = ::poll(&entry, 1, wait);
    if (result > 0) return entry.revents;
    if (result == 0) return 0;
    if (errno != EINTR || m_cancelled) return POLLERR;
  }
}

SelectState Socket::select(bool read, bool write, bool error, std::int32_t seconds, std::int32_t microseconds,
                           Mutex* mutex) {
  checkUsable();
  if (m_handle < 0) throw ESocketNotSock();
  const short events = static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0) | (error ? POLLPRI : 0));
  // poll has no limit on descriptor numbers, where select cannot watch one
  // above 1024. Both times 0 mean no limit.
  int milliseconds = -1;
  if (seconds > 0 || microseconds > 0) {
    const long long total = static_cast<long long>(std::max(seconds, 0)) * 1000 + (std::max(microseconds, 0) + 999) / 1000;
    milliseconds = static_cast<int>(std::min<long long>(total, 0x7FFFFFFF));
  }
  // Bytes read ahead are waiting for the reader: no need to ask the system.
  if (read && getReadAheadCount() > 0) return SelectState(true, false, false);
  short found;
  {
    WaitUnlock unlocked(mutex);
    found = pollFor(events, milliseconds);
  }
  if (m_cancelled) throw ESocketIntr();
  // A broken or closed connection counts as readable, as it does for the
  // select of the network's first platform: the read that follows reports it.
  return SelectState(read && (found & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0,
                     write && (found & (POLLOUT | POLLHUP | POLLERR)) != 0,
                     error && (found & (POLLPRI | POLLERR)) != 0);
}

bool Socket::waitReadable(std::int32_t seconds, std::int32_t microseconds, Mutex* mutex) {
  return select(true, false, false, seconds, microseconds, mutex).isReadable();
}

std::chrono::steady_clock::time_point Socket::requestDeadline(bool receiving) const {
  const auto own = std::chrono::steady_clock::now() + std::chrono::seconds(m_requestSeconds);
  return receiving ? std::min(own, m_readDeadline) : own;
}

bool Socket::beforeIoTimeout(std::chrono::steady_clock::time_point deadline) {
  return deadline - std::chrono::steady_clock::now() < std::chrono::seconds(kIoTimeoutSeconds);
}

void Socket::setReadAhead(std::int32_t bytes) {
  if (bytes < 0) bytes = 0;
  if (bytes == m_readAheadSize) return;
  // Bytes still held move into the new buffer, or stay until taken when
  // read-ahead is turned off.
  const std::int32_t held = getReadAheadCount();
  const std::int32_t size = std::max(bytes, held);
  std::unique_ptr<char[]> fresh(size > 0 ? new char[static_cast<std::size_t>(size)] : nullptr);
  if (held > 0) std::copy(m_readAhead.get() + m_readAheadStart, m_readAhead.get() + m_readAheadEnd, fresh.get());
  m_readAhead = std::move(fresh);
  m_readAheadSize = bytes;
  m_readAheadStart = 0;
  m_readAheadEnd = held;
}

std::int32_t Socket::takeReadAhead(char* buffer, std::int32_t length) {
  const std::int32_t count = std::min(length, getReadAheadCount());
  if (count <= 0) return 0;
  std::copy(m_readAhead.get() + m_readAheadStart, m_readAhead.get() + m_readAheadStart + count, buffer);
  m_readAheadStart += count;
  if (m_readAheadStart == m_readAheadEnd) m_readAheadStart = m_readAheadEnd = 0;
  return count;
}

void Socket::awaitProgress(short events, std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  if (left <= 0) throw ESocketTimedOut();
  const short found = pollFor(events, static_cast<int>(std::min<long long>(left, kIoTimeoutSeconds * 1000LL)));
  if (m_cancelled) throw ESocketIntr();
  if (found == 0) throw ESocketTimedOut();
}

// ---------------------------------------------------------------- datagrams

sockaddr_in Socket::datagramAddress(const Peer& to) {
  return addressOf(to.getIp().isAny() ? IpAddress(255, 255, 255, 255) : to.getIp(), to.getPort());
}

std::int32_t Socket::recvFrom(void* buffer, std::int32_t length, Peer& from) {
  if (length < 0) throw ESocket();
  for (;;) {
    checkUsable();
    // After a local shutdown Linux returns empty datagrams at once, which a
    // receive loop would take for traffic and spin on.
    if (m_shutDown) throw ESocketShutDown();
    sockaddr_in sender{};
    socklen_t size = sizeof sender;
    // MSG_TRUNC gives the datagram's real length: Linux cuts a datagram
    // that does not fit without a word.
    const ssize_t received =
        ::recvfrom(m_handle, buffer, static_cast<std::size_t>(length), MSG_TRUNC, reinterpret_cast<sockaddr*>(&sender), &size);
    if (received < 0) {
      if (errno == EINTR && !m_cancelled) continue;
      raiseIo(errno);
    }
    checkUsable();
    if (m_shutDown) throw ESocketShutDown();
    IpAddress ip(sender.sin_addr.s_addr, false);
    if (ip.isAny()) ip = getLocalIpAddress();
    from = Peer(Host(ip, Port(sender.sin_port, false)), Protocol::udp);
    if (received > length) throw ESocketMsgSize();
    return static_cast<std::int32_t>(received);
  }
}

std::int32_t Socket::sendTo(const void* buffer, std::int32_t length, const Peer& to) {
  if (length < 0 || m_cancelled || m_shutDown) return -1;
  const sockaddr_in address = datagramAddress(to);
  return static_cast<std::int32_t>(::sendto(m_handle, buffer, static_cast<std::size_t>(length), MSG_NOSIGNAL,
                                            reinterpret_cast<const sockaddr*>(&address), sizeof address));
}

void Socket::appendWrite(const String& bytes, std::string& out) const {
  if (m_transport == &HttpBodyTransport::instance()) {
    const String message = m_tunnel->message(*this, bytes.data(), bytes.length());
    out.append(message.data(), static_cast<std::size_t>(message.length()));
  } else {
    out.append(bytes.data(), static_cast<std::size_t>(bytes.length()));
  }
}

void Socket::writeWrites(const std::string& writes) {
  if (writes.size() > static_cast<std::size_t>(String::kMaximumCapacity)) throw ESocket();
  const auto length = static_cast<std::int32_t>(writes.size());
  if (m_transport == &HttpBodyTransport::instance()) {
    TcpTransport::instance().send(*this, writes.data(), length);
  } else {
    writeRaw(writes.data(), length);
  }
}

// ---------------------------------------------------------------- Writer

void Socket::writeRaw(const void* bytes, std::int32_t count) {
  if (count < 0) throw ESocket();
  m_transport->send(*this, bytes, count);
}

void Socket::writeObject(const SerialOutput& object) {
  NetworkBuffer buffer;
  object.writeBinary(buffer);
  writeString(buffer.getBuffer());
}

void Socket::writeString(const String& value) { writeRaw(value.data(), value.length()); }

void Socket::writeDouble(double value) {
  unsigned char bytes[8];
  byteorder::putDouble(bytes, value);
  writeRaw(bytes, sizeof bytes);
}

void Socket::writeFloat(float value) {
  unsigned char bytes[4];
  byteorder::putFloat(bytes, value);
  writeRaw(bytes, sizeof bytes);
}

void Socket::writeChar(std::int8_t value) { writeRaw(&value, 1); }

void Socket::writeUChar(std::uint8_t value) { writeRaw(&value, 1); }

void Socket::writeBool(bool value) { writeWord(value ? 1 : 0); }

void Socket::writeLong(std::int32_t value) { writeDword(static_cast<std::uint32_t>(value)); }

void Socket::writeShort(std::int16_t value) { writeWord(static_cast<std::uint16_t>(value)); }

// The bytes of a number are built on the stack, as the network buffer
// would build them, and go out in one write.
void Socket::writeDword(std::uint32_t value) {
  unsigned char bytes[4];
  byteorder::putBig32(bytes, value);
  writeRaw(bytes, sizeof bytes);
}

void Socket::writeWord(std::uint16_t value) {
  unsigned char bytes[2];
  byteorder::putBig16(bytes, value);
  writeRaw(bytes, sizeof bytes);
}

// ---------------------------------------------------------------- Reader

void Socket::readRaw(void* bytes, std::int32_t count) {
  if (count < 0) throw ESocket();
  m_transport->receive(*this, bytes, count);
}

void Socket::readString(String& value) {
  // Gathered apart: the String grows to exactly what each append needs,
  // which byte by byte would copy the text over and over.
  std::string text;
  for (;;) {
    char c = 0;
    readRaw(&c, 1);
    text.push_back(c);
    if (c == '\0') break;
    if (text.size() >= static_cast<std::size_t>(kMaximumStringLength)) throw ESocket();
  }
  value = String(text.data(), static_cast<std::int32_t>(text.size()));
}

void Socket::readDouble(double& value) {
  unsigned char bytes[8];
  readRaw(bytes, sizeof bytes);
  value = byteorder::getDouble(bytes);
}

void Socket::readFloat(float& value) {
  unsigned char bytes[4];
  readRaw(bytes, sizeof bytes);
  value = byteorder::getFloat(bytes);
}

void Socket::readChar(std::int8_t& value) { readRaw(&value, 1); }

void Socket::readUChar(std::uint8_t& value) { readRaw(&value, 1); }

void Socket::readBool(bool& value) {
  std::uint16_t word = 0;
  readWord(word);
  value = word != 0;
}

void Socket::readLong(std::int32_t& value) {
  std::uint32_t dword = 0;
  readDword(dword);
  value = static_cast<std::int32_t>(dword);
}

void Socket::readShort(std::int16_t& value) {
  std::uint16_t word = 0;
  readWord(word);
  value = static_cast<std::int16_t>(word);
}

void Socket::readDword(std::uint32_t& value) {
  unsigned char bytes[4];
  readRaw(bytes, sizeof bytes);
  value = byteorder::getBig32(bytes);
}

void Socket::readWord(std::uint16_t& value) {
  unsigned char bytes[2];
  readRaw(bytes, sizeof bytes);
  value = byteorder::getBig16(bytes);
}

}  // namespace xnf::base
