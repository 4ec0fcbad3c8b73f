/// @brief Writing and reading peer message bodies (a query-shaped body of
/// 50 words and weights, about 1 KB; a chat line; 50 pushed items) against
/// memcpy of the same bytes into a preallocated buffer.
#include <cstring>
#include <string>
#include <vector>

#include "bench/core/BenchSupport.h"
#include "peerseek/CPeerBodyReader.h"
#include "peerseek/CPeerBodyWriter.h"
#include "peerseek/CPeerPushWire.h"
#include "peerseek/CPeerSearchCore.h"
#include "peerseek/PeerPersonBodies.h"

namespace {

/// The fields of a query as the query kinds carry them: identifiers, the
/// asker's name, five small numbers, 50 profile words with their weights,
/// the query text, the document types and the users already visited.
struct Query {
  // Fixed values keep the body the same from run to run; read() overwrites every one of these
  // fields when it succeeds.
  std::uint32_t id = 4711;
  std::uint32_t asker = 12;
  std::string name = "alice";
  std::uint32_t start = 3;
  std::int32_t force = 60, minimum = 20, contacts = 1, documents = 1, queries = 0;
  std::vector<std::string> words;
  std::vector<double> weights;
  std::string text = "voile__et__regates";
  std::int32_t types = 11;
  std::vector<std::uint32_t> visited{12, 7, 31};

  Query() {
    words = yvbench::FrenchLikeWords(50);
    // The weights climb in steps of 7 and start again every 14 words: index 0 gives 1, index 13
    // gives 1 + 91 = 92, and index 14 gives 1 + 98 % 98 = 1.
    for (std::size_t i = 0; i < words.size(); ++i) weights.push_back(static_cast<double>(1 + (i * 7) % 98));
  }

  // The order of these calls is the layout of the body, and read() must follow it field by field.
  // The buffer has to hold the whole body; the callers here allocate kBodyBufferSize. The returned
  // length is what read() needs as its own.
  unsigned write(char* buffer) const {
    CPeerBodyWriter out(buffer);
    out.writeU8(id);
    out.writeU8(asker);
    out.writeWord(name);
    out.writeU8(start);
    out.writeN4(force);
    out.writeN4(minimum);
    out.writeN4(contacts);
    out.writeN4(documents);
    out.writeN4(queries);
    // The count goes ahead of the pairs, as the reader has no other way to tell where the words
    // end and the text begins.
    out.writeN4(static_cast<std::int32_t>(words.size()));
    for (std::size_t i = 0; i < words.size(); ++i) {
      out.writeWord(words[i]);
      out.writeReal(weights[i]);
    }
    out.writeText(text);
    out.writeN4(types);
    out.writeN4(static_cast<std::int32_t>(visited.size()));
    for (const std::uint32_t v : visited) out.writeU8(v);
    return out.finish();
  }

