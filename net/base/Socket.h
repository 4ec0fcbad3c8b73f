/// @brief The framework's socket: a stream over TCP, UDP or the HTTP tunnel.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "net/base/Host.h"
#include "net/base/IpAddress.h"
#include "net/base/Mutex.h"
#include "net/base/Peer.h"
#include "net/base/Protocol.h"
#include "net/base/ProxySetting.h"
#include "net/base/SelectState.h"
#include "net/base/Stream.h"
#include "net/base/String.h"

namespace xnf::base {

class HttpTunnel;
class SerialOutput;
class Transport;

/// A Writer and a Reader whose typed operations travel over the socket in
/// network order: words and shorts as 2 bytes, dwords and longs as 4, most
/// significant first; a bool as the word 0 or 1; chars as 1 byte; floats and
/// doubles as their raw bytes; a String as its bytes alone (readString reads
/// up to and including the first NUL); an object as its binary form, built
/// first in memory and sent in one write. Every value reaches the transport
/// in one write, so over the HTTP tunnel each is one message.
///
/// The transport follows the peer's protocol: tcp, udp, or for http the
/// tunnel, whose writes are HTTP messages (a POST from the side that
/// connected, a 200 answer from the side that accepted) and whose reads take
/// the bodies of the messages that arrive.
///
/// Every system failure raises the ESocket class of its error. A socket has
/// no lock of its own: one thread reads it and its writers are serialised
/// by its owner; shutdown and the process-wide shutdownAll and cancelAll may
/// come from any thread.
///
/// Every socket that does not listen has 10 s send and receive time-outs,
/// accepted sockets included: a peer that stops halfway through a value
/// cannot hold a reading thread for ever. On top of that each raw send or
/// receive, however many system calls it takes, must end within the
/// request time-out.
class Socket : public Stream {
 public:
  /// The socket connects (a stream) or binds (datagrams).
  static constexpr std::int32_t kClientMode = 1;
  static constexpr std::int32_t kListeningMode = 2;
  /// Send and receive time-out of each blocking call.
  static constexpr std::int32_t kIoTimeoutSeconds = 10;
  /// Default bound on one whole raw send or receive: bytes that trickle in
  /// just under the 10 s time-out must not keep a thread for hours.
  /// Legitimate values cross a slow link well within it.
  static constexpr std::int32_t kRequestSeconds = 120;
  /// Largest text that readString accepts, its NUL included: the reader
  /// trusts the sender to end the text, and must not grow without bound
  /// when it does not.
  static constexpr std::int32_t kMaximumStringLength = 64 * 1024;

  // Process-wide start-up and clean-up. A socket made before init or after
  // release raises ESocketNotInitialised. The library starts up when it is
  // loaded and releases when it is unloaded.
  static void init();
  static void release();
  /// Guards the start-up, the clean-up and the local address.
  static Mutex& getMutex();
  /// The local address as dotted text; the caller holds getMutex shared.
  static void getLocalIp(String& text);
  /// The local address, taking the lock itself.
  static IpAddress getLocalIpAddress();
  /// The host name found at start-up.
  static String getHostName();

  /// Shuts down both directions of every open socket, so that every thread
  /// blocked in a call on one returns with an exception.
  static void shutdownAll();
  /// Marks every open socket cancelled and wakes its blocked calls; from
  /// then on every call on it raises ESocketIntr. The handles stay open
  /// until their owners close them: closing them here would free descriptor
  /// numbers that the system hands out again at once, while other threads
  /// still use the old ones.
  static void cancelAll();

  // Process-wide proxy setting, read by every connection opened afterwards.
  /// HTTP CONNECT, no time-out for reaching the proxy.
  static void setProxy(const Host& proxy, const String& user, const String& password);
  static void setProxy(const Host& proxy, std::int32_t mode, const String& user, const String& password,
                       std::int32_t timeout);
  /// Mode 3 when true, 0 when false; the rest of the setting is kept.
  static void enableProxy(bool enable);
  static void setProxyMode(std::int32_t mode);
  /// Takes the connector of the current mode; a mode outside 0 to 3 keeps
  /// the connector in use.
  static void selectConnector();
  /// Back to a direct connection with an empty host, user and password:
  /// the unload clears the proxy password from memory this way.
  static void resetProxy();
  /// A copy of the whole setting.
  static ProxySetting getProxy();

