/// @brief Tests of the socket: encodings, connecting, waits, datagrams, waking blocked calls, the local address.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "net/base/Exception.h"
#include "net/base/LocalAddress.h"
#include "net/base/Packet.h"
#include "net/base/SharedLockGuard.h"
#include "net/base/Socket.h"
#include "net/base/SocketError.h"
#include "tests/net/LoopbackPeer.h"
#include "tests/net/NetTestSupport.h"
#include "tests/net/SocketPair.h"

namespace {

using namespace xnf::base;
using nettest::Listener;

// Passing port 0 lets the system pick a free port; a test that needs the number reads it back
// through getLocalAddress.
Peer loopbackPeer(std::uint16_t port, const Protocol& protocol = Protocol::tcp) {
  return Peer(Host(loopbackIp, Port(port, true)), protocol);
}

// The length goes along explicitly because the bytes under test contain zeros, at which a plain C
// string would end.
std::string hexOf(const std::string& bytes) {
  return nettest::hex(String(bytes.data(), static_cast<std::int32_t>(bytes.size())));
}

// Returns the exact class of what the action throws. The exception is caught by reference, so
// typeid gives its dynamic type; EXPECT_THROW would also accept a class derived from the expected
// one. When nothing is thrown the result is typeid(void), which matches no exception class, and
// anything that is not an Exception passes through to the test runner.
std::type_index typeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return typeid(e);
  }
  return typeid(void);
}

/// A free loopback port: bound, then released.
std::uint16_t closedPort() {
  Listener listener;
  return listener.port();
}

using Connection = nettest::SocketPair;

// Reads SO_RCVTIMEO or SO_SNDTIMEO straight from the system rather than from the socket object. A
// zero timeval is how the system reports that no timeout is set.
timeval timeoutOf(int fd, int option) {
  timeval value{};
  socklen_t size = sizeof value;
  getsockopt(fd, SOL_SOCKET, option, &value, &size);
  return value;
}

// The level must match the option: SO_ options live at SOL_SOCKET, while TCP_NODELAY has to be
// asked for at IPPROTO_TCP.
int optionOf(int fd, int option, int level = SOL_SOCKET) {
  int value = 0;
  socklen_t size = sizeof value;
  getsockopt(fd, level, option, &value, &size);
  return value;
}