  // Stops at the first field that cannot be read and returns false. The fields before it have then
  // already been replaced, so q is only meaningful after a return of true.
  static bool read(const char* body, std::size_t length, Query& q) {
    CPeerBodyReader in(body, length);
    std::int32_t count = 0;
    if (!in.readU8(q.id) || !in.readU8(q.asker) || !in.readWord(q.name) || !in.readU8(q.start) ||
        !in.readN4(q.force) || !in.readN4(q.minimum) || !in.readN4(q.contacts) || !in.readN4(q.documents) ||
        !in.readN4(q.queries) || !in.readN4(count)) {
      return false;
    }
    // The benchmark decodes into the same object each time. Without clearing, the lists would grow
    // by 50 entries per iteration; clearing also keeps their capacity, so later rounds need not
    // grow the vectors again.
    q.words.clear();
    q.weights.clear();
    for (std::int32_t i = 0; i < count; ++i) {
      std::string word;
      double weight = 0;
      // Both halves are read before either is stored, so words and weights stay equal in length
      // even when a pair is cut short.
      if (!in.readWord(word) || !in.readReal(weight)) return false;
      q.words.push_back(std::move(word));
      q.weights.push_back(weight);
    }
    std::int32_t visits = 0;
    if (!in.readText(q.text) || !in.readN4(q.types) || !in.readN4(visits)) return false;
    q.visited.clear();
    // A count of zero or less skips the loop and leaves the list empty.
    for (std::int32_t i = 0; i < visits; ++i) {
      std::uint32_t v = 0;
      if (!in.readU8(v)) return false;
      q.visited.push_back(v);
    }
    return true;
  }
};

CPeerChatMessage chatLine() {
  CPeerChatMessage chat;
  chat.m_nRecipientUID = 2;
  chat.m_strRecipientName = "bob";
  chat.m_nSenderUID = 1;
  chat.m_strSenderName = "alice";
  chat.m_strText = "on se retrouve au port demain matin, vers huit heures";
  chat.m_nConversation = 17;
  // The two participant lists run in parallel: the name at an index belongs to the identifier at
  // the same index, so 2 goes with "bob".
  chat.m_lstParticipantUIDs = {1, 2, 3};
  chat.m_lstParticipantNames = {"alice", "bob", "carol"};
  return chat;
}

CPeerPushMessage fiftyItems() {
  CPeerPushMessage push;
  push.m_nSenderUID = 1;
  push.m_strSenderName = "alice";
  const std::vector<std::string> names = yvbench::FrenchLikeWords(50, 7);
  for (std::uint32_t i = 0; i < 50; ++i) {
    // Four parallel lists describe the items, whose identifiers run from 100 to 149. Item 0 has
    // parent 0; the others take 100 + i / 10, so item 7 has parent 100, item 25 has 102 and item
    // 49 has 104.
    push.m_lstParents.push_back(i == 0 ? 0 : 100 + i / 10);
    // Items 0, 10, 20, 30 and 40 get type 2, the other 45 get type 1.
    push.m_lstTypes.push_back(i % 10 == 0 ? 2 : 1);
    push.m_lstIdents.push_back(100 + i);
    push.m_lstNames.push_back("Le document " + names[i]);
  }
  return push;
}

/// The body of a record, written once.
template <class Wire>
std::string bodyOf(Wire& wire) {
  std::vector<char> buffer(CPeerMessage::kBodyBufferSize);
  // The wire returns the number of bytes it wrote, so the string holds exactly the body and not
  // the rest of the buffer.
  return std::string(buffer.data(), wire.write(buffer.data()));
}

std::string queryBody() {
  std::vector<char> buffer(CPeerMessage::kBodyBufferSize);
  return std::string(buffer.data(), Query().write(buffer.data()));
}

void BM_Query(benchmark::State& state) {
  const Query q;
  std::vector<char> buffer(CPeerMessage::kBodyBufferSize);
  // Lives outside the loop so that its strings and vectors are reused, which keeps their first
  // growth out of most iterations.
  Query read;
  for (auto _ : state) {
    const unsigned n = q.write(buffer.data());
    // The result is handed to DoNotOptimize so that the compiler cannot drop the decoding as
    // unused.
    benchmark::DoNotOptimize(Query::read(buffer.data(), n, read));
  }
}
BENCHMARK(BM_Query)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

/// A record written and read back through its kind's wire, as the core
/// writes and then reads a received frame's body.
template <class Wire, class Record>
void roundTrip(benchmark::State& state, const Record& record, int kind) {
  // The record is copied into the wire once, before timing starts; the loop measures only writing,
  // filling the frame and reading.
  Wire out(std::make_unique<Record>(record), kind, YVMODE_REQUEST);
  std::vector<char> buffer(CPeerMessage::kBodyBufferSize);
  for (auto _ : state) {
    const unsigned n = out.write(buffer.data());
    // The frame points into the buffer just written rather than owning a copy, so the buffer must
    // outlive the read. It carries the same kind and mode as the wire that wrote the body.
    CPeerFrame frame;
    frame.kind = kind;
    frame.mode = YVMODE_REQUEST;
    frame.length = static_cast<std::int32_t>(n);
    frame.body = buffer.data();
    benchmark::DoNotOptimize(CPeerSearchCore::readRecord(frame));
  }
}

void BM_Chat(benchmark::State& state) { roundTrip<CPeerChatWire>(state, chatLine(), YVMSG_CHAT); }
BENCHMARK(BM_Chat)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

void BM_Push(benchmark::State& state) { roundTrip<CPeerPushWire>(state, fiftyItems(), YVMSG_PUSH_CI); }
BENCHMARK(BM_Push)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

void memcpyOf(benchmark::State& state, const std::string& bytes) {
  std::vector<char> destination(bytes.size());
  for (auto _ : state) {
    // Nothing reads the destination, so the compiler could remove the copy or move it out of the
    // loop. Exposing the source pointer here and clobbering memory after the copy make every
    // iteration perform it.
    benchmark::DoNotOptimize(bytes.data());
    std::memcpy(destination.data(), bytes.data(), bytes.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

// The body is built before memcpyOf enters its loop, so encoding is not timed.
void BM_MemcpyQuery(benchmark::State& state) { memcpyOf(state, queryBody()); }
BENCHMARK(BM_MemcpyQuery)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

void BM_MemcpyChat(benchmark::State& state) {
  CPeerChatWire chat(std::make_unique<CPeerChatMessage>(chatLine()), YVMSG_CHAT);
  memcpyOf(state, bodyOf(chat));
}
BENCHMARK(BM_MemcpyChat)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

void BM_MemcpyPush(benchmark::State& state) {
  CPeerPushWire push(std::make_unique<CPeerPushMessage>(fiftyItems()), YVMSG_PUSH_CI);
  memcpyOf(state, bodyOf(push));
}
BENCHMARK(BM_MemcpyPush)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  CPeerChatWire chat(std::make_unique<CPeerChatMessage>(chatLine()), YVMSG_CHAT);
  CPeerPushWire push(std::make_unique<CPeerPushMessage>(fiftyItems()), YVMSG_PUSH_CI);
  // The sizes follow the order Query, Chat, Push, which the two arrays in the callback must keep
  // because one index serves all three.
  const std::size_t sizes[] = {queryBody().size(), bodyOf(chat).size(), bodyOf(push).size()};
  return yvbench::RunAndSummarise(argc, argv, [&](const yvbench::RecordingReporter& r) {
    const char* names[] = {"Query", "Chat", "Push"};
    const char* what[] = {"query-shaped body (50 words and weights)", "chat line", "50 pushed items"};
    for (int i = 0; i < 3; ++i) {
      // The lookup joins a prefix and a name, so the benchmark functions must keep the pattern
      // BM_X and BM_MemcpyX. No unit is set at registration, which leaves the library's default of
      // nanoseconds, as printed below.
      const double ours = r.Time(std::string("BM_") + names[i]);
      const double reference = r.Time(std::string("BM_Memcpy") + names[i]);
      // A row without both times is left out, which also keeps the divisions below from meeting a
      // zero.
      if (ours == 0 || reference == 0) continue;
      // The bytes are the same on both sides, so the time ratio is the throughput ratio. A memcpy
      // of 20 ns against 2000 ns gives 0.01, printed as 1/100; the target allows up to 1000 times
      // the memcpy time.
      const double ratio = reference / ours;
      std::printf("%s, %zu bytes: write+read %.0f ns, memcpy %.1f ns\n", what[i], sizes[i], ours, reference);
      std::printf("  throughput against memcpy: ratio %.4f (1/%.0f), target at least 0.001: %s\n", ratio,
                  1.0 / ratio, ratio >= 0.001 ? "met" : "NOT MET");
    }
  });
}
