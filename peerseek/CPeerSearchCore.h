/// @brief CPeerSearchCore: the plug-in core: the node, the requests, the peer messages sent, received and answered, and
/// what the program is told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/base/EventReceiver.h"
#include "net/base/String.h"
#include "net/base/TraceThrottle.h"
#include "net/base/User.h"
#include "net/base/Version.h"
#include "peerseek/CPeerFrame.h"
#include "peerseek/CPeerMessage.h"
#include "peerseek/CPeerRequestMemory.h"
#include "peerseek/CYVClientListener.h"
#include "peerseek/CYVComponentListener.h"
#include "peerseek/RequestEventRef.h"
#include "platform/Types.h"

class CInfosClient;
class CNetworkNode;
class CPeerChatMessage;
class CPeerContactMessage;
class CPeerGetItemMessage;
class CPeerGetPublicMessage;
class CPeerGetPublicMessage2;
class CPeerItemWire;
class CPeerPublicMessage;
class CPeerPushWire;
class CPeerQueryAnswerMessage;
class CPeerQueryMessage;
class CPeerTakeContactMessage;
class CYVContact;
class CYVItem;
class CYVQuery;
class CYVWorkSpace;
template <class Record>
class CPeerWire;
class CPeerOnlineMessage;
class CPeerPublicMessage2;

/// A peer message is one byte text: serial "%8.8u" (8 bytes, the
/// process-wide message counter), kind (1 byte), mode (1 byte), body length
/// "%8.8d" (8 bytes), the body, and the trailer "YV", which receivers
/// neither require nor examine.
///
/// One core per process, made by the plug-in's initialisation with the
/// program's base and user record, which stay the program's. It holds the
/// network node, made on first use and dropped after the answer to the
/// going-to-sleep request (a later use makes another). Every request and
/// every notice of the node is posted as a bound call to the process-wide
/// "callback" thread, where they run one at a time; the requests return at
/// once. What happened reaches the program as window messages, sent
/// synchronously: the "callback" thread waits while the program handles
/// each, so the program must never wait for that thread in a handler.
class CPeerSearchCore : public CYVClientListener, public CYVComponentListener {
 public:
  static constexpr std::size_t kHeaderSize = 18;
  static constexpr std::size_t kTrailerSize = 2;
  /// The serial is written with eight digits: the counter is taken modulo
  /// this.
  static constexpr std::uint32_t kSerialModulo = 100000000;
  /// How long destruction waits for the calls still posted to the core.
  static constexpr std::uint32_t kDrainTimeoutMs = 5000;

  /// Writes the serial (the counter's next value), the kind byte, the mode
  /// byte and the body length into the first 18 bytes of the buffer, with
  /// a NUL at offset 18. False, nothing written and no serial taken, for a
  /// kind or a mode outside 0..255, or a length outside 0..99,999,999.
  static bool writeHeader(char* buffer, int kind, short mode, int bodyLength);
  /// Reads the 18 bytes of a header: the kind and the mode as signed bytes,
  /// the serial as "%u" of bytes 0 to 7 alone, the length as "%d" of bytes
  /// 10 to 17 alone. False for a missing text or a number that does not
  /// parse. The text holds at least 18 bytes.
  static bool readHeader(const char* text, unsigned* serial, int* kind, short* mode, int* bodyLength);
  /// The frame of a body: header, body, "YV". False as writeHeader.
  static bool buildFrame(int kind, short mode, const char* body, std::uint32_t length, xnf::base::String& frame);

  /// The checks of a text the peer component handed over with its
  /// sender's user id, in order: a sender, more than 18 bytes, a header
  /// that parses, the whole body there, a mode, a kind in 20..63. The frame
  /// is filled for an accepted text.
  static PeerCheck checkReceived(std::int32_t sender, const xnf::base::String& text, CPeerFrame& frame);
  /// The record of the frame's kind, made with its serial, kind and mode,
  /// with the body read into it; null for a kind that has no record, or a
  /// body that does not read completely. A query answer (kind 21) makes
  /// its document in the base, when one is given.
  static std::unique_ptr<CPeerMessage> readRecord(const CPeerFrame& frame, CYVWorkSpace* base = nullptr);
  /// The checks, then the record: what a received text gives, or null.
  static std::unique_ptr<CPeerMessage> readReceived(std::int32_t sender, const xnf::base::String& text,
                                                    CYVWorkSpace* base = nullptr);