  /// A client (mode 1) or listening (mode 2) stream socket, or a bound
  /// datagram socket. number is the connect time-out in seconds of a client
  /// (0: as long as the system waits), the backlog of a listening socket,
  /// and ignored for datagrams.
  Socket(std::int32_t mode, const Peer& peer, std::int32_t number);
  /// A client stream socket that connects later, with openConnection: its
  /// owner holds it while it connects, and a shutdown from another thread
  /// ends the attempt, proxy negotiation included.
  struct Unconnected {};
  Socket(const Peer& peer, Unconnected);
  /// The client constructor's connection: through the proxy connector, with
  /// the time-out in seconds. A failure closes the handle and is raised;
  /// after a shutdown it is ESocketShutDown.
  void openConnection(std::int32_t seconds);
  /// A socket over a connection accepted on a listening socket of the given
  /// protocol; it owns the handle from now on.
  Socket(int handle, const Protocol& protocol, const sockaddr_in& client);
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() override;

  /// Closes the handle; it becomes invalid.
  void close();
  /// Ends both directions but keeps the handle, so that a thread blocked in
  /// a call on this socket returns; later sends and receives raise
  /// ESocketShutDown.
  void shutdown();
  bool isCancelled() const { return m_cancelled; }
  /// True once shutdown (or shutdownAll) ended both directions.
  bool isShutDown() const { return m_shutDown; }

  /// Opens the connection of a client socket through the current proxy
  /// connector. A failed proxy falls back to a direct connection; only the
  /// direct attempt's failure reaches the caller.
  void connect(std::int32_t seconds);
  /// Connects directly; 0 seconds waits as long as the system does. A
  /// time-out raises ESocketWouldBlock, a refusal a plain ESocket; either
  /// way the handle is closed. Address 0.0.0.0 means this machine.
  void connectTo(const Host& host, std::int32_t seconds);
  /// A new handle for the socket's protocol, replacing any open one.
  void createHandle();
  /// Waits for a connection; the caller owns the new socket.
  Socket* accept();

  /// The remote end of a client, the bound address of a listening or
  /// datagram socket, the client of an accepted one.
  Peer getPeer() const { return m_peer; }
  /// The local end; address 0.0.0.0 reads as the local address.
  Host getLocalAddress() const;
  Peer getLocalPeer() const;
  /// The system handle, -1 when closed.
  int getHandle() const { return m_handle.load(); }
  std::int32_t getConnectTimeout() const { return m_connectTimeout; }
  /// Bound on each later raw send or receive, in seconds.
  void setRequestTimeout(std::int32_t seconds) { m_requestSeconds = seconds; }
  /// Bounds every raw receive until clearReadDeadline, on top of the
  /// request time-out: a reader that needs many receives for one unit (a
  /// packet's fields, a tunnel header and its body) is held no longer than
  /// this by a peer that trickles the unit. A receive past it raises
  /// ESocketTimedOut.
  void setReadDeadline(std::chrono::steady_clock::time_point deadline) { m_readDeadline = deadline; }
  void clearReadDeadline() { m_readDeadline = std::chrono::steady_clock::time_point::max(); }
  /// Lets each system receive of a stream take up to this many bytes ahead
  /// of what the reader asked for; the next reads are served from them, and
  /// a readiness wait counts them as readable. Only for a socket that one
  /// thread reads through this object alone, as a pipe does: the bytes read
  /// ahead belong to this object, not to the handle. 0 turns it off (the
  /// default) once the bytes held are taken.
  void setReadAhead(std::int32_t bytes);
  /// Bytes read from the system and not yet taken by a read.
  std::int32_t getReadAheadCount() const { return m_readAheadEnd - m_readAheadStart; }

  /// True when the socket became readable in time. 0 seconds and 0
  /// microseconds wait without limit. With a mutex, the caller's exclusive
  /// hold on it is released during the wait.
  bool waitReadable(std::int32_t seconds, std::int32_t microseconds, Mutex* mutex = nullptr);
  /// Waits for any of the requested conditions; all flags false after a
  /// time-out. A refused connection attempt shows as writable: the error
  /// itself is the socket's pending error.
  SelectState select(bool read, bool write, bool error, std::int32_t seconds, std::int32_t microseconds,
                     Mutex* mutex = nullptr);

