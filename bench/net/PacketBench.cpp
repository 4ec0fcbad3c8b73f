/// @brief Encoding and decoding a 12-field packet (two users, two strings,
/// two dwords) through a byte buffer, against memcpy of the same bytes into
/// a preallocated buffer.
//
// The ratio is printed for information, against no target: it is bound by
// the copies that the packet model itself fixes. Each value is copied into
// the packet as a field of its own when written, the fields are copied
// again into the binary form, and reading copies the bytes into fields and
// each field once more into the value it is read as (a user's login into a
// String), where memcpy copies the bytes once. Nothing short of another
// packet model (fields left in the caller's buffer) narrows that gap.
#include <cstring>
#include <vector>

#include "bench/core/BenchSupport.h"
#include "net/base/NetworkBuffer.h"
#include "net/base/Packet.h"
#include "net/base/String.h"
#include "net/base/User.h"
#include "tests/net/NetworkReader.h"

namespace {

using xnf::base::NetworkBuffer;
using xnf::base::Packet;
using xnf::base::Peer;
using xnf::base::String;
using xnf::base::User;

/// The strings' lengths: a short message, and a page-sized one.
constexpr std::int64_t kShort = 64;
constexpr std::int64_t kLong = 4096;

struct Message {
  User from;
  User to;
  String first;
  String second;
  std::uint32_t time = 0x5F3759DF;
  std::uint32_t count = 7;

  explicit Message(std::size_t length) {
    from.setLogin("alice");
    from.setPeer(Peer("192.168.0.7:5467:tcp"));
    to.setLogin("bob");
    to.setPeer(Peer("10.0.0.1:5467:udp"));
    std::string text(length, 'q');
    first = text.c_str();
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
    second = text.c_str();
  }

  /// 12 fields: S D W W, S D W W, S, S, D, D.
  void write(Packet& p) const {
    p.writeObject(from);
    p.writeObject(to);
    p.writeString(first);
    p.writeString(second);
    p.writeDword(time);
    p.writeDword(count);
  }
};

/// The binary form of the message's packet, as a socket sends it.
String encoded(const Message& m) {
  Packet p;
  m.write(p);
  NetworkBuffer buffer;
  buffer.writeObject(p);
  return buffer.getBuffer();
}

void encode(const Message& m, NetworkBuffer& buffer) {
  Packet out;
  m.write(out);
  buffer.clear();
  buffer.writeObject(out);
}

void decode(const String& bytes) {
  nettest::NetworkReader reader(bytes);
  Packet in;
  reader.readObject(in);
  User from, to;
  String first, second;
  std::uint32_t time = 0, count = 0;
  in.readObject(from);
  in.readObject(to);
  in.readString(first);
  in.readString(second);
  in.readDword(time);
  in.readDword(count);
  benchmark::DoNotOptimize(from);
  benchmark::DoNotOptimize(to);
  benchmark::DoNotOptimize(first);
  benchmark::DoNotOptimize(second);
  benchmark::DoNotOptimize(time + count);
}

/// The values written into a new packet, its binary form built in a byte
/// buffer, read back into a new packet and the values read out of it.
void BM_PacketEncodeDecode(benchmark::State& state, std::int64_t length) {
  const Message m(static_cast<std::size_t>(length));
  NetworkBuffer buffer;
  for (auto _ : state) {
    encode(m, buffer);
    decode(buffer.getBuffer());
  }
  state.SetBytesProcessed(state.iterations() * encoded(m).length());
}
BENCHMARK_CAPTURE(BM_PacketEncodeDecode, short, kShort)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_PacketEncodeDecode, long, kLong)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

/// Each half alone, for information.
void BM_PacketEncode(benchmark::State& state, std::int64_t length) {
  const Message m(static_cast<std::size_t>(length));
  NetworkBuffer buffer;
  for (auto _ : state) {
    encode(m, buffer);
    benchmark::DoNotOptimize(buffer.getBuffer().data());
  }
}
BENCHMARK_CAPTURE(BM_PacketEncode, short, kShort)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_PacketEncode, long, kLong)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

void BM_PacketDecode(benchmark::State& state, std::int64_t length) {
  const String bytes = encoded(Message(static_cast<std::size_t>(length)));
  for (auto _ : state) decode(bytes);
}
BENCHMARK_CAPTURE(BM_PacketDecode, short, kShort)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_PacketDecode, long, kLong)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

void BM_MemcpyReference(benchmark::State& state, std::int64_t length) {
  const String bytes = encoded(Message(static_cast<std::size_t>(length)));
  const auto n = static_cast<std::size_t>(bytes.length());
  std::vector<char> destination(n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(bytes.data());
    std::memcpy(destination.data(), bytes.data(), n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK_CAPTURE(BM_MemcpyReference, short, kShort)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_MemcpyReference, long, kLong)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  return yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter& r) {
    for (auto [name, length] : {std::pair{"short", kShort}, std::pair{"long", kLong}}) {
      const std::string suffix = std::string("/") + name;
      const double ours = r.Time("BM_PacketEncodeDecode" + suffix);
      const double reference = r.Time("BM_MemcpyReference" + suffix);
      if (ours == 0 || reference == 0) continue;
      const auto bytes = encoded(Message(static_cast<std::size_t>(length))).length();
      const double ratio = reference / ours;
      std::printf("12-field packet of %d bytes (strings of %lld): encode+decode %.0f ns, memcpy %.1f ns\n", bytes,
                  static_cast<long long>(length), ours, reference);
      std::printf("  for information: encode+decode throughput against memcpy, ratio %.3f (bound by the packet"
                  " model's copies)\n",
                  ratio);
      const double encodeTime = r.Time("BM_PacketEncode" + suffix);
      const double decodeTime = r.Time("BM_PacketDecode" + suffix);
      if (encodeTime > 0 && decodeTime > 0) {
        std::printf("  for information: encode alone %.0f ns (ratio %.3f), decode alone %.0f ns (ratio %.3f)\n",
                    encodeTime, reference / encodeTime, decodeTime, reference / decodeTime);
      }
    }
  });
}
