/// @brief The reading thread of a pipe: connects, reads packets, keeps the connection alive.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "net/base/Mutex.h"
#include "net/base/NetworkBuffer.h"
#include "net/base/Peer.h"
#include "net/base/Thread.h"

namespace xnf::base {

class Packet;
class SerialOutput;
class Socket;

/// The thread ("Socket client") connects a client in the background, then
/// reads one packet at a time. A ping from the peer is answered at once
/// with a pong; a silent connection gets a ping after one keep-alive period
/// and is declared lost (ESocketDisconnection) after a second one. Each
/// event goes to one of the five operations below, run on this thread with
/// no lock held.
///
/// The client lock guards the reading of the socket; the reading loop
/// releases it while it waits for the socket to become readable. Writes
/// take a lock of their own, so at most one packet is written at a time; a
/// write held up by a peer that does not read no longer keeps the reader
/// from taking what that peer sends (its pings, its close) in the
/// meantime, nor a reader in the middle of a packet the writers.
class SocketClient : public Thread {
 public:
  /// Bound on reading one whole packet once its first byte has come: a
  /// peer that sends part of a packet and stops, or trickles it, must not
  /// hold the client lock, and with it every writer of the pipe, for ever.
  /// The largest packet crosses a slow link well within it.
  static constexpr std::uint32_t kPacketReadMs = 120000;
  /// Bytes read from the system in one call ahead of the reader: one call
  /// then serves the fields of many packets.
  static constexpr std::int32_t kReadAheadBytes = 64 * 1024;

  /// A client of the peer; the thread connects with the time-out (seconds).
  SocketClient(const Peer& peer, std::int32_t keepAliveSeconds, std::int32_t connectSeconds);
  /// Over an accepted socket, which it owns from now on.
  SocketClient(Socket* socket, std::int32_t keepAliveSeconds);
  /// stop, then waits for the thread; frees the socket.
  ~SocketClient() override;

  /// The socket the thread reads: null until the thread has made it, and
  /// connected once the client reported connected.
  Socket* getSocket() const { return m_socket; }
  const Peer& getPeer() const { return m_peer; }
  std::int32_t getConnectTimeout() const { return m_connectSeconds; }

  /// Writes the packet's binary form on the socket in one write; throws
  /// without a socket or when the write fails.
  void send(const Packet* packet);
  /// The same; false instead of an exception.
  bool trySend(const Packet* packet);
  /// Appends to out what writing the bytes (the binary form of a whole
  /// packet) puts on the connection (Socket::appendWrite); false without a
  /// socket.
  bool gather(const String& bytes, std::string& out);
  /// Writes what gather gathered in one system write; false without a
  /// socket or when the write fails.
  bool writeGathered(const std::string& writes);

  /// Ends the thread without an event: the socket is shut down, so that a
  /// wait or read in progress returns.
  void stop();
  /// Gives the connection up and lets the thread report it: a connection
  /// attempt fails (connectFailed), an open connection ends (disconnected).
  void abort();
  /// The writing side could not write: the connection is given up as by
  /// abort.
  virtual void writeFailed() { abort(); }
  /// True once stop was called or the thread ended.
  bool isStopped() const { return !m_running; }

  /// Keep-alive period in milliseconds, 0 for none (wait without limit).
  /// The constructors take whole seconds; shorter periods are for tests.
  void setKeepAliveMs(std::uint32_t ms) { m_keepAliveMs = ms; }
  std::uint32_t getKeepAliveMs() const { return m_keepAliveMs; }
  /// Replaces kPacketReadMs for the next packets.
  void setPacketReadMs(std::uint32_t ms) { m_packetReadMs = ms; }

  /// On this client's own thread only (an observer handler waiting for an
  /// answer): reads until a data packet comes, answering pings, with the
  /// keep-alive of the loop, and returns it with its reference. No event is
  /// reported for what it reads.
  Packet* readMessage();

 protected:
  void body() override;

  /// The socket connected (client only).
  virtual void connected() = 0;
  /// The connection ended: the peer closed, a socket error, or keep-alive loss.
  virtual void disconnected() = 0;
  /// The connection could not be made.
  virtual void connectFailed() = 0;
  /// A data packet, with its reference; the base releases it.
  virtual void received(Packet* packet);
  /// A ping or a pong passed, and no data.
  virtual void keepAlive() = 0;
  /// Writes a ping or a pong. Here on the socket, under the write lock; a
  /// pipe sends it behind what it has queued.
  virtual void sendKeepAlive(const SerialOutput& message);

 private:
  enum class Step { stopped, silent, traffic };

  /// Readies a socket for packet reading.
  static void prepare(Socket& socket);
  /// One wait for the socket, then one packet read or one keep-alive
  /// action; a data packet read is held.
  Step step(Socket& socket);
  /// Reads one packet within the packet deadline; holds a data packet.
  void readPacket(Socket& socket);
  void releaseHeld();
  /// Runs an event, dropping a framework exception from it.
  void notify(void (SocketClient::*event)());

  Mutex m_clientLock;
  Mutex m_writeLock;  // every write on the socket
  const Peer m_peer;
  std::atomic<std::uint32_t> m_keepAliveMs;
  const std::int32_t m_connectSeconds;
  std::atomic<std::uint32_t> m_packetReadMs{kPacketReadMs};
  bool m_pingOutstanding = false;  // under the client lock
  std::atomic<bool> m_running{true};
  std::atomic<bool> m_aborted{false};
  std::atomic<Socket*> m_socket{nullptr};
  Packet* m_held = nullptr;  // the reading thread's only
  NetworkBuffer m_sendBuffer;  // under the write lock
  /// Cleared by the destructor; the thread keeps its own reference.
  const std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace xnf::base
