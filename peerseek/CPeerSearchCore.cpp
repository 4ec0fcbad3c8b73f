/// @brief CPeerSearchCore: the frame of the peer messages, the node, the requests and the notices of the node.
#include "peerseek/CPeerSearchCore.h"

#include <chrono>
#include <thread>

#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVWorkSpace.h"
#include "net/base/BoundEvent.h"
#include "net/base/CallbackThread.h"
#include "net/base/CheckPointer.h"
#include "net/base/Exception.h"
#include "net/base/Log.h"
#include "net/base/Recycle.h"
#include "peerseek/CNetworkNode.h"
#include "peerseek/CPeerBodyReader.h"
#include "peerseek/CPeerBodyWriter.h"
#include "peerseek/CPeerContactMessage2.h"
#include "peerseek/CPeerGetItemMessage.h"
#include "peerseek/CPeerGetPublicMessage.h"
#include "peerseek/CPeerGetPublicMessage2.h"
#include "peerseek/CPeerItemWire.h"
#include "peerseek/CPeerPublicMessage.h"
#include "peerseek/CPeerPushWire.h"
#include "peerseek/CPeerQueryAnswerMessage.h"
#include "peerseek/CPeerQueryMessage.h"
#include "peerseek/CPeerReach.h"
#include "peerseek/CPeerTakeContactMessage.h"
#include "peerseek/CYVComponent.h"
#include "peerseek/MessageCounter.h"
#include "peerseek/PeerExchangeBodies.h"
#include "peerseek/PeerPersonBodies.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "platform/UiHooks.h"
#include "pluginapi/CInfosClient.h"
#include "pluginapi/CPeerChatMessage.h"

using xnf::base::BoundEvent;
using xnf::base::String;

namespace {

// A header is the serial in bytes 0 to 7, the kind in byte 8, the mode in byte 9 and the body
// length in bytes 10 to 17; the body starts at byte 18. Writer and reader both take these offsets
// from here, so a change moves both ends at once and breaks the exchange with nodes that keep the
// old layout.
constexpr std::size_t kNumberWidth = 8;
constexpr std::size_t kKindOffset = 8;
constexpr std::size_t kModeOffset = 9;
constexpr std::size_t kLengthOffset = 10;
// The largest number that eight digits hold, as the length field has no room for a ninth.
constexpr int kLargestLength = 99999999;

/// The record of the kind, read from the frame's body.
template <class Wire, class... Extra>
std::unique_ptr<CPeerMessage> readAs(const CPeerFrame& frame, Extra... extra) {
  // The record takes the frame's serial, kind and mode before its body is read, so that one class
  // can serve several kinds.
  auto record = std::make_unique<Wire>(frame.serial, frame.kind, frame.mode);
  // The reader is given the length the header announces, not the size of the received text, so the
  // trailer is no part of what the record reads.
  CPeerBodyReader in(frame.body, static_cast<std::size_t>(frame.length));
  if (!record->read(in, extra...)) return nullptr;
  return record;
}

}  // namespace

// The buffer needs kHeaderSize + 1 bytes, as a closing zero follows the header. The tests come
// before the first byte is written: a refused call leaves the buffer as it was and uses up no
// message number.
bool CPeerSearchCore::writeHeader(char* buffer, int kind, short mode, int bodyLength) {
  if (buffer == nullptr || kind < 0 || kind > 255 || mode < 0 || mode > 255) return false;
  if (bodyLength < 0 || bodyLength > kLargestLength) return false;
  CPeerBodyWriter::putDigits(buffer, NextMessageNumber() % kSerialModulo, kNumberWidth);
  buffer[kKindOffset] = static_cast<char>(kind);
  buffer[kModeOffset] = static_cast<char>(mode);
  CPeerBodyWriter::putDigits(buffer + kLengthOffset, static_cast<std::uint32_t>(bodyLength), kNumberWidth);
  buffer[kHeaderSize] = '\0';
  return true;
}

// The text must hold a whole header, since no size is passed in; checkReceived tests that first.
// Either number failing to parse gives false with none of the outputs set, and an output the
// caller has no use for may be null.
bool CPeerSearchCore::readHeader(const char* text, unsigned* serial, int* kind, short* mode, int* bodyLength) {
  if (text == nullptr) return false;
  // Each number from its own eight bytes: the kind byte after the serial
  // and the body after the length are not part of them.
  std::uint32_t readSerial = 0;
  std::int32_t readLength = 0;
  if (!CPeerBodyReader::scanUnsigned(text, kNumberWidth, readSerial)) return false;
  if (!CPeerBodyReader::scanSigned(text + kLengthOffset, kNumberWidth, readLength)) return false;
  if (serial != nullptr) *serial = readSerial;
  // The byte is read as signed: 127 is the largest that comes back unchanged, and 200 comes back
  // as -56.
  if (kind != nullptr) *kind = static_cast<signed char>(text[kKindOffset]);
  if (mode != nullptr) *mode = static_cast<signed char>(text[kModeOffset]);
  if (bodyLength != nullptr) *bodyLength = readLength;
  return true;
}