  /// Neither is owned. Sends nothing; needs the "callback" thread.
  CPeerSearchCore(CYVWorkSpace* base, CInfosClient* me);
  /// Destroys the node at once, then waits up to kDrainTimeoutMs for the
  /// calls still posted; those left then are dropped unrun (and let go of
  /// what they carry).
  virtual ~CPeerSearchCore();
  CPeerSearchCore(const CPeerSearchCore&) = delete;
  CPeerSearchCore& operator=(const CPeerSearchCore&) = delete;

  // Requests: each posts its work with copies of its arguments -----------------

  /// Stores the identity the node is made with: the own user's login
  /// becomes the peer name of the user id in the record's community.
  /// Posted before the wake-up, which makes the node.
  void connect(const std::string& server, std::int32_t uid, const xnf::base::Version& version);
  /// The central-server requests of the node's client (the node is made
  /// when there is none); the event's reference travels with the call.
  void wakeUp(CInfosClient* record, RequestEventRef event);
  void statQuery(CInfosClient* record, RequestEventRef event);
  void asleep(CInfosClient* record, RequestEventRef event);
  void updateMyInfos(CInfosClient* record, RequestEventRef event);
  /// Joins the server and starts the presence service.
  void startNode();
  /// An empty greeting (kind 0) to every user.
  void sendHello();
  /// An online announcement (kind 63) to every user; the answers go to the
  /// reply window.
  void sendOnline(yv::WindowId reply, std::uint32_t ownUID, const std::string& name);
  /// Sends the chat record to its recipient and frees it: it is the core's
  /// from this call on.
  void sendChat(CPeerChatMessage* chat);
  /// One pushed-items message (kind 22) built from the items, sent to the
  /// user of every contact of the list, in order. Both lists are the
  /// core's from this call on; the items and contacts they point to stay
  /// the base's, and those it no longer holds when the push runs are left
  /// out.
  void pushCI(std::vector<CYVItem*>* items, std::vector<CYVContact*>* contacts, std::uint32_t ownUID,
              const std::string& name);
  /// A take-contact request (kind 45) for the peer's category, when the
  /// peer is present; its card is filed in the base.
  void getContact(std::uint32_t element, std::uint32_t ownUID, std::uint32_t peerUID);
  /// A request for the details (kind 47) of the owner's item, when the
  /// owner is present. itemRef is the program's 32-bit name of its local
  /// item, handed back unchanged with the answer to the reply window.
  void getItem(yv::WindowId reply, std::uint32_t itemRef, std::uint32_t element, std::uint32_t ownUID,
               std::uint32_t ownerUID);
  /// The peer's public categories (kind 50), answered to the reply window.
  void getPublicCI(yv::WindowId reply, std::uint32_t peerUID, std::uint32_t ownUID);
  /// The sons of the peer's item (kind 52) whose types are in the mask,
  /// answered to the reply window.
  void getPublicCIEx(yv::WindowId reply, std::uint32_t peerUID, std::uint32_t ownUID, std::uint32_t category,
                     std::uint32_t typeMask);
  /// Sends the query to the matching contacts.
  void newQuery(CYVQuery* query, CInfosClient* record, bool documents, bool contacts, bool queries);

  // In the caller's thread ---------------------------------------------------

  /// Whether the user of that id in the record's community is the local
  /// user or one the node knows (the node is made when there is none).
  /// Waits for no thread of the plug-in: the program asks from its
  /// user-interface thread, which "callback" may be waiting for.
  bool isPresent(std::int32_t uid);
  /// The node, made on first use; null once the core is being destroyed.
  /// The pointer stays valid until the node is dropped, which happens on
  /// the "callback" thread.
  CNetworkNode* getNode();
  /// Whether a node exists now (none is made).
  bool hasNode();
  /// Frames the body and hands it to the peer component, for the user of
  /// that id in the record's community, or for all with -1. False, nothing
  /// sent, for a recipient that is not present, a kind or a mode outside
  /// 0..255, or a body that is null or of a negative length while its
  /// length says otherwise. Virtual so that a test can stand in for the
  /// network.
  virtual bool sendMessage(std::int32_t recipient, std::int32_t kind, short mode, std::int32_t bodyLength,
                           const char* body);
  /// A console line for the program (WM_YV_LOG_TEXT to the main window).
  void log(const std::string& line);
  /// What a text received from the user of that id gives: the checks, the
  /// record of its kind, and the kind's handler. Runs on the "callback"
  /// thread, as every handler does.
  void handleText(std::int32_t sender, const xnf::base::String& text);

  // What the central-server client and the peer component tell ---------------

