/// @brief Packets of 1 KB through a pipe over loopback, directly and through the HTTP tunnel, beside a raw
/// TCP socket writing and reading the same bytes; also the round trip of a keep-alive ping.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/core/BenchSupport.h"
#include "bench/net/PipePair.h"
#include "net/base/Exception.h"
#include "net/base/NetworkBuffer.h"
#include "net/base/Packet.h"
#include "net/base/Pipe.h"
#include "net/base/PipeAnalyzer.h"
#include "net/base/PipeObserver.h"
#include "net/base/Ping.h"
#include "net/base/ProcessObjects.h"
#include "net/base/Server.h"
#include "net/base/Socket.h"

namespace {

using namespace xnf::base;
using netbench::PipePair;

constexpr std::int32_t kPayload = 1024;
// One iteration moves 20000 * 1024 = 20,480,000 payload bytes. The 64-bit type makes products with
// the 32-bit kPayload come out in 64 bits.
constexpr std::int64_t kPackets = 20000;

/// The bytes a socket carries for one packet of the benchmark: one field
/// of kPayload bytes.
std::string packetBytes() {
  // The library's own serialiser builds the bytes, so the raw socket carries whatever writeBinary
  // adds around the payload as well as the payload itself.
  Packet packet;
  const std::string payload(kPayload, 'p');
  packet.writeRaw(payload.data(), kPayload);
  NetworkBuffer buffer;
  packet.writeBinary(buffer);
  return std::string(buffer.getBuffer().data(), static_cast<std::size_t>(buffer.getBuffer().length()));
}

// ---------------------------------------------------------------- raw TCP

/// The reference: two connected loopback TCP sockets on the bare system
/// calls, one thread writing each packet's bytes in one send, the other
/// reading them a packet at a time.
class RawConnection {
 public:
  // The zeroed port in the address lets the kernel pick a free one at bind; getsockname then
  // writes the chosen port back into the same structure, which connect uses.
  RawConnection() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("listener");
    }
    m_writer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(m_writer, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("connect");
    // One thread can connect and then accept because the listening queue holds the finished
    // connection in between. The listener is not needed after that.
    m_reader = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
  }
  ~RawConnection() {
    ::close(m_writer);
    ::close(m_reader);
  }

  // A stream socket may take only part of the bytes, so the loop goes on from where the last send
  // stopped. MSG_NOSIGNAL makes a closed peer show up as an error return, hence an exception,
  // instead of a SIGPIPE that would end the process.
  static void sendAll(int fd, const char* bytes, std::size_t length) {
    for (std::size_t done = 0; done < length;) {
      const ssize_t sent = ::send(fd, bytes + done, length - done, MSG_NOSIGNAL);
      if (sent <= 0) throw std::runtime_error("send");
      done += static_cast<std::size_t>(sent);
    }
  }
  // Collects exactly length bytes, however TCP has split or joined them. A return of 0 means the
  // peer closed, which counts as a failure here because the packet is incomplete.
  static void receiveAll(int fd, char* bytes, std::size_t length) {
    for (std::size_t done = 0; done < length;) {
      const ssize_t got = ::recv(fd, bytes + done, length - done, 0);
      if (got <= 0) throw std::runtime_error("recv");
      done += static_cast<std::size_t>(got);
    }
  }

  int writer() const { return m_writer; }
  int reader() const { return m_reader; }

 private:
  int m_writer = -1;
  int m_reader = -1;
};

void BM_RawTcp(benchmark::State& state) {
  RawConnection connection;
  const std::string bytes = packetBytes();
  std::vector<char> into(bytes.size());
  for (auto _ : state) {
    // Writing needs its own thread: with nobody reading, the socket buffers would fill long before
    // 20 MB and a blocking send would never return. Starting and joining the thread is part of the
    // measured time.
    std::thread writer([&] {
      for (std::int64_t i = 0; i < kPackets; ++i) RawConnection::sendAll(connection.writer(), bytes.data(), bytes.size());
    });
    for (std::int64_t i = 0; i < kPackets; ++i) RawConnection::receiveAll(connection.reader(), into.data(), into.size());
    // Joined within the iteration, so two writers never share the socket and each iteration starts
    // with an empty stream.
    writer.join();
  }
  // Counts the payload alone, without the framing bytes, so that the rate compares directly with
  // that of the pipes.
  state.SetBytesProcessed(state.iterations() * kPackets * kPayload);
}

