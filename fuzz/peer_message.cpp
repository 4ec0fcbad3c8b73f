/// @brief Receives arbitrary bytes as a peer message: the first four give
/// the sender's user id, the rest is the text. The checks and the read of
/// its kind must never take a byte past the body; a record that reads is
/// written back and must read again to a record that writes the same body
/// (and, for the kinds whose record the program shares, to the same
/// record). Then the core handles the text over a small base, as it would
/// a text from the network, with its answers kept from the network.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"
#include "net/base/ProcessObjects.h"
#include "net/base/String.h"
#include "peerseek/CPeerPushWire.h"
#include "peerseek/CPeerSearchCore.h"
#include "peerseek/PeerPersonBodies.h"
#include "pluginapi/CInfosClient.h"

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

/// Kinds whose body holds REAL weights. A REAL goes out as "%f" cut to its
/// nine bytes, so a weight read back and written again may lose a last
/// digit each time (10000.005 as a float prints 10000.004, which reads back
/// as a float that prints 10000.003): their bodies keep their length only.
bool hasWeights(int kind) {
  switch (kind) {
    case YVMSG_QUERY:
    case YVMSG_QUERY_ANSWER:
    case YVMSG_QUERY2:
    case YVMSG_CONTACT_INFO:
    case YVMSG_ITEM_INFO:
    case YVMSG_CONTACT_INFO2:
    case YVMSG_ITEM_INFO2:
      return true;
    default:
      return false;
  }
}

bool sameRecord(CPeerMessage& a, CPeerMessage& b) {
  switch (a.m_nKind) {
    case YVMSG_PUSH_CI:
      return sameAs<CPeerPushWire>(a, b);
    case YVMSG_CHAT:
      return sameAs<CPeerChatWire>(a, b);
    case YVMSG_ONLINE:
      return sameAs<CPeerOnlineWire>(a, b);
    default:
      // The other records are compared by their bodies.
      return true;
  }
}

/// A core that sends nothing.
class QuietCore : public CPeerSearchCore {
 public:
  using CPeerSearchCore::CPeerSearchCore;
  bool sendMessage(std::int32_t, std::int32_t, short, std::int32_t, const char*) override { return true; }
};

/// A base with items of every kind, a private category and a shared
/// document, and its core; made once.
struct Node {
  Node() {
    xnf::base::ProcessObjects::startup();
    auto* root = new CYVCenterOfInterest(&base);
    root->m_strName = "Racine";
    base.m_pRoot = root;
    base.AddItem(root);
    auto* jazz = new CYVCenterOfInterest(&base);
    jazz->m_strName = "Jazz";
    base.AddItem(jazz);
    root->SonAttach(jazz, true);
    auto* secret = new CYVCenterOfInterest(&base);
    secret->m_bPrivate = 1;
    base.AddItem(secret);
    root->SonAttach(secret, true);
    auto* page = new CYVDocument(&base);
    std::string text = "jazz swing swing";
    page->BuildProfile(text);
    page->m_nSharing = YVSHARE_LISTED;
    page->m_lstShared = {7};
    base.AddItem(page);
    jazz->SonAttach(page, true);
    auto* contact = new CYVContact(&base);
    contact->m_nUID = 3;
    contact->m_nCIID = 1;
    contact->m_bOnline = 1;
    base.AddItem(contact);
    jazz->SonAttach(contact, true);
    me.m_nUID = 2;
    me.m_strLogin = "beta";
    me.m_strGroup = "lab";
    core = std::make_unique<QuietCore>(&base, &me);
  }

  CYVWorkSpace base;
  CInfosClient me;
  std::unique_ptr<QuietCore> core;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Node node;
  if (size < 4) return 0;
  const auto sender =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(data[0]) << 24 | static_cast<std::uint32_t>(data[1]) << 16 |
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
  check(reread->m_nKind == record->m_nKind && reread->m_nMode == record->m_nMode &&
        reread->m_nSerial == record->m_nSerial);
  check(sameRecord(*record, *reread));
  std::vector<char> second(CPeerMessage::kBodyBufferSize);
  const unsigned secondLength = reread->write(second.data());
  check(secondLength == length);
  check(hasWeights(record->m_nKind) || std::equal(buffer.begin(), buffer.begin() + length, second.begin()));

  node.core->handleText(sender, text);
  return 0;
}