  void onRegistered(CYVClient* client, std::int32_t code) override;
  void onMyInfos(CYVClient* client, std::int32_t code) override;
  void onStats(CYVClient* client, std::int32_t code) override;
  void onOk(CYVClient* client, std::int32_t code) override;
  void onError(CYVClient* client, std::int32_t code) override;
  void onLog(CYVClient* client, const xnf::base::String& text) override;
  void onUserArrived(CYVComponent* component, const xnf::base::User& user) override;
  void onUserLeft(CYVComponent* component, const xnf::base::User& user) override;
  void onReceived(CYVComponent* component) override;
  void onUserCount(CYVComponent* component, std::int32_t count) override;
  /// The checks and the read of handleText, on the thread that delivers
  /// the text, before it is queued: a text whose sender is of another
  /// community, that fails the checks or whose record does not read is
  /// dropped there.
  bool acceptsText(CYVComponent* component, const xnf::base::User& sender, const xnf::base::String& text) override;

 private:
  class NodeDeleter;
  using NodePtr = std::shared_ptr<CNetworkNode>;

  // The node ------------------------------------------------------------------

  /// The node for one use, made when there is none and create is set; null
  /// once the core is being destroyed. Holding it keeps the node whole: one
  /// dropped meanwhile is destroyed after its last use.
  NodePtr useNode(bool create = true);
  /// Forgets the node; it goes to the "recycle" thread once its last use
  /// is over.
  void dropNode();
  /// Whether the component is the current node's (notices of a node that
  /// was dropped are ignored).
  bool isCurrentComponent(CYVComponent* component);

  // The bodies of the requests ------------------------------------------------

  void threadConnect(xnf::base::String server, std::int32_t uid, xnf::base::Version version);
  void threadWakeUp(CInfosClient* record, RequestEventRef event);
  void threadStatQuery(CInfosClient* record, RequestEventRef event);
  void threadAsleep(CInfosClient* record, RequestEventRef event);
  void threadUpdateMyInfos(CInfosClient* record, RequestEventRef event);
  void threadStartNode();
  void threadSendHello();
  void threadSendOnline(yv::WindowId reply, std::uint32_t ownUID, std::string name);
  void threadSendChat(std::unique_ptr<CPeerChatMessage> chat);
  void threadPushCI(std::unique_ptr<std::vector<CYVItem*>> items, std::unique_ptr<std::vector<CYVContact*>> contacts,
                    std::uint32_t ownUID, std::string name);
  void threadGetContact(std::uint32_t element, std::uint32_t ownUID, std::uint32_t peerUID);
  void threadGetItem(yv::WindowId reply, std::uint32_t itemRef, std::uint32_t element, std::uint32_t ownUID,
                     std::uint32_t ownerUID);
  void threadGetPublicCI(yv::WindowId reply, std::uint32_t peerUID, std::uint32_t ownUID);
  void threadGetPublicCIEx(yv::WindowId reply, std::uint32_t peerUID, std::uint32_t ownUID, std::uint32_t category,
                           std::uint32_t typeMask);
  void launchQuery(CYVQuery* query, CInfosClient* record, std::uint8_t documents, std::uint8_t contacts,
                   std::uint8_t queries);

  // The bodies of the notices -------------------------------------------------

  void threadIgnore(std::int32_t code);
  void threadOnServerAnswer(std::int32_t code);
  void threadOnUserArrived(xnf::base::User user);
  void threadOnUserLeft(xnf::base::User user);
  void threadOnReceived();
  void threadOnUserCount(std::int32_t count);

  // Received messages, by kind (the sender is the user id the peer
  // component read from the message's route) -----------------------------------

  void dispatch(std::int32_t sender, std::unique_ptr<CPeerMessage> record);
  void onPushCI(std::int32_t sender, std::unique_ptr<CPeerPushWire> push);
  void onTakeContact(std::int32_t sender, CPeerTakeContactMessage& request);
  void onTakeContact2(std::int32_t sender, CPeerTakeContactMessage& request);
  void onContactInfo(std::int32_t sender, CPeerContactMessage& card);
  void onContactInfo2(std::int32_t sender, CPeerContactMessage& card);
  void onItemInfo(std::int32_t sender, CPeerItemWire& details);
  void onItemInfo2(std::int32_t sender, CPeerItemWire& details);
  void onGetItem(std::int32_t sender, CPeerGetItemMessage& request);
  void onGetItem2(std::int32_t sender, CPeerGetItemMessage& request);
  void onGetPublicCI(std::int32_t sender, CPeerGetPublicMessage& request);
  void onPublicCI(std::int32_t sender, CPeerPublicMessage& answer);
  void onGetPublicCI2(std::int32_t sender, CPeerGetPublicMessage2& request);
  void onPublicCI2(std::int32_t sender, CPeerWire<CPeerPublicMessage2>& answer);
  void onChat(std::int32_t sender, std::unique_ptr<CPeerWire<CPeerChatMessage>> chat);
  void onOnline(std::int32_t sender, std::unique_ptr<CPeerWire<CPeerOnlineMessage>> online);
  void onQuery(std::int32_t sender, CPeerQueryMessage& query);
  void onQuery2(std::int32_t sender, CPeerQueryMessage& query);
  void onQueryAnswer(std::int32_t sender, CPeerQueryAnswerMessage& answer);

