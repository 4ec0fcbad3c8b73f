/// @brief CYVComponent: the plug-in's door to the other users: texts sent and queued, users followed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "net/base/Mutex.h"
#include "net/base/String.h"
#include "net/base/TraceThrottle.h"
#include "net/base/User.h"
#include "net/services/DomainComponent.h"

class CComponentRecord;
class CYVComponentListener;

/// The node's component "CYVComponent". Users are known on the network by
/// their peer name, "YV-" + community + "/" + user id. A text (a peer
/// message framed by the core) goes to every node logged in under a user's
/// peer name, or to all; each text that arrives is queued with its sender
/// and announced to the listener, which takes it with receive.
///
/// What one sender can have queued is bounded (kMaxQueuedTexts,
/// kMaxQueuedBytes): its excess is dropped with a trace, one a second at
/// most. So is what all of them can have queued together (kMaxTotalTexts,
/// kMaxTotalBytes), since a sender is only a name and names cost nothing:
/// past the total, room is made by dropping the oldest texts of the sender
/// that holds most (its texts and bytes weighed together), which is the
/// newcomer itself when nobody holds more. The texts are taken one sender
/// after the other, each sender's in the order they came: a sender that
/// floods the node waits behind its own texts, not the others behind it.
///
/// A text is queued only from a sender whose login is a user's spelling
/// (PeerName): any other is no user's and would be read as somebody's id.
///
/// Texts also arrive on pipes of their own, whose first message is the
/// String "CYVComponent" and a CComponentRecord. Such a pipe skips the
/// Router's checks and names its sender itself, and nothing in the plug-in
/// opens one: unless the component was made to accept them, it consumes
/// the pipe and drops the text with a trace.
class CYVComponent : public xnf::framework::DomainComponent {
 public:
  /// The listener is not owned.
  explicit CYVComponent(CYVComponentListener* listener, bool acceptRawPipes = false);
  /// The texts still queued are deleted at once.
  ~CYVComponent() override;

  /// Texts one sender may have queued: about the answers one query of a
  /// large base sends at once, each a text of its own.
  static constexpr std::size_t kMaxQueuedTexts = 4096;
  /// Their bytes: a text of the largest packet still passes when its
  /// sender has nothing else queued.
  static constexpr std::size_t kMaxQueuedBytes = 16u << 20;
  /// All senders together: room for the answers of a few large bases at
  /// once, and a bound on what fresh names can make the node hold.
  static constexpr std::size_t kMaxTotalTexts = 16384;
  static constexpr std::size_t kMaxTotalBytes = 32u << 20;

  /// "YV-" + community + "/" + identifier (the user id as text).
  static xnf::base::String getPeerName(const xnf::base::String& identifier, const xnf::base::String& community);
  /// The user id of a sender's login "YV-<community>/<uid>" (PeerName);
  /// ofCommunity tells whether the community is that one. False for every
  /// other spelling: such a login is no user's.
  static bool userIdOf(const xnf::base::User& sender, const xnf::base::String& community, std::int32_t& uid,
                       bool& ofCommunity);

  /// Whether the user of that id in that community is the local user, or a
  /// user the Router has reported reachable and not reported gone since.
  /// Answered from the component's own copy of those reports, under a lock
  /// of its own, never by the Router: the program asks from its
  /// user-interface thread, which "callback" (the Router's thread) may be
  /// waiting for. False out of a Domain.
  bool isPresent(std::int32_t uid, const xnf::base::String& community);
  /// To every node logged in as that user (-1: to all). A user the Router
  /// does not know is broadcast to. Without a Router the framework's
  /// exception leaves.
  void sendText(const xnf::base::String& text, std::int32_t uid, const xnf::base::String& community);
  void broadcastText(const xnf::base::String& text);
  /// Takes the oldest queued text and answers its sender's user id, read
  /// from the sender's login "YV-<community>/<uid>". A text from another
  /// community is emptied. With nothing queued: 0 and an empty text.
  std::int32_t receive(xnf::base::String& text, const xnf::base::String& community);
  /// The tree's receive of a message stays as the Component has it.
  using xnf::framework::Component::receive;

  void dispatch() override;
  void onNewUser(const xnf::base::User& user) override;
  void onRemoveUser(const xnf::base::User& user) override;
  bool analyze(xnf::base::Pipe* pipe) override;

  /// Whether the texts on pipes of their own are queued (off in the
  /// network node).
  void setAcceptRawPipes(bool accept) { m_bAcceptRawPipes = accept; }

  /// Texts queued (for tests).
  std::int32_t getRecordCount();

 private:
  /// One sender's texts, oldest first, and their bytes.
  struct SenderQueue {
    std::deque<CComponentRecord*> records;
    std::size_t bytes = 0;
  };

  /// Queues the record unless its sender is no user, the listener refuses
  /// its text or its sender has its fill; true when it was queued, false
  /// when it was deleted.
  bool queue(std::unique_ptr<CComponentRecord> record);
  void traceDropped(const xnf::base::User& sender, const char* why);
  /// What a sender's queue weighs against the totals.
  static std::size_t weightOf(const SenderQueue& queued);
  /// Drops the oldest texts of the heaviest senders until one more of the
  /// size fits the totals; false when the newcomer would itself be the one
  /// dropped. Under m_lock.
  bool makeRoom(const xnf::base::User& newcomer, std::size_t size);
  /// Passes over the turns of senders with nothing queued, and the second
  /// turn of any. Under m_lock.
  void sweepTurns();
  /// Changes a sender's queue, keeping the weights in step. Under m_lock.
  void reweigh(const xnf::base::User& sender, std::size_t before, std::size_t after);

  CYVComponentListener* const m_pListener;
  /// The users the Router reported and has not reported gone, and how many
  /// of them carry each login (several nodes may log in as one user).
  std::set<xnf::base::User> m_known;
  std::map<std::string, std::int32_t> m_logins;
  xnf::base::Mutex m_knownLock;
  /// The senders with texts queued, the next to be taken first.
  std::map<xnf::base::User, SenderQueue> m_queues;
  /// Senders in turn; an entry whose sender has nothing queued any more
  /// (its texts dropped to make room) is passed over.
  std::deque<xnf::base::User> m_turns;
  /// The senders by weight, the heaviest last.
  std::set<std::pair<std::size_t, xnf::base::User>> m_byWeight;
  std::int32_t m_nRecords = 0;
  std::size_t m_nBytes = 0;
  xnf::base::TraceThrottle m_droppedTrace;
  xnf::base::TraceThrottle m_refusedTrace;
  xnf::base::Mutex m_lock;
  std::atomic<bool> m_bAcceptRawPipes;
};