bool CPeerSearchCore::buildFrame(int kind, short mode, const char* body, std::uint32_t length,
                                 xnf::base::String& frame) {
  char header[kHeaderSize + 1];
  // The length is tested while still unsigned, before the cast to int below. A null body is
  // accepted only with length 0.
  if (length > static_cast<std::uint32_t>(kLargestLength) || (body == nullptr && length != 0)) return false;
  if (!writeHeader(header, kind, mode, static_cast<int>(length))) return false;
  // The size is given explicitly because a kind or mode of 0 is a zero byte inside the header,
  // which would end a text measured by its terminator.
  frame = xnf::base::String(header, static_cast<std::int32_t>(kHeaderSize));
  if (length > 0) frame.writeRaw(body, static_cast<std::int32_t>(length));
  frame.writeRaw("YV", static_cast<std::int32_t>(kTrailerSize));
  return true;
}

// The tests run from the cheapest to the most specific, and the result names the first that fails;
// the frame is filled in only when all have passed. Its body points into the text and is not a
// copy, so the text must outlive every use of the frame.
PeerCheck CPeerSearchCore::checkReceived(std::int32_t sender, const xnf::base::String& text, CPeerFrame& frame) {
  if (sender == 0) return PeerCheck::kNoSender;
  const auto size = static_cast<std::int64_t>(text.length());
  // With this many bytes readHeader can read its 18 without passing the end. A frame with an empty
  // body still gets through, because its trailer follows the header.
  if (size < static_cast<std::int64_t>(kHeaderSize) + 1) return PeerCheck::kTooShort;
  unsigned serial = 0;
  int kind = 0;
  short mode = 0;
  int length = 0;
  if (!readHeader(text.data(), &serial, &kind, &mode, &length)) return PeerCheck::kBadHeader;
  // A negative length ("-0000001") would pass the comparison below.
  if (length < 0 || size < static_cast<std::int64_t>(kHeaderSize) + length) return PeerCheck::kShortBody;
  if (mode == 0) return PeerCheck::kNoMode;
  // With a body length of 25 the test above wants at least 18 + 25 = 43 bytes: 42 is a short body,
  // and bytes past the 43rd are not looked at.
  if (kind < YVMSG_FIRST_RECEIVED || kind > YVMSG_LAST_RECEIVED) return PeerCheck::kKindIgnored;
  frame.serial = serial;
  frame.kind = kind;
  frame.mode = mode;
  frame.length = length;
  frame.body = text.data() + kHeaderSize;
  return PeerCheck::kAccepted;
}

// Null stands both for a kind with no record here and for a body its record refuses to read. Kinds
// that share a class stay apart by the kind stored in the record. Only the query answer is given
// the base to read with.
std::unique_ptr<CPeerMessage> CPeerSearchCore::readRecord(const CPeerFrame& frame, CYVWorkSpace* base) {
  switch (frame.kind) {
    case YVMSG_QUERY:
    case YVMSG_QUERY2:
      return readAs<CPeerQueryMessage>(frame);
    case YVMSG_QUERY_ANSWER:
      return readAs<CPeerQueryAnswerMessage>(frame, base);
    case YVMSG_PUSH_CI:
      return readAs<CPeerPushWire>(frame);
    case YVMSG_TAKE_CONTACT:
    case YVMSG_TAKE_CONTACT2:
      return readAs<CPeerTakeContactMessage>(frame);
    case YVMSG_CONTACT_INFO:
      return readAs<CPeerContactMessage>(frame);
    case YVMSG_CONTACT_INFO2:
      return readAs<CPeerContactMessage2>(frame);
    case YVMSG_ITEM_INFO:
    case YVMSG_ITEM_INFO2:
      return readAs<CPeerItemWire>(frame);
    case YVMSG_GET_ITEM:
    case YVMSG_GET_ITEM2:
      return readAs<CPeerGetItemMessage>(frame);
    case YVMSG_GET_PUBLIC_CI:
      return readAs<CPeerGetPublicMessage>(frame);
    case YVMSG_PUBLIC_CI:
      return readAs<CPeerPublicMessage>(frame);
    case YVMSG_GET_PUBLIC_CI2:
      return readAs<CPeerGetPublicMessage2>(frame);
    case YVMSG_PUBLIC_CI2:
      return readAs<CPeerPublicWire2>(frame);
    case YVMSG_CHAT:
      return readAs<CPeerChatWire>(frame);
    case YVMSG_ONLINE:
      return readAs<CPeerOnlineWire>(frame);
    default:
      // The other kinds of the range pass the checks and are ignored.
      return nullptr;
  }
}