  /// One datagram and its sender (address 0.0.0.0 reads as the local
  /// address). A datagram longer than the buffer raises ESocketMsgSize and
  /// is dropped: the system would cut it silently.
  std::int32_t recvFrom(void* buffer, std::int32_t length, Peer& from);
  /// One datagram; address 0.0.0.0 goes to the broadcast address at the
  /// Peer's port. Returns what the system returns (-1 on failure) and
  /// raises nothing.
  std::int32_t sendTo(const void* buffer, std::int32_t length, const Peer& to);

  /// Appends to out what one write of the bytes puts on the connection:
  /// the bytes, or over the HTTP tunnel the message that carries them.
  void appendWrite(const String& bytes, std::string& out) const;
  /// Puts on the connection what appendWrite gathered, in one system
  /// write: several writes leave as one, with the bytes they would have
  /// sent one by one.
  void writeWrites(const std::string& writes);

  // Writer
  void writeRaw(const void* bytes, std::int32_t count) override;
  void writeObject(const SerialOutput& object) override;
  void writeString(const String& value) override;
  void writeDouble(double value) override;
  void writeFloat(float value) override;
  void writeChar(std::int8_t value) override;
  void writeUChar(std::uint8_t value) override;
  void writeBool(bool value) override;
  void writeLong(std::int32_t value) override;
  void writeShort(std::int16_t value) override;
  void writeDword(std::uint32_t value) override;
  void writeWord(std::uint16_t value) override;

  // Reader
  void readRaw(void* bytes, std::int32_t count) override;
  void readString(String& value) override;
  void readDouble(double& value) override;
  void readFloat(float& value) override;
  void readChar(std::int8_t& value) override;
  void readUChar(std::uint8_t& value) override;
  void readBool(bool& value) override;
  void readLong(std::int32_t& value) override;
  void readShort(std::int16_t& value) override;
  void readDword(std::uint32_t& value) override;
  void readWord(std::uint16_t& value) override;

  /// The system address a datagram to the Peer goes to.
  static sockaddr_in datagramAddress(const Peer& to);

 private:
  friend class TcpTransport;
  friend class UdpTransport;
  friend class HttpBodyTransport;
  friend class HttpTunnel;

  struct Registry;
  static Registry& registry();

  void enter();
  void leave();
  void setHandle(int handle);
  void setTimeouts();
  /// Every TCP connection sends each write at once.
  void setNoDelay();
  void bindTo(const sockaddr_in& address);
  /// Throws what a failed send or receive means for this socket: cancelled,
  /// shut down here, or timed out before the table applies.
  [[noreturn]] void raiseIo(int error) const;
  void checkUsable() const;
  /// Waits up to the milliseconds (-1: no limit) for the events; the events
  /// found, 0 after a time-out. A signal does not end the wait early.
  short pollFor(short events, int milliseconds);
  /// Before the next system call of a request that has made progress:
  /// waits for the events within the I/O time-out and the request's
  /// deadline, else ESocketTimedOut.
  void awaitProgress(short events, std::chrono::steady_clock::time_point deadline);
  /// The deadline of a request starting now; a receive also keeps the read
  /// deadline.
  std::chrono::steady_clock::time_point requestDeadline(bool receiving) const;
  /// True when the deadline comes sooner than a system call's own time-out
  /// would end a silent wait.
  static bool beforeIoTimeout(std::chrono::steady_clock::time_point deadline);
  /// Copies bytes read ahead into the buffer; the count copied.
  std::int32_t takeReadAhead(char* buffer, std::int32_t length);

  std::atomic<int> m_handle{-1};
  sockaddr_in m_address{};
  Peer m_peer;
  std::int32_t m_mode = kClientMode;
  std::int32_t m_optionValue = 1;
  std::int32_t m_connectTimeout = 0;
  const Transport* m_transport = nullptr;
  const HttpTunnel* m_tunnel = nullptr;
  std::uint32_t m_remainingBody = 0;
  std::int32_t m_requestSeconds = kRequestSeconds;
  std::chrono::steady_clock::time_point m_readDeadline = std::chrono::steady_clock::time_point::max();
  std::unique_ptr<char[]> m_readAhead;
  std::int32_t m_readAheadSize = 0;
  std::int32_t m_readAheadStart = 0;
  std::int32_t m_readAheadEnd = 0;
  std::atomic<bool> m_shutDown{false};
  std::atomic<bool> m_cancelled{false};
};

}  // namespace xnf::base