/// The reference round trip: 4 bytes there and back on the same sockets.
void BM_RawRoundTrip(benchmark::State& state) {
  RawConnection connection;
  std::atomic<bool> stop{false};
  std::thread echo([&] {
    char word[4];
    while (!stop) {
      pollfd entry{connection.reader(), POLLIN, 0};
      // The 100 ms limit lets the thread look at stop again when nothing arrives; a plain blocking
      // read would never notice it and the join below would hang.
      if (::poll(&entry, 1, 100) <= 0) continue;
      RawConnection::receiveAll(connection.reader(), word, 4);
      RawConnection::sendAll(connection.reader(), word, 4);
    }
  });
  char word[4] = {0, 0, 0, 1};
  for (auto _ : state) {
    RawConnection::sendAll(connection.writer(), word, 4);
    RawConnection::receiveAll(connection.writer(), word, 4);
  }
  // Set once the last reply is in, so no word is left half echoed. The thread ends at its next
  // check, after at most about one poll timeout, outside the timed loop and before the connection
  // closes its sockets.
  stop = true;
  echo.join();
}

// ---------------------------------------------------------------- pipes

void throughPipe(benchmark::State& state, const Protocol& protocol) {
  PipePair pair(protocol);
  const std::string payload(kPayload, 'p');
  for (auto _ : state) {
    // The target is set and the count cleared before the first send, as packets may arrive while
    // the loop is still sending. Resetting later would lose those arrivals and leave wait()
    // blocked.
    pair.arrived.expect(kPackets);
    for (std::int64_t i = 0; i < kPackets; ++i) {
      pair.client().writeRaw(payload.data(), kPayload);
      pair.client().send();
    }
    // Sending returns before the packets have arrived, so the iteration ends only when the
    // server-side observer has counted all of them; none spills into the next count.
    pair.arrived.wait();
  }
  state.SetBytesProcessed(state.iterations() * kPackets * kPayload);
}

void BM_PipeTcp(benchmark::State& state) { throughPipe(state, Protocol::tcp); }
void BM_PipeHttpTunnel(benchmark::State& state) { throughPipe(state, Protocol::http); }

/// A ping written on the client's socket, answered with a pong by the
/// server-side pipe's thread, heard as activity by the client's observer.
void BM_PingRoundTrip(benchmark::State& state) {
  PipePair pair(Protocol::tcp);
  pair.client().setListener(&pair);
  for (auto _ : state) {
    // Armed before the ping goes out, since the answer may be counted before this thread reaches
    // wait().
    pair.pongs.expect(1);
    pair.client().getSocket()->writeObject(Ping::instance());
    pair.pongs.wait();
  }
}

// Wall-clock time is used because much of the work runs on other threads, which the CPU time of
// the benchmark's own thread would miss.
BENCHMARK(BM_RawTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_PipeTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_PipeHttpTunnel)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(yvbench::kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RawRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_PingRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

void printThroughput(const char* what, double ms, double rawMs, double target) {
  // Both runs carry the same payload, so the ratio of throughputs is the inverse ratio of times.
  // With raw TCP at 10 ms and the pipe at 16 ms, the pipe makes 1280 MB/s at ratio 0.625, which
  // meets a target of 0.5. A time of 0 gives ratio 0 and so "NOT MET".
  const double ratio = ms > 0 ? rawMs / ms : 0.0;
  std::printf("%s: %.0f MB/s of payload, ratio %.2f against raw TCP, target at least %.2f: %s\n", what,
              ms > 0 ? kPackets * kPayload / (ms / 1e3) / 1e6 : 0.0, ratio, target, ratio >= target ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
  // Startup and shutdown enclose the whole run, so each PipePair is created and destroyed between
  // them.
  ProcessObjects::startup();
  const int result = yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter& r) {
    const double raw = r.Time("BM_RawTcp");
    std::printf("raw TCP, the same bytes in %d-byte writes: %.0f MB/s of payload\n", static_cast<int>(packetBytes().size()),
                raw > 0 ? kPackets * kPayload / (raw / 1e3) / 1e6 : 0.0);
    printThroughput("1 KB packets through a pipe", r.Time("BM_PipeTcp"), raw, 0.5);
    printThroughput("1 KB packets through a pipe over the HTTP tunnel", r.Time("BM_PipeHttpTunnel"), raw, 1.0 / 3.0);
    std::printf("round trip of a ping answered by a pong: %.1f us (raw 4-byte echo: %.1f us)\n", r.Time("BM_PingRoundTrip"),
                r.Time("BM_RawRoundTrip"));
  });
  ProcessObjects::shutdown();
  return result;
}