// Several errors share a class, for example EAGAIN and EINPROGRESS, or ECONNRESET and EPIPE, so
// callers can catch one type for one situation. The last four rows have no class of their own and
// must raise ESocket itself, which only an exact type comparison can show.
TEST(SocketError, EachErrorRaisesItsClassAndTheRestPlainESocket) {
  const struct {
    int error;
    std::type_index type;
  } cases[] = {
      {EINTR, typeid(ESocketIntr)},
      {EACCES, typeid(ESocketAccess)},
      {EFAULT, typeid(ESocketFault)},
      {EINVAL, typeid(ESocketInvalid)},
      {EAGAIN, typeid(ESocketWouldBlock)},
      {EINPROGRESS, typeid(ESocketWouldBlock)},
      {EALREADY, typeid(ESocketInProgress)},
      {ENOTSOCK, typeid(ESocketNotSock)},
      {EBADF, typeid(ESocketNotSock)},
      {EMSGSIZE, typeid(ESocketMsgSize)},
      {EOPNOTSUPP, typeid(ESocketOpNotSupported)},
      {ENETDOWN, typeid(ESocketNetDown)},
      {ENETRESET, typeid(ESocketNetReset)},
      {ECONNABORTED, typeid(ESocketConnectionAborted)},
      {ECONNRESET, typeid(ESocketConnectionReset)},
      {EPIPE, typeid(ESocketConnectionReset)},
      {ENOBUFS, typeid(ESocketNoBufs)},
      {ENOMEM, typeid(ESocketNoBufs)},
      {ENOTCONN, typeid(ESocketNotConnected)},
      {ESHUTDOWN, typeid(ESocketShutDown)},
      {ECONNREFUSED, typeid(ESocket)},
      {ETIMEDOUT, typeid(ESocket)},
      {EADDRINUSE, typeid(ESocket)},
      {EHOSTUNREACH, typeid(ESocket)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(typeOf([&] { SocketError::raise(c.error); }), c.type) << "errno " << c.error;
  }
}

// The 31 expected bytes are 15 of plain values and 16 of packet. A bool takes two bytes (00 01),
// the dword and the short go most significant byte first, but the float keeps its least
// significant byte first: 1.0f is 00 00 80 3F. The string is its bare characters, with neither a
// length nor a NUL.
TEST(SocketStream, ValuesGoOutInNetworkOrder) {
  Connection c;
  c.client->writeBool(true);
  c.client->writeDword(0x01020304);
  c.client->writeFloat(1.0f);
  c.client->writeString("ab");
  c.client->writeShort(-2);
  c.client->writeChar('A');
  // Inside a packet the string does carry a length. The 16 bytes are four zero bytes, the field
  // count 00 02, the letters 57 53 (one for each field), the word 00 05, the length 00 00 00 02
  // and then 61 62.
  Packet packet;
  packet.writeWord(5);
  packet.writeString("ab");
  c.client->writeObject(packet);
  EXPECT_EQ(hexOf(nettest::readExactly(c.peer, 31)),
            "00 01 01 02 03 04 00 00 80 3F 61 62 FF FE 41 "
            "00 00 00 00 00 02 57 53 00 05 00 00 00 02 61 62");
}

TEST(SocketStream, ValuesReadBackAndAStringKeepsItsNul) {
  Connection c;
  // The 16 bytes are laid out as the reads below take them: 2 for the bool, 4 for the dword, 4 for
  // the float, "hi" with its NUL, one char and 2 for the short. The explicit size is needed
  // because the literal starts with a zero byte.
  nettest::writeAll(c.peer, std::string("\x00\x01\x01\x02\x03\x04\x00\x00\x80\x3F" "hi\0x\xFF\xFE", 16));
  bool flag = false;
  std::uint32_t dword = 0;
  float real = 0;
  String text;
  std::int8_t letter = 0;
  std::int16_t shortValue = 0;
  c.client->readBool(flag);
  c.client->readDword(dword);
  c.client->readFloat(real);
  c.client->readString(text);
  c.client->readChar(letter);
  c.client->readShort(shortValue);
  EXPECT_TRUE(flag);
  EXPECT_EQ(dword, 0x01020304u);
  EXPECT_EQ(real, 1.0f);
  // The terminating NUL is counted in the length and stored, so "hi" arrives as three bytes. The
  // reads after it show that the string took exactly those three and nothing of the next value.
  ASSERT_EQ(text.length(), 3);
  EXPECT_EQ(nettest::hex(text), "68 69 00");
  EXPECT_EQ(letter, 'x');
  EXPECT_EQ(shortValue, -2);
}

TEST(SocketStream, StringWithoutNulStopsAtTheCapAndReadsNoFurther) {
  Connection c;
  // The extra "b" sits directly behind the longest run readString may take. If it read even one
  // byte past the cap, the readChar below would not find it.
  nettest::writeAll(c.peer, std::string(Socket::kMaximumStringLength, 'a') + "b");
  String text;
  EXPECT_THROW(c.client->readString(text), ESocket);
  std::int8_t next = 0;
  c.client->readChar(next);
  EXPECT_EQ(next, 'b');
}

TEST(SocketStream, ClosedConnectionAndEmptyRequests) {
  Connection c;
  ::close(c.peer);
  // SocketPair closes peer in its destructor. Without the -1 it would close the number a second
  // time, and by then that number may belong to another descriptor.
  c.peer = -1;
  std::uint32_t dword = 0;
  // An orderly close by the other end has its own exception, distinct from the one for a shutdown
  // made on this side.
  EXPECT_THROW(c.client->readDword(dword), ESocketNullByteRecv);
  // Length 0 makes no system call: it succeeds even on a closed handle.
  c.client->close();
  char byte = 0;
  c.client->readRaw(&byte, 0);
  c.client->writeRaw(&byte, 0);
  // One byte does reach the system, and the closed handle then gives the class that the error
  // table above lists for EBADF.
  EXPECT_THROW(c.client->readRaw(&byte, 1), ESocketNotSock);
}

TEST(SocketStream, WriteToAClosedPeerRaisesInsteadOfKillingTheProcess) {
  Connection c;
  ::close(c.peer);
  c.peer = -1;
  // The first write may still be accepted; a later one meets the reset
  // connection, which without MSG_NOSIGNAL would raise SIGPIPE.
  const std::string block(4096, 'x');
  // Only ESocketConnection is caught, so a failure of another kind ends the test. The loop gives
  // the reset time to arrive and stops after 100 blocks, about 400 KB, if no write ever fails.
  bool raised = false;
  for (int i = 0; i < 100 && !raised; ++i) {
    try {
      c.client->writeRaw(block.data(), static_cast<std::int32_t>(block.size()));
    } catch (const ESocketConnection&) {
      raised = true;
    }
  }
  EXPECT_TRUE(raised);
}

TEST(SocketStream, ARequestThatTricklesEndsAtItsDeadline) {
  Connection c;
  // The dword needs four bytes and only one is sent. The partial read must not keep the call
  // waiting for the other three once the request's time is used up.
  c.client->setRequestTimeout(1);
  nettest::writeAll(c.peer, "x");
  std::uint32_t dword = 0;
  EXPECT_THROW(c.client->readDword(dword), ESocketTimedOut);
}

TEST(SocketConnect, RefusedConnectionFailsAndClosesTheHandle) {
  // Linux shows a refused non-blocking connect as writable: only the
  // pending error tells, and it must not read as connected.
  Connection c;
  const Host closed(loopbackIp, Port(closedPort(), true));
  // The attempt must end the same way with a time limit and with 0. A new handle is created each
  // turn because the failed attempt before it closed the old one.
  for (const int seconds : {2, 0}) {
    c.client->createHandle();
    // The exact type matters: an attempt that runs out of time raises ESocketWouldBlock, so a
    // refusal reported as plain ESocket shows that the pending error was read.
    EXPECT_EQ(typeOf([&] { c.client->connectTo(closed, seconds); }), std::type_index(typeid(ESocket)))
        << seconds << " s";
    EXPECT_EQ(c.client->getHandle(), -1);
  }
  // Through connect the direct failure is a plain ESocket too.
  EXPECT_EQ(typeOf([&] { Socket(Socket::kClientMode, Peer(closed, Protocol::tcp), 2); }),
            std::type_index(typeid(ESocket)));
}

TEST(SocketConnect, SilentAddressTimesOutWithWouldBlock) {
  // A listener with a full backlog drops further SYNs: nothing answers.
  Listener full(0);
  // This connection is never accepted, so it keeps the queue occupied. It has to stay open until
  // the attempt below has timed out.
  const int queued = nettest::connectLoopback(full.port());
  ASSERT_GE(queued, 0);
  Connection c;
  c.client->createHandle();
  EXPECT_THROW(c.client->connectTo(Host(loopbackIp, Port(full.port(), true)), 1), ESocketWouldBlock);
  EXPECT_EQ(c.client->getHandle(), -1);
  ::close(queued);
}

TEST(SocketConnect, AnyAddressMeansThisMachine) {
  Listener listener;
  Socket client(Socket::kClientMode, Peer(Host(anyIp, Port(listener.port(), true)), Protocol::tcp), 5);
  const int accepted = listener.accept(5000);
  EXPECT_GE(accepted, 0);
  EXPECT_EQ(nettest::remotePort(client.getHandle()), listener.port());
  ::close(accepted);
}

// The listening socket is left without a receive timeout because on Linux SO_RCVTIMEO also limits
// accept, which would then fail whenever no client came in time. The connected and datagram
// sockets carry the timeout in both directions.
TEST(SocketOptions, EverySocketButTheListeningOneHasTimeoutsAndEveryConnectionSendsAtOnce) {
  Socket listening(Socket::kListeningMode, loopbackPeer(0), 5);
  const std::uint16_t port = listening.getLocalAddress().getPort().get();
  // SO_REUSEADDR lets a restarted server bind its port again while old connections are still in
  // TIME_WAIT.
  EXPECT_EQ(optionOf(listening.getHandle(), SO_REUSEADDR), 1);
  EXPECT_EQ(timeoutOf(listening.getHandle(), SO_RCVTIMEO).tv_sec, 0);

  Socket client(Socket::kClientMode, loopbackPeer(port), 5);
  // The client's constructor can return before accept is called because the system completes the
  // handshake from the backlog, so one thread plays both sides. The accepted socket belongs to the
  // caller, hence the unique_ptr.
  std::unique_ptr<Socket> accepted(listening.accept());
  Socket datagrams(Socket::kClientMode, loopbackPeer(0, Protocol::udp), 0);
  for (const Socket* s : {&client, accepted.get(), &datagrams}) {
    EXPECT_EQ(timeoutOf(s->getHandle(), SO_RCVTIMEO).tv_sec, Socket::kIoTimeoutSeconds);
    EXPECT_EQ(timeoutOf(s->getHandle(), SO_SNDTIMEO).tv_sec, Socket::kIoTimeoutSeconds);
  }
  // Both ends of a connection, the tunnel's included: a small answer must
  // not wait for the acknowledgement of what went before it.
  Socket listeningHttp(Socket::kListeningMode, loopbackPeer(0, Protocol::http), 5);
  Socket clientHttp(Socket::kClientMode, loopbackPeer(listeningHttp.getLocalAddress().getPort().get(), Protocol::http), 5);
  std::unique_ptr<Socket> acceptedHttp(listeningHttp.accept());
  // The datagram socket is absent from this list since TCP_NODELAY exists only for TCP.
  for (const Socket* s : {&client, accepted.get(), &clientHttp, acceptedHttp.get()}) {
    EXPECT_EQ(optionOf(s->getHandle(), TCP_NODELAY, IPPROTO_TCP), 1);
  }
  // The accepted end knows its client and keeps the listening protocol.
  EXPECT_EQ(accepted->getPeer(), loopbackPeer(client.getLocalAddress().getPort().get()));
}

TEST(SocketWait, TimesOutWithNoFlagAndZeroWaitsWithoutLimit) {
  Connection c;
  // An idle connection can normally be written to at once, so the writable flag stays clear, and
  // the wait runs to its limit, because writability was not asked for.
  const SelectState state = c.client->select(true, false, true, 0, 1000);
  EXPECT_FALSE(state.isReadable());
  EXPECT_FALSE(state.isWritable());
  EXPECT_FALSE(state.isError());

  // Two zeros mean no limit here, not an immediate return. The call runs on its own thread so the
  // test can see it still pending after settle, then release it by sending a byte.
  auto waiting = std::async(std::launch::async, [&] { return c.client->waitReadable(0, 0); });
  nettest::settle();
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  nettest::writeAll(c.peer, "x");
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(waiting.get());
}

// select's fd_set holds only descriptors below 1024. A process with many open files gets higher
// numbers, so the waits must work without that limit.
TEST(SocketWait, DescriptorsAbove1024Work) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_max < 1200) GTEST_SKIP() << "the hard descriptor limit is below 1200";
  // Only the soft limit is raised, and never beyond the hard one, so the change needs no privilege
  // and can be undone at the end.
  const rlimit raised{std::min<rlim_t>(limit.rlim_max, 4096), limit.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
  std::vector<int> filler;
  // open hands out the lowest free number, so holding the low ones forces the sockets created next
  // above 1024.
  for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0 && fd < 1100; fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) {
    filler.push_back(fd);
  }
  {
    // The connection lives only inside this block, so its descriptors are closed before the old
    // limit is put back.
    Connection c;
    EXPECT_GT(c.client->getHandle(), 1024);
    EXPECT_FALSE(c.client->waitReadable(0, 1000));
    nettest::writeAll(c.peer, "x");
    EXPECT_TRUE(c.client->waitReadable(5, 0));
  }
  for (int fd : filler) ::close(fd);
  setrlimit(RLIMIT_NOFILE, &limit);
}