// The frame borrows its body from the text, which the caller holds for the whole call. A null
// result does not tell whether the checks, the kind or the body were the cause; call checkReceived
// to learn that.
std::unique_ptr<CPeerMessage> CPeerSearchCore::readReceived(std::int32_t sender, const xnf::base::String& text,
                                                            CYVWorkSpace* base) {
  CPeerFrame frame;
  if (checkReceived(sender, text, frame) != PeerCheck::kAccepted) return nullptr;
  return readRecord(frame, base);
}

// ---------------------------------------------------------------- lifecycle

/// A dropped node is destroyed on the "recycle" thread, never on a thread
/// it runs or calls back on; the core's destructor alone destroys its node
/// in place, once nothing else uses it.
class CPeerSearchCore::NodeDeleter {
 public:
  void operator()(CNetworkNode* node) const {
    if (m_bInPlace) {
      delete node;
    } else {
      xnf::base::recycle(node);
    }
  }
  // Set through std::get_deleter by the core's destructor, while it holds the last reference; the
  // shared pointer carries its own copy of the deleter, so this concerns one node only.
  bool m_bInPlace = false;
};

// The send methods share the one body buffer made here. Each write replaces the body before it, so
// a body has to be handed to sendMessage before the next record is written.
CPeerSearchCore::CPeerSearchCore(CYVWorkSpace* base, CInfosClient* me)
    : m_pWorkSpace(base),
      m_pMe(me),
      m_pBody(new char[CPeerMessage::kBodyBufferSize]()),
      m_receiver(this, *xnf::base::checkPointer(xnf::base::callbackThread().get()), kDrainTimeoutMs) {}