  /// What the kinds share: the card of a take-contact request sent back,
  /// a card filed, item details answered or handed over.
  void answerTakeContact(std::int32_t sender, CPeerTakeContactMessage& request, bool second);
  void fileCard(std::int32_t sender, CPeerContactMessage& card);
  void answerGetItem(std::int32_t sender, CPeerGetItemMessage& request, bool second);
  void deliverItemInfo(std::int32_t sender, CPeerItemWire& details, UINT msg);
  /// A received query of either kind: answered from the base, then passed
  /// on unless its mode is 1.
  void answerQuery(std::int32_t sender, CPeerQueryMessage& query, bool second);
  /// Whether answers (a document, a card) to the query of that identifier
  /// are filed: it is one this node sent to the network, and it runs. The
  /// others are traced, one line a second at most; a document is still told
  /// of and logged, a card is dropped.
  bool takesAnswersFor(std::uint32_t queryID, std::int32_t sender, const char* what);

  // Sending and notifying -------------------------------------------------------

  /// Console lines of ours, in the program's string tables (the French
  /// text when there is no program to give them): a push and a list of
  /// sons cut to what one message holds, on each side, and the items of a
  /// push withheld from a contact.
  static constexpr UINT kPushCutSentText = 62150;
  static constexpr const char* kPushCutSentFallback =
      "Envoi coup\xE9 \xE0 ce que tient un message, \xE9l\xE9ments envoy\xE9s \xE0";
  static constexpr UINT kPushCutReceivedText = 62151;
  static constexpr const char* kPushCutReceivedFallback =
      "Envoi coup\xE9 \xE0 ce que tient un message, \xE9l\xE9ments re\xE7us de";
  static constexpr UINT kSonsCutSentText = 62152;
  static constexpr const char* kSonsCutSentFallback =
      "Liste des fils coup\xE9" "e \xE0 ce que tient un message, envoy\xE9" "e \xE0";
  static constexpr UINT kSonsCutReceivedText = 62153;
  static constexpr const char* kSonsCutReceivedFallback =
      "Liste des fils coup\xE9" "e \xE0 ce que tient un message, re\xE7u" "e de";
  static constexpr UINT kPrivateNotPushedText = 62154;
  static constexpr const char* kPrivateNotPushedFallback =
      "\xC9l\xE9ments priv\xE9s pour ce contact, non envoy\xE9s \xE0";

  /// The line of a list cut to listed of its whole entries, to or from
  /// who.
  void logCut(UINT text, const char* fallback, const std::string& who, std::size_t listed, std::uint32_t whole);

  /// Writes the record into the core's body buffer and sends it to its
  /// recipient (CPeerMessage::m_nRecipient) with its kind and mode; false
  /// when it could not be written or was not sent.
  bool sendRecord(CPeerMessage& record);
  /// To the main window, when there is one; 0 otherwise.
  /// A notice to the base's main window (none without one), through the
  /// base (CYVWorkSpace::Notify); keep is held until the window has it.
  LRESULT notifyMain(UINT msg, WPARAM wParam, LPARAM lParam, std::shared_ptr<void> keep = {});
  /// To a reply window a request of this node named and that still exists;
  /// false, nothing sent, to any other.
  bool notifyReplyWindow(yv::WindowId window, UINT msg, const void* record);
  /// The record's community, as the peer component wants it.
  xnf::base::String community() const;
  std::uint32_t localUID() const;

  CYVWorkSpace* const m_pWorkSpace;
  CInfosClient* const m_pMe;

  std::recursive_mutex m_nodeLock;
  NodePtr m_pNode;
  bool m_bClosing = false;
  /// Whether the current node was started; one made before the connection
  /// (by a presence test) is made again with the identity it brings.
  bool m_bNodeStarted = false;

  xnf::base::String m_strServer;
  xnf::base::Version m_version;
  xnf::base::User m_user;

  /// Answers and forwarded requests are written here, one at a time.
  std::unique_ptr<char[]> m_pBody;
  CPeerRequestMemory m_requests;
  xnf::base::TraceThrottle m_droppedAnswers;

  xnf::base::EventReceiver<CPeerSearchCore> m_receiver;
};