TEST(SocketDatagram, OversizeDatagramIsDroppedAndTheNextArrives) {
  Socket udp(Socket::kClientMode, loopbackPeer(0, Protocol::udp), 0);
  const std::uint16_t port = udp.getLocalAddress().getPort().get();
  const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const sockaddr_in to = nettest::loopbackAddress(port);
  // 1500 bytes cannot fit the 1024-byte buffer below, while the 10 bytes sent after them can. A
  // datagram is taken off the queue whole, so the failed receive uses up the first one and the
  // second call meets the next.
  const std::string big(1500, 'x');
  ::sendto(sender, big.data(), big.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  ::sendto(sender, "0123456789", 10, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);

  char buffer[1024];
  Peer from;
  EXPECT_THROW(udp.recvFrom(buffer, sizeof buffer, from), ESocketMsgSize);
  EXPECT_EQ(udp.recvFrom(buffer, sizeof buffer, from), 10);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  // The sender was never bound: its first sendto gave it a port, which is why that port is read
  // only now.
  EXPECT_EQ(from, loopbackPeer(nettest::localPort(sender), Protocol::udp));
  ::close(sender);
}

TEST(SocketDatagram, AnyAddressBroadcasts) {
  Socket any(Socket::kClientMode, Peer(Host(anyIp, Port()), Protocol::udp), 0);
  Socket bound(Socket::kClientMode, loopbackPeer(0, Protocol::udp), 0);
  EXPECT_EQ(optionOf(any.getHandle(), SO_BROADCAST), 1);
  EXPECT_EQ(optionOf(bound.getHandle(), SO_BROADCAST), 0);
  // Checked on the address alone: a test never broadcasts.
  const sockaddr_in address = Socket::datagramAddress(Peer(Host(anyIp, Port(5467, true)), Protocol::udp));
  EXPECT_EQ(address.sin_addr.s_addr, htonl(INADDR_BROADCAST));
  EXPECT_EQ(ntohs(address.sin_port), 5467);
}

TEST(SocketWake, ShutdownAllWakesAcceptReceiveAndDatagramReceive) {
  // close does not wake a thread blocked in accept or recv on Linux.
  Socket listening(Socket::kListeningMode, loopbackPeer(0), 5);
  Connection c;
  Socket udp(Socket::kClientMode, loopbackPeer(0, Protocol::udp), 0);
  // Should accept return a socket after all, it is deleted and typeOf gives typeid(void), so the
  // comparison below fails without a leak.
  auto accepting = std::async(std::launch::async, [&] { return typeOf([&] { delete listening.accept(); }); });
  auto receiving = std::async(std::launch::async, [&] {
    return typeOf([&] {
      std::uint32_t dword = 0;
      c.client->readDword(dword);
    });
  });
  auto datagram = std::async(std::launch::async, [&] {
    return typeOf([&] {
      char buffer[64];
      Peer from;
      udp.recvFrom(buffer, sizeof buffer, from);
    });
  });
  // The three threads need time to enter their blocking calls; otherwise the shutdown would come
  // first and no wake-up would be tested.
  nettest::settle();
  Socket::shutdownAll();
  ASSERT_EQ(accepting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  ASSERT_EQ(receiving.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  ASSERT_EQ(datagram.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // Linux ends an accept on a shut-down listening socket with EINVAL, hence ESocketInvalid. The
  // two receives must report the local shutdown and not a close by the peer, although recv returns
  // 0 in both cases.
  EXPECT_EQ(accepting.get(), std::type_index(typeid(ESocketInvalid)));
  EXPECT_EQ(receiving.get(), std::type_index(typeid(ESocketShutDown)));
  EXPECT_EQ(datagram.get(), std::type_index(typeid(ESocketShutDown)));
  // A datagram socket shut down here fails at once instead of reading
  // empty datagrams for ever.
  char buffer[64];
  Peer from;
  EXPECT_THROW(udp.recvFrom(buffer, sizeof buffer, from), ESocketShutDown);
}

TEST(SocketWake, CancelAllWakesButLeavesTheHandleToItsOwner) {
  Connection c;
  auto receiving = std::async(std::launch::async, [&] {
    return typeOf([&] {
      std::uint32_t dword = 0;
      c.client->readDword(dword);
    });
  });
  nettest::settle();
  Socket::cancelAll();
  ASSERT_EQ(receiving.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(receiving.get(), std::type_index(typeid(ESocketIntr)));
  // The number is kept because the socket object is gone when it is probed a second time. If
  // cancelAll closed the descriptor, the system could give the number to a new file while the
  // owner still used it.
  const int handle = c.client->getHandle();
  EXPECT_NE(fcntl(handle, F_GETFD), -1) << "the descriptor must stay reserved until its owner closes it";
  std::uint32_t dword = 0;
  // Cancellation lasts: a read begun after it fails in the same way instead of blocking again.
  EXPECT_THROW(c.client->readDword(dword), ESocketIntr);
  // Destroying the owner closes the descriptor, and only then does fcntl fail.
  c.client.reset();
  EXPECT_EQ(fcntl(handle, F_GETFD), -1);
}

TEST(SocketWake, CancelAllEndsAConnectionAttemptWithoutFallBack) {
  // A socket is registered before it connects, so a connection attempt
  // that nothing answers (a full backlog) is woken too, and not retried.
  Listener full(0);
  const int queued = nettest::connectLoopback(full.port());
  ASSERT_GE(queued, 0);
  // The proxy and the target are the same full listener, so neither the way through the proxy nor
  // a direct attempt gets an answer. The final 0 and the 0 given to the socket below leave
  // cancelAll as what ends the attempt.
  Socket::setProxy(Host(loopbackIp, Port(full.port(), true)), ProxySetting::kSocks5, "", "", 0);
  auto connecting = std::async(std::launch::async, [&] {
    return typeOf([&] { Socket(Socket::kClientMode, loopbackPeer(full.port()), 0); });
  });
  // Until the attempt has begun there is nothing to cancel: ask again.
  for (int i = 0; i < 400 && connecting.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready; ++i) {
    Socket::cancelAll();
  }
  ASSERT_EQ(connecting.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(connecting.get(), std::type_index(typeid(ESocketIntr)));
  // The proxy setting is shared by all sockets and would otherwise reach the tests that follow.
  Socket::enableProxy(false);
  ::close(queued);
}

// ---------------------------------------------------------------- local address

NetworkInterface interface(const char* name, IpAddress address, bool up) {
  NetworkInterface entry;
  entry.name = name;
  entry.address = address;
  entry.up = up;
  return entry;
}

TEST(LocalAddress, FirstUpInterfaceOutsideLoopback) {
  const NetworkInterface lo = interface("lo", IpAddress(127, 0, 0, 1), true);
  const NetworkInterface debianName = interface("lo", IpAddress(127, 0, 1, 1), true);
  const NetworkInterface down = interface("eth0", IpAddress(10, 0, 0, 5), false);
  const NetworkInterface first = interface("eth1", IpAddress(192, 168, 1, 2), true);
  const NetworkInterface second = interface("eth2", IpAddress(10, 9, 9, 9), true);
  // Without a usable interface the answer is the any address. Otherwise the order of the list
  // decides: the last two rows hold the same two candidates in opposite order and give different
  // results.
  const struct {
    std::vector<NetworkInterface> interfaces;
    IpAddress expected;
  } cases[] = {
      {{}, anyIp},
      {{lo, debianName}, anyIp},
      {{lo, down, first, second}, first.address},
      {{second, first}, second.address},
  };
  for (const auto& c : cases) EXPECT_EQ(LocalAddress::choose(c.interfaces), c.expected) << c.expected.toString();
}

TEST(LocalAddress, OnlyARealAddressRefreshesAnUnfixedValue) {
  const IpAddress current(10, 0, 0, 1);
  const IpAddress other(192, 168, 0, 9);
  EXPECT_EQ(LocalAddress::refreshed(current, false, other), other);
  EXPECT_EQ(LocalAddress::refreshed(current, true, other), current);
  EXPECT_EQ(LocalAddress::refreshed(current, false, anyIp), current);
  EXPECT_EQ(LocalAddress::refreshed(current, false, IpAddress(127, 0, 0, 1)), current);
}

std::vector<NetworkInterface> fakeInterfaces() {
  return {interface("lo", IpAddress(127, 0, 0, 1), true), interface("eth0", IpAddress(10, 1, 2, 3), true)};
}

/// Restarts the socket layer with the given setting and the fake list.
void restart(const char* setting) {
  // A null setting removes the variable altogether, so the rule applies and nothing set by an
  // earlier case remains.
  if (setting != nullptr) {
    setenv(LocalAddress::kSettingName, setting, 1);
  } else {
    unsetenv(LocalAddress::kSettingName);
  }
  // The address is determined during init, so a changed variable or lister takes effect only after
  // a release and a new init.
  Socket::release();
  Socket::init();
}

// Replaces the machine's interface list for one test. SetUp only installs the lister, so a test
// calls restart or init before it relies on the fake address.
class LocalAddressStartup : public ::testing::Test {
 protected:
  void SetUp() override { LocalAddress::setInterfaceLister(&fakeInterfaces); }
  void TearDown() override {
    // The lister has to be reset before the restart, or the new init would read the fake list once
    // more and leave its address to later tests.
    LocalAddress::setInterfaceLister(nullptr);
    restart(nullptr);
  }
};

TEST_F(LocalAddressStartup, StartupTakesTheRuleOrTheSetting) {
  // A valid setting wins over the interface list, and one that does not parse is ignored, giving
  // the same address as no setting.
  const struct {
    const char* setting;
    IpAddress expected;
  } cases[] = {
      {nullptr, IpAddress(10, 1, 2, 3)},
      {"10.7.7.7", IpAddress(10, 7, 7, 7)},
      {"not-an-address", IpAddress(10, 1, 2, 3)},
  };
  for (const auto& c : cases) {
    restart(c.setting);
    EXPECT_EQ(Socket::getLocalIpAddress(), c.expected) << (c.setting ? c.setting : "(none)");
    String text;
    {
      // getLocalIp is called with the socket layer's mutex held for reading, unlike
      // getLocalIpAddress above. The inner block drops the lock before the comparison.
      SharedLockGuard guard(Socket::getMutex());
      Socket::getLocalIp(text);
    }
    EXPECT_EQ(text, c.expected.toString());
  }
}

TEST_F(LocalAddressStartup, AnyAddressOfASocketReadsAsTheLocalAddress) {
  restart(nullptr);
  Socket udp(Socket::kClientMode, Peer(Host(anyIp, Port()), Protocol::udp), 0);
  EXPECT_EQ(udp.getLocalAddress().getIp(), IpAddress(10, 1, 2, 3));
  // A loopback connection says nothing of the address peers reach.
  Listener listener;
  Socket client(Socket::kClientMode, loopbackPeer(listener.port()), 5);
  EXPECT_EQ(Socket::getLocalIpAddress(), IpAddress(10, 1, 2, 3));
}

// Creating a socket needs an initialised layer, and release must be reversible: after a second
// init the same construction succeeds.
TEST_F(LocalAddressStartup, NoSocketBeforeStartupOrAfterRelease) {
  Socket::release();
  EXPECT_THROW(Socket(Socket::kClientMode, loopbackPeer(0, Protocol::udp), 0), ESocketNotInitialised);
  Socket::init();
  EXPECT_NO_THROW(Socket(Socket::kClientMode, loopbackPeer(0, Protocol::udp), 0));
}

}  // namespace