// The order matters. Closing the core under the lock makes useNode give null from then on, and
// moving the node out makes isCurrentComponent false, so that late notices are dropped. The node
// calls back into this core, so it is destroyed while the members are still whole, and the
// receiver is stopped after it.
CPeerSearchCore::~CPeerSearchCore() {
  NodePtr node;
  {
    std::lock_guard lock(m_nodeLock);
    m_bClosing = true;
    node = std::move(m_pNode);
  }
  if (node != nullptr) {
    // A use under way (a presence test of the program, a handler) ends
    // first; none can begin any more.
    while (node.use_count() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::get_deleter<NodeDeleter>(node)->m_bInPlace = true;
    node.reset();
  }
  m_receiver.stop();
}

// ---------------------------------------------------------------- the node

CPeerSearchCore::NodePtr CPeerSearchCore::useNode(bool create) {
  std::lock_guard lock(m_nodeLock);
  if (m_bClosing) return nullptr;
  if (m_pNode == nullptr && create) {
    // A node made before any connection (a presence test) still carries
    // the local user's peer name, so that the local user is present.
    if (m_user.getLogin().length() == 0 && m_pMe != nullptr) {
      // Assigning the integer to the String gives its decimal text, which is what getPeerName
      // takes.
      String identifier;
      identifier = static_cast<std::int32_t>(m_pMe->m_nUID);
      m_user.setLogin(CYVComponent::getPeerName(identifier, community()));
    }
    try {
      m_pNode = NodePtr(new CNetworkNode(this, this, m_pWorkSpace, m_strServer, m_version, m_user), NodeDeleter());
    } catch (const xnf::base::Exception&) {
      // The node's domain could not open (no port to listen on): no node
      // for now, and nothing this use needed of one is done.
      xnf::base::Log::trace("CPeerSearchCore", "useNode", "the node could not be made");
      return nullptr;
    }
    // A new node counts as not started until threadStartNode marks it; threadConnect relies on
    // this to tell which node it may replace.
    m_bNodeStarted = false;
  }
  return m_pNode;
}

CNetworkNode* CPeerSearchCore::getNode() {
  return useNode().get();
}

bool CPeerSearchCore::hasNode() {
  std::lock_guard lock(m_nodeLock);
  return m_pNode != nullptr;
}

// The local pointer is declared before the lock, so it is destroyed after this method's
// lock_guard. If it was the last reference the node goes to the "recycle" thread; otherwise it
// lives until the last user lets go.
void CPeerSearchCore::dropNode() {
  NodePtr node;
  std::lock_guard lock(m_nodeLock);
  node = std::move(m_pNode);
  m_bNodeStarted = false;
}

// Compares addresses only, so a notice from a node already replaced is recognised without touching
// anything of that node.
bool CPeerSearchCore::isCurrentComponent(CYVComponent* component) {
  std::lock_guard lock(m_nodeLock);
  return m_pNode != nullptr && m_pNode->getComponent() == component;
}

// Asking makes a node when there is none, so a presence test may come before any connection. No
// node to be had counts as absent.
bool CPeerSearchCore::isPresent(std::int32_t uid) {
  const NodePtr node = useNode();
  return node != nullptr && node->getComponent()->isPresent(uid, community());
}

// ---------------------------------------------------------------- requests

// The requests come from the entry points, on the program's user-interface
// thread, which "callback" may be waiting for (every notice is sent to a
// window of that thread): they never wait for room in its queue.

void CPeerSearchCore::connect(const std::string& server, std::int32_t uid, const xnf::base::Version& version) {
  BoundEvent::postWithoutWaiting(m_receiver, &CPeerSearchCore::threadConnect, String(server.c_str()), uid, version);
}

// The record crosses to the other thread as a bare pointer: it must stay alive until the posted
// call has run. The same holds for the three requests that follow.
void CPeerSearchCore::wakeUp(CInfosClient* record, RequestEventRef event) {
  BoundEvent::postWithoutWaiting(m_receiver, &CPeerSearchCore::threadWakeUp, record, std::move(event));
}

void CPeerSearchCore::statQuery(CInfosClient* record, RequestEventRef event) {
  BoundEvent::postWithoutWaiting(m_receiver, &CPeerSearchCore::threadStatQuery, record, std::move(event));
}

void CPeerSearchCore::asleep(CInfosClient* record, RequestEventRef event) {
  BoundEvent::postWithoutWaiting(m_receiver, &CPeerSearchCore::threadAsleep, record, std::move(event));
}

void CPeerSearchCore::updateMyInfos(CInfosClient* record, RequestEventRef event) {
  BoundEvent::postWithoutWaiting(m_receiver, &CPeerSearchCore::threadUpdateMyInfos, record, std::move(event));
}

void CPeerSearchCore::startNode() {
  BoundEvent::postWithoutWaiting(m_receiver, &CPeerSearchCore::threadStartNode);
}

void CPeerSearchCore::sendHello() {
  BoundEvent::postWithoutWaiting(m_receiver, &CPeerSearchCore::threadSendHello);
}

void CPeerSearchCore::sendOnline(yv::WindowId reply, std::uint32_t ownUID, const std::string& name) {
  BoundEvent::postWithoutWaiting(m_receiver, &CPeerSearchCore::threadSendOnline, reply, ownUID, name);
}

// The records and lists handed over travel as owning pointers: a call
// dropped unrun (at destruction, past the drain time-out) still frees them.
void CPeerSearchCore::sendChat(CPeerChatMessage* chat) {
  BoundEvent::postWithoutWaiting(m_receiver, &CPeerSearchCore::threadSendChat, std::unique_ptr<CPeerChatMessage>(chat));
}

// The core takes over the two vectors, not the items and contacts they point to, which may be
// deleted before the call runs.
void CPeerSearchCore::pushCI(std::vector<CYVItem*>* items, std::vector<CYVContact*>* contacts, std::uint32_t ownUID,
                             const std::string& name) {
  BoundEvent::postWithoutWaiting(m_receiver, &CPeerSearchCore::threadPushCI, std::unique_ptr<std::vector<CYVItem*>>(items),
                   std::unique_ptr<std::vector<CYVContact*>>(contacts), ownUID, name);
}

void CPeerSearchCore::getContact(std::uint32_t element, std::uint32_t ownUID, std::uint32_t peerUID) {
  BoundEvent::postWithoutWaiting(m_receiver, &CPeerSearchCore::threadGetContact, element, ownUID, peerUID);
}

void CPeerSearchCore::getItem(yv::WindowId reply, std::uint32_t itemRef, std::uint32_t element, std::uint32_t ownUID,
                              std::uint32_t ownerUID) {
  BoundEvent::postWithoutWaiting(m_receiver, &CPeerSearchCore::threadGetItem, reply, itemRef, element, ownUID, ownerUID);
}

void CPeerSearchCore::getPublicCI(yv::WindowId reply, std::uint32_t peerUID, std::uint32_t ownUID) {
  BoundEvent::postWithoutWaiting(m_receiver, &CPeerSearchCore::threadGetPublicCI, reply, peerUID, ownUID);
}

void CPeerSearchCore::getPublicCIEx(yv::WindowId reply, std::uint32_t peerUID, std::uint32_t ownUID,
                                    std::uint32_t category, std::uint32_t typeMask) {
  BoundEvent::postWithoutWaiting(m_receiver, &CPeerSearchCore::threadGetPublicCIEx, reply, peerUID, ownUID, category, typeMask);
}

// The query and the record are passed as bare pointers, so both must live until launchQuery has
// run.
void CPeerSearchCore::newQuery(CYVQuery* query, CInfosClient* record, bool documents, bool contacts, bool queries) {
  BoundEvent::postWithoutWaiting(m_receiver, &CPeerSearchCore::launchQuery, query, record, static_cast<std::uint8_t>(documents),
                   static_cast<std::uint8_t>(contacts), static_cast<std::uint8_t>(queries));
}

void CPeerSearchCore::threadConnect(String server, std::int32_t uid, xnf::base::Version version) {
  String identifier;
  identifier = uid;
  // The login, server and version are what useNode builds a node from, possibly on another thread,
  // so they change together under its lock. A node already started keeps the identity it was made
  // with; the new one serves the next node.
  std::lock_guard lock(m_nodeLock);
  m_user.setLogin(CYVComponent::getPeerName(identifier, community()));
  m_strServer = server;
  m_version = version;
  // A node a presence test made before the connection has no server to
  // join: the wake-up that follows makes it again with this identity.
  if (m_pNode != nullptr && !m_bNodeStarted) dropNode();
}

// The local pointer holds the node for the whole call. Without a node nothing is asked of the
// server and the event reference is simply let go; the three methods below do the same.
void CPeerSearchCore::threadWakeUp(CInfosClient* record, RequestEventRef event) {
  if (const NodePtr node = useNode()) node->getClient()->wakeUp(record, std::move(event));
}

void CPeerSearchCore::threadStatQuery(CInfosClient* record, RequestEventRef event) {
  if (const NodePtr node = useNode()) node->getClient()->statQuery(record, std::move(event));
}

void CPeerSearchCore::threadAsleep(CInfosClient* record, RequestEventRef event) {
  if (const NodePtr node = useNode()) node->getClient()->asleep(record, std::move(event));
}

void CPeerSearchCore::threadUpdateMyInfos(CInfosClient* record, RequestEventRef event) {
  if (const NodePtr node = useNode()) node->getClient()->updateMyInfos(record, std::move(event));
}

void CPeerSearchCore::threadStartNode() {
  const NodePtr node = useNode();
  if (node == nullptr) return;
  {
    std::lock_guard lock(m_nodeLock);
    // The node may have been dropped since useNode returned it, and another made in its place.
    // Only the node that is still the current one is marked, so that a node never started is not
    // taken for a started one.
    if (node == m_pNode) m_bNodeStarted = true;
  }
  // Called with the lock released, so that notices and presence tests on other threads are not
  // held up while the node starts.
  node->start();
}

void CPeerSearchCore::threadSendHello() {
  // Recipient -1 names no single user, so sendMessage skips its presence test. The length of 0
  // makes the frame a header and a trailer, whatever the buffer still holds.
  sendMessage(-1, YVMSG_HELLO, static_cast<short>(YVMODE_REQUEST), 0, m_pBody.get());
}

void CPeerSearchCore::threadSendOnline(yv::WindowId reply, std::uint32_t ownUID, std::string name) {
  // Answers are shown only in a window the request memory knows, so the window is named before the
  // announcement leaves.
  m_requests.nameWindow(reply);
  CPeerOnlineWire announcement(YVMSG_ONLINE, YVMODE_REQUEST);
  CPeerOnlineMessage& online = *announcement.record();
  online.m_nSenderUID = ownUID;
  online.m_nAddresseeUID = 0;
  online.m_strName = std::move(name);
  online.m_hReplyWnd = reply;
  const unsigned length = announcement.write(m_pBody.get());
  if (length == 0) return;
  sendMessage(-1, YVMSG_ONLINE, static_cast<short>(YVMODE_REQUEST), static_cast<std::int32_t>(length), m_pBody.get());
}

void CPeerSearchCore::threadSendChat(std::unique_ptr<CPeerChatMessage> chat) {
  if (chat == nullptr) return;
  // Read before the chat is moved into its wire record, after which the local pointer is null.
  const std::uint32_t recipient = chat->m_nRecipientUID;
  CPeerChatWire message(std::move(chat), YVMSG_CHAT, YVMODE_REQUEST);
  message.m_nRecipient = recipient;
  sendRecord(message);
}

// Works in two passes. Under the base's lock it drops what is gone and fills one push per contact
// from what that contact may be shown; with the lock released it logs, writes and sends them one
// by one. The second pass uses the copied names and identifiers and no longer looks at the
// contacts.
void CPeerSearchCore::threadPushCI(std::unique_ptr<std::vector<CYVItem*>> items,
                                   std::unique_ptr<std::vector<CYVContact*>> contacts, std::uint32_t ownUID,
                                   std::string name) {
  // Without a list there is no body to send.
  if (m_pWorkSpace == nullptr || items == nullptr || contacts == nullptr) return;
  /// One contact's push: what of the items it may be shown.
  struct Push {
    std::uint32_t uid;
    std::string contact;
    std::size_t withheld;
    CPeerPushWire wire{YVMSG_PUSH_CI, YVMODE_REQUEST};
  };
  std::vector<std::unique_ptr<Push>> pushes;
  {
    // CPeerReach walks the parents of the items and wants this lock held for as long as its
    // answers are used, hence one hold over the whole selection.
    std::lock_guard lock(m_pWorkSpace->m_hMutex);
    // The lists were handed over when the push was posted: an item or a
    // contact the user deleted meanwhile may be freed, and is not looked at.
    std::erase_if(*items, [this](CYVItem* item) { return item == nullptr || !m_pWorkSpace->IsKnownItem(item); });
    for (CYVContact* contact : *contacts) {
      if (contact == nullptr || !m_pWorkSpace->IsKnownItem(contact)) continue;
      // Each contact gets only what it may be shown: nothing private for
      // it, nor what lies only below categories private for it.
      CPeerReach shown(m_pWorkSpace->m_pRoot, contact->m_nUID);
      std::vector<CYVItem*> allowed;
      for (CYVItem* item : *items) {
        if (shown.reaches(item)) allowed.push_back(item);
      }
      auto push = std::make_unique<Push>();
      push->uid = contact->m_nUID;
      push->contact = contact->m_strName;
      // Counted against the list already cleared of deleted items: with 5 items left and 3
      // allowed, 2 are withheld, and a deleted item is never reported as private.
      push->withheld = items->size() - allowed.size();
      push->wire.record()->m_nSenderUID = ownUID;
      push->wire.record()->m_strSenderName = name;
      push->wire.setItems(&allowed);
      pushes.push_back(std::move(push));
    }
  }
  // From here on the base is not locked, so sending to many contacts does not hold up its other
  // users.
  for (const std::unique_ptr<Push>& push : pushes) {
    if (push->withheld > 0) {
      log(yv::TableText(kPrivateNotPushedText, kPrivateNotPushedFallback) + " " + push->contact +
          yv::FormatC(" (%zu)", push->withheld));
      // Nothing left that it may be shown: no empty push.
      if (push->wire.record()->m_lstNames.empty()) continue;
    }
    const unsigned length = push->wire.write(m_pBody.get());
    if (length == 0) continue;
    const CPeerPushMessage& sent = *push->wire.record();
    // A count other than 0 means that the record lists fewer items than it was given; the log line
    // then shows both numbers.
    if (sent.m_nUncutCount != 0) {
      logCut(kPushCutSentText, kPushCutSentFallback, push->contact, sent.m_lstNames.size(), sent.m_nUncutCount);
    }
    sendMessage(static_cast<std::int32_t>(push->uid), YVMSG_PUSH_CI, static_cast<short>(YVMODE_REQUEST),
                static_cast<std::int32_t>(length), m_pBody.get());
  }
}

void CPeerSearchCore::threadGetContact(std::uint32_t element, std::uint32_t ownUID, std::uint32_t peerUID) {
  // Tested before anything is noted, so that a request to an absent user takes no place in the
  // request memory.
  if (!isPresent(static_cast<std::int32_t>(peerUID))) return;
  CPeerTakeContactMessage request(YVMSG_TAKE_CONTACT2, YVMODE_REQUEST);
  request.m_nQueryID = 0;
  request.m_nRequesterUID = ownUID;
  request.m_nRecipientUID = peerUID;
  request.m_nElementID = element;
  request.m_nRecipient = peerUID;
  // Its card is the one card without a query this node takes from that
  // user for that category.
  m_requests.noteContactRequest(peerUID, element);
  sendRecord(request);
}

void CPeerSearchCore::threadGetItem(yv::WindowId reply, std::uint32_t itemRef, std::uint32_t element,
                                    std::uint32_t ownUID, std::uint32_t ownerUID) {
  if (!isPresent(static_cast<std::int32_t>(ownerUID))) return;
  CPeerGetItemMessage request(YVMSG_GET_ITEM2, YVMODE_REQUEST);
  request.m_nRequesterUID = ownUID;
  request.m_nRecipientUID = ownerUID;
  request.m_nElementID = element;
  request.m_nItemRef = itemRef;
  request.m_hReplyWnd = reply;
  request.m_nRecipient = ownerUID;
  // Two entries serve two tests: the window must be a known reply window, and the answer must
  // match the reference, window and owner of a request.
  m_requests.nameWindow(reply);
  m_requests.noteItemRequest(itemRef, reply, ownerUID);
  sendRecord(request);
}

// No presence test is made here, as sendMessage makes it: for an absent user the window is named
// but nothing is sent.
void CPeerSearchCore::threadGetPublicCI(yv::WindowId reply, std::uint32_t peerUID, std::uint32_t ownUID) {
  CPeerGetPublicMessage request(YVMSG_GET_PUBLIC_CI, YVMODE_REQUEST);
  request.m_nRecipientUID = peerUID;
  request.m_nRequesterUID = ownUID;
  request.m_hReplyWnd = reply;
  request.m_nRecipient = peerUID;
  m_requests.nameWindow(reply);
  sendRecord(request);
}

void CPeerSearchCore::threadGetPublicCIEx(yv::WindowId reply, std::uint32_t peerUID, std::uint32_t ownUID,
                                          std::uint32_t category, std::uint32_t typeMask) {
  CPeerGetPublicMessage2 request(YVMSG_GET_PUBLIC_CI2, YVMODE_REQUEST);
  request.m_nRecipientUID = peerUID;
  request.m_nRequesterUID = ownUID;
  request.m_nCategoryID = category;
  request.m_nTypeMask = typeMask;
  // Both passing fields go out as 0 in a request that starts at this node.
  request.m_nPassingUID = 0;
  request.m_nPassingItemID = 0;
  request.m_hReplyWnd = reply;
  request.m_nRecipient = peerUID;
  m_requests.nameWindow(reply);
  sendRecord(request);
}

// ---------------------------------------------------------------- notices

void CPeerSearchCore::onRegistered(CYVClient*, std::int32_t code) {
  // The code is copied into the posted call, so nothing of the client is needed when it runs. The
  // notices use post, as the rule against waiting given above concerns requests made on the
  // user-interface thread.
  BoundEvent::post(m_receiver, &CPeerSearchCore::threadIgnore, code);
}

void CPeerSearchCore::onMyInfos(CYVClient*, std::int32_t code) {
  BoundEvent::post(m_receiver, &CPeerSearchCore::threadIgnore, code);
}

void CPeerSearchCore::onStats(CYVClient*, std::int32_t code) {
  BoundEvent::post(m_receiver, &CPeerSearchCore::threadIgnore, code);
}

void CPeerSearchCore::onOk(CYVClient*, std::int32_t code) {
  // A success and an error are posted to the same method, which looks at the code alone; that is
  // how a refused going-to-sleep request ends the node too.
  BoundEvent::post(m_receiver, &CPeerSearchCore::threadOnServerAnswer, code);
}

void CPeerSearchCore::onError(CYVClient*, std::int32_t code) {
  BoundEvent::post(m_receiver, &CPeerSearchCore::threadOnServerAnswer, code);
}

void CPeerSearchCore::onLog(CYVClient*, const String& text) {
  log(std::string(text.data(), static_cast<std::size_t>(text.length())));
}

void CPeerSearchCore::onUserArrived(CYVComponent* component, const xnf::base::User& user) {
  // Tested at once, on the thread that brings the notice. The user is then copied into the posted
  // call, which does not depend on the component any more.
  if (!isCurrentComponent(component)) return;
  BoundEvent::post(m_receiver, &CPeerSearchCore::threadOnUserArrived, user);
}

void CPeerSearchCore::onUserLeft(CYVComponent* component, const xnf::base::User& user) {
  if (!isCurrentComponent(component)) return;
  BoundEvent::post(m_receiver, &CPeerSearchCore::threadOnUserLeft, user);
}

void CPeerSearchCore::onReceived(CYVComponent* component) {
  if (!isCurrentComponent(component)) return;
  BoundEvent::post(m_receiver, &CPeerSearchCore::threadOnReceived);
}

void CPeerSearchCore::onUserCount(CYVComponent* component, std::int32_t count) {
  // A node dropped after the going-to-sleep answer lives on until the
  // "recycle" thread destroys it: its users leaving must not bring the
  // program back on line.
  if (!isCurrentComponent(component)) return;
  BoundEvent::post(m_receiver, &CPeerSearchCore::threadOnUserCount, count);
}

// The answers to registration, own infos and statistics end here without effect.
void CPeerSearchCore::threadIgnore(std::int32_t) {}

void CPeerSearchCore::threadOnServerAnswer(std::int32_t code) {
  // Only the going-to-sleep request, answered either way, ends the node.
  if (code != 1) return;
  dropNode();
  if (m_pWorkSpace == nullptr) return;
  // The program is told only if it was on line. Clearing the flag afterwards keeps a later user
  // count of 0 from announcing the same disconnection again.
  if (m_pWorkSpace->m_bOnline) notifyMain(WM_YV_P2P_DISCONNECTED, 0, 0);
  m_pWorkSpace->m_bOnline = false;
}

namespace {

/// The login's bytes, which a model text holds as they are.
std::string loginOf(const xnf::base::User& user) {
  const String& login = user.getLogin();
  return std::string(login.data(), static_cast<std::size_t>(login.length()));
}

}  // namespace

void CPeerSearchCore::threadOnUserArrived(xnf::base::User user) {
  std::string login = loginOf(user);
  // The slash closes the group's name: for the group "lab" the prefix is "YV-lab/", which
  // "YV-lab/42" begins with and "YV-laboratory/42" does not. A login shorter than the prefix fails
  // the comparison as well.
  const std::string prefix = "YV-" + (m_pMe != nullptr ? m_pMe->m_strGroup : std::string()) + "/";
  // The login must begin with the local community's prefix: another
  // community's login may hold it further on.
  if (login.compare(0, prefix.size(), prefix) != 0) return;
  notifyMain(WM_YV_CONTACT_ONLINE, reinterpret_cast<WPARAM>(&login), 0);
}

void CPeerSearchCore::threadOnUserLeft(xnf::base::User user) {
  std::string login = loginOf(user);
  // The same prefix as on arrival, so that the users reported gone are chosen by the same rule as
  // those reported on line.
  const std::string prefix = "YV-" + (m_pMe != nullptr ? m_pMe->m_strGroup : std::string()) + "/";
  if (login.compare(0, prefix.size(), prefix) != 0) return;
  notifyMain(WM_YV_CONTACT_OFFLINE, reinterpret_cast<WPARAM>(&login), 0);
}

void CPeerSearchCore::threadOnReceived() {
  // Only a node that exists has texts queued.
  const NodePtr node = useNode(false);
  if (node == nullptr) return;
  String text;
  // One posted notice takes one text from the queue. The local pointer keeps the node alive during
  // the call, even if it is dropped meanwhile.
  const std::int32_t sender = node->getComponent()->receive(text, community());
  // An empty queue gives sender 0, which the checks drop.
  handleText(sender, text);
}

// Only a change of state is announced. Starting off line, counts of 3, 5 and 0 give one connected
// notice at 3, nothing at 5 and one disconnected notice at 0.
void CPeerSearchCore::threadOnUserCount(std::int32_t count) {
  if (m_pWorkSpace == nullptr) return;
  if (count == 0) {
    if (m_pWorkSpace->m_bOnline) notifyMain(WM_YV_P2P_DISCONNECTED, 0, 0);
    m_pWorkSpace->m_bOnline = false;
  } else {
    if (!m_pWorkSpace->m_bOnline) notifyMain(WM_YV_P2P_CONNECTED, 0, 0);
    m_pWorkSpace->m_bOnline = true;
  }
}

// ---------------------------------------------------------------- sending and notifying

bool CPeerSearchCore::sendMessage(std::int32_t recipient, std::int32_t kind, short mode, std::int32_t bodyLength,
                                  const char* body) {
  // True means that the frame was handed to the component, not that it arrived. False means that
  // nothing was sent: no node, an absent recipient, or a kind, mode or body that cannot be framed.
  const NodePtr node = useNode();
  if (node == nullptr) return false;
  const String group = community();
  if (recipient != -1 && !node->getComponent()->isPresent(recipient, group)) return false;
  if (kind < 0 || kind > 255 || mode < 0 || mode > 255) return false;
  // A negative length has to be caught before the cast below, where -1 would turn into 4294967295.
  if (bodyLength < 0 || (body == nullptr && bodyLength != 0)) return false;
  String frame;
  if (!buildFrame(kind, mode, body, static_cast<std::uint32_t>(bodyLength), frame)) return false;
  node->getComponent()->sendText(frame, recipient, group);
  return true;
}

bool CPeerSearchCore::sendRecord(CPeerMessage& record) {
  // A written length of 0 always means failure here, so a message with an empty body cannot go
  // this way; the hello calls sendMessage directly for that reason.
  const unsigned length = record.write(m_pBody.get());
  if (length == 0) {
    // A number its field cannot hold, or a body beyond the buffer.
    xnf::base::Log::trace("CPeerSearchCore", "sendRecord",
                          String("record not written, kind ") + String(std::to_string(record.m_nKind).c_str()));
    return false;
  }
  return sendMessage(static_cast<std::int32_t>(record.m_nRecipient), record.m_nKind, static_cast<short>(record.m_nMode),
                     static_cast<std::int32_t>(length), m_pBody.get());
}

void CPeerSearchCore::log(const std::string& line) {
  std::string copy = line;
  notifyMain(WM_YV_LOG_TEXT, reinterpret_cast<WPARAM>(&copy), 0);
}

// With 50 listed out of 120 the line ends in " (50/120)", after the table's text and the name.
void CPeerSearchCore::logCut(UINT text, const char* fallback, const std::string& who, std::size_t listed,
                             std::uint32_t whole) {
  log(yv::TableText(text, fallback) + " " + who + yv::FormatC(" (%zu/%u)", listed, static_cast<unsigned>(whole)));
}

LRESULT CPeerSearchCore::notifyMain(UINT msg, WPARAM wParam, LPARAM lParam, std::shared_ptr<void> keep) {
  // Without a base or a main window the notice is dropped and 0 returned, so callers, log among
  // them, need no test of their own.
  if (m_pWorkSpace == nullptr || m_pWorkSpace->m_hWnd.load() == 0) return 0;
  // The base's road: "callback" does not wait for the window.
  return m_pWorkSpace->Notify(msg, wParam, lParam, std::move(keep));
}

bool CPeerSearchCore::notifyReplyWindow(yv::WindowId window, UINT msg, const void* record) {
  // The request memory has no lock of its own, so this belongs on the "callback" thread. A window
  // that was never named, or no longer exists, gets nothing and the caller learns it from the
  // false.
  if (!m_requests.isReplyWindow(window)) return false;
  yv::SendMessage(window, msg, reinterpret_cast<WPARAM>(record), 0);
  return true;
}

String CPeerSearchCore::community() const {
  // Without a local user the community is an empty text, not an error.
  return String(m_pMe != nullptr ? m_pMe->m_strGroup.c_str() : "");
}

std::uint32_t CPeerSearchCore::localUID() const {
  // 0 stands for no local user, just as checkReceived takes sender 0 for none.
  return m_pMe != nullptr ? m_pMe->m_nUID : 0;
}
