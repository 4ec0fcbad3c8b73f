/// @brief Receives arbitrary bytes as a peer message: the first four give
/// the sender's user id, the rest is the text. The checks and the read of
/// its kind must never take a byte past the body; a record that reads is
/// written back and must read again to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "net/base/String.h"
#include "peerseek/CPeerPushWire.h"
#include "peerseek/CPeerSearchCore.h"
#include "peerseek/PeerPersonBodies.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

/// The records of the two messages are equal (as the kind's record class
/// compares them).
template <class Wire>
bool sameAs(CPeerMessage& a, CPeerMessage& b) {
  auto* first = dynamic_cast<Wire*>(&a);
  auto* second = dynamic_cast<Wire*>(&b);
  check(first != nullptr && second != nullptr);
  return *first->record() == *second->record();
}

bool same(CPeerMessage& a, CPeerMessage& b) {
  if (a.m_nKind != b.m_nKind || a.m_nMode != b.m_nMode || a.m_nSerial != b.m_nSerial) return false;
  switch (a.m_nKind) {
    case YVMSG_PUSH_CI:
      return sameAs<CPeerPushWire>(a, b);
    case YVMSG_CHAT:
      return sameAs<CPeerChatWire>(a, b);
    case YVMSG_ONLINE:
      return sameAs<CPeerOnlineWire>(a, b);
    default:
      // A kind read here without a comparison of its own.
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const auto sender = static_cast<std::int32_t>(static_cast<std::uint32_t>(data[0]) << 24 |
                                                static_cast<std::uint32_t>(data[1]) << 16 |
                                                static_cast<std::uint32_t>(data[2]) << 8 | data[3]);
  const xnf::base::String text(data + 4, static_cast<std::int32_t>(size - 4));

  CPeerFrame frame;
  if (CPeerSearchCore::checkReceived(sender, text, frame) != PeerCheck::kAccepted) return 0;
  // The body lies inside the text.
  check(frame.length >= 0 && CPeerSearchCore::kHeaderSize + static_cast<std::size_t>(frame.length) <= size - 4);
  const std::unique_ptr<CPeerMessage> record = CPeerSearchCore::readRecord(frame);
  if (record == nullptr) return 0;

  // Whatever reads can be written: every number read lies within its field.
  std::vector<char> buffer(CPeerMessage::kBodyBufferSize);
  const unsigned length = record->write(buffer.data());
  check(length > 0);
  CPeerFrame again = frame;
  again.length = static_cast<std::int32_t>(length);
  again.body = buffer.data();
  const std::unique_ptr<CPeerMessage> reread = CPeerSearchCore::readRecord(again);
  check(reread != nullptr);
  check(same(*record, *reread));
  return 0;
}
