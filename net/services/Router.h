/// @brief The node's Router: owns the pipes to its neighbours and carries stamped messages hop by hop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "net/base/EventReceiver.h"
#include "net/base/NullLock.h"
#include "net/base/PipeListener.h"
#include "net/base/Stamp.h"
#include "net/base/String.h"
#include "net/base/TraceThrottle.h"
#include "net/base/User.h"
#include "net/base/UserList.h"
#include "net/services/Counted.h"
#include "net/services/DuplicateCache.h"
#include "net/services/JoinCheck.h"

namespace xnf::base {
class Packet;
class Pipe;
}  // namespace xnf::base

namespace xnf::framework {

class ActivityListener;
class MessageReader;
class MessageReceiver;
class MessageWriter;
class Route;
class UserListener;
class UserSource;

/// Every table lives on the process-wide "callback" thread: the pipes'
/// threads, the timer thread and the components reach it only by bound
/// calls, posted (they return at once) or waited (they return the result).
/// Notices to the listeners are always posted as events of their own,
/// never made from inside a table update.
///
/// A message carries a routing trailer after its payload, read from the
/// back with the packet's pops, so a forwarded packet keeps it unchanged:
///   broadcast        word 0, sender, stamp
///   one target       target, word 2, sender, stamp
///   several targets  each target, dword count, word 1, sender, stamp
///
/// A trailer's sender is believed only where it can be true. A pipe carries
/// the messages of its own user and of the users learnt behind it; a
/// sender not yet known is learnt behind the pipe that first brings word of
/// it. Once the node has joined a server, that server's pipe alone speaks
/// for the users behind it: the server holds each of its own neighbours to
/// this rule, whereas a peer could name anyone. A user the node knows only
/// from its own side (a pipe it dialled and named itself) has not spoken
/// yet: until it does, a neighbour that passes on its messages is relaying
/// for it (the user reaches this node through that neighbour while its own
/// pipe is being set up) and is learnt behind it, after its own pipe. A
/// message that names a sender its pipe may not carry, or the local user, is
/// dropped with a trace (at most one a second), before it counts as seen:
/// the true copy may still come the right way.
///
/// A second pipe to a user that has one (two nodes that dialled each other
/// at once, the one kept not yet agreed on) is read until its far end lets
/// it go, as if it were the registered pipe, and never sent on; it takes the
/// registered pipe's place if that one is lost first, so that the user stays
/// reachable and nothing the far end sent on either pipe is left unread.
///
/// What the node passes on from one pipe keeps its fair share of each other
/// pipe's queue, whatever the number of pipes passing on (PipeWriter::
/// pushFrom); the excess is dropped with a trace (at most one a second), so
/// that one neighbour's flood costs that neighbour's packets and no other
/// neighbour is given up or crowded out for it.
///
/// The central server's Router has a join check (setJoinCheck): there every
/// user joins directly, so a neighbour speaks for itself alone, and each
/// pipe handed over is asked about first, by what it presented (a join's
/// proof, judged on the join's own thread) or, handed over any other way,
/// as presenting nothing. A pipe whose login is registered and not proven,
/// or spelled as no user's, is refused; proven ones live side by side (one
/// user may run several nodes), each replacing only an older pipe of the
/// very same user; an unproven one (a login nobody registered) is refused
/// while its login has a proven pipe or one from another address, so it
/// never closes a proven one. All with a trace. The check hears when a
/// proven pipe is held and when it ends, so that a proof outlives its
/// pipes only for a while.
///
/// A node that joined a server is off it as soon as the server's own pipe
/// is lost, even while another neighbour still names the server: the
/// server's user is then reported gone, and the server connection joins
/// again.
class Router : public xnf::base::PipeListener {
 public:
  /// Trailer kinds.
  static constexpr std::uint16_t kBroadcast = 0;
  static constexpr std::uint16_t kSeveralTargets = 1;
  static constexpr std::uint16_t kOneTarget = 2;

  /// The local user comes from the source, read anew at each use. Needs
  /// the process-wide "callback" thread.
  explicit Router(UserSource* localUser);
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;
  /// Waits for the bound calls pending for the Router (up to 5000 ms),
  /// forgets the listeners and deletes the pipes it still owns.
  virtual ~Router();

  /// Posted: sends the packet along the route; the caller keeps its own
  /// references to both.
  void send(Route* route, xnf::base::Packet* packet);
  /// The same, taking over one reference the caller holds to each: what a
  /// writer does when it hands its message over and lets go of it.
  void sendTaking(Route* route, xnf::base::Packet* packet);
  /// A new writer whose route belongs to the owner.
  MessageWriter* newWriter(ActivityListener* owner);
  /// Deletes the reader.
  void releaseMessage(MessageReader* message);

  /// Posted: the Router takes the pipe to pipe->getUser() (set it first)
  /// and owns it from then on, or recycles it when it already has a pipe to
  /// that user. The users of the list are reached through it too.
  void addPipe(xnf::base::Pipe* pipe, const xnf::base::UserList& users);
  /// Posted: forgets the user, and drops the pipe to it if there is one.
  void removeUser(const xnf::base::User& user);
  /// Posted: the pipe becomes the one registered for pipe->getUser() in
  /// place of the pipe the Router holds to that user, which is dropped
  /// (recycled, its later close unheard). Nobody is told: the user stays
  /// reachable throughout, and the users learnt through the dropped pipe
  /// are reached through the new one. Without a pipe to the user, as
  /// addPipe with no further users. For two nodes that dialled each other
  /// at once and must agree on which of the two pipes stays.
  void swapPipe(xnf::base::Pipe* pipe, const JoinCheck::Claim& claim = JoinCheck::Claim());
  /// Posted: a second pipe to pipe->getUser() (see the class comment).
  /// Without a pipe to the user, as addPipe with no further users.
  void addSecondPipe(xnf::base::Pipe* pipe);
  /// Second pipes held at once, every user together: a node that keeps
  /// dialling must not make this one keep connections without end.
  static constexpr std::size_t kMaxSecondPipes = 32;

  // Waited.
  std::int32_t getUserCount();
  std::int32_t getPipeCount();
  /// The local user, or a user the Router can reach.
  bool isUserKnown(const xnf::base::User& user);
  bool isUserKnown(const xnf::base::String& login);
  /// The local user, or a user with a pipe of its own.
  bool hasPipeTo(const xnf::base::User& user);
  /// Appends the local user when the login is its own, then every known
  /// user with that login, in user order.
  void getUsersOfLogin(const xnf::base::String& login, xnf::base::UserList& users);

  /// Additions are posted, removals waited: a listener removed is never
  /// called again.
  void addUserListener(UserListener* listener);
  void removeUserListener(UserListener* listener);
  void addActivityListener(ActivityListener* listener);
  void removeActivityListener(ActivityListener* listener);
  void addReceiver(MessageReceiver* receiver);
  void removeReceiver(MessageReceiver* receiver);

  /// Set before the first pipe is handed over, and kept for the Router's
  /// life (see the class comment).
  void setJoinCheck(JoinCheck* check) { m_joinCheck = check; }
  JoinCheck* getJoinCheck() const { return m_joinCheck; }
  /// Waited: whether the pipe would be taken if it were handed over now
  /// with what it claims (always, without a join check); a refusal is
  /// traced. For a join, which is answered only when it is taken.
  bool admits(xnf::base::Pipe* pipe, const JoinCheck::Claim& claim = JoinCheck::Claim(),
              xnf::base::String* why = nullptr);

  /// The Router's lock, a lock that locks nothing: nobody needs one.
  xnf::base::Lockable& getLock() { return m_lock; }
  const xnf::base::Lockable& getLock() const { return m_lock; }

  // The pipes' events, on each pipe's own thread: each only posts.
  void onReceived(xnf::base::Pipe* pipe) override;
  void onClose(xnf::base::Pipe* pipe) override;
  void onCantConnect(xnf::base::Pipe* pipe) override;
  void onActivity(xnf::base::Pipe* pipe) override;
  void onConnect(xnf::base::Pipe* pipe) override;

 private:
  using PacketRef = Counted<xnf::base::Packet>;
  using RouteRef = Counted<Route>;
  using PipeList = std::vector<xnf::base::Pipe*>;

  /// A pipe on its way to the recycle thread: recycled when the holder
  /// goes, so a recycling call dropped unrun (the Router going) still
  /// gets rid of the pipe.
  class Recycled {
   public:
    explicit Recycled(xnf::base::Pipe* pipe) : m_pipe(pipe) {}
    Recycled(const Recycled&) = delete;
    Recycled(Recycled&& other) noexcept : m_pipe(other.m_pipe) { other.m_pipe = nullptr; }
    Recycled& operator=(const Recycled&) = delete;
    Recycled& operator=(Recycled&&) = delete;
    ~Recycled();

   private:
    xnf::base::Pipe* m_pipe;
  };

  // Bound calls, on the "callback" thread.
  void threadSend(RouteRef route, PacketRef packet);
  void threadReceived(xnf::base::Pipe* pipe);
  void threadPipeClosed(xnf::base::Pipe* pipe);
  void threadPipeActive(xnf::base::Pipe* pipe);
  void threadAddPipe(xnf::base::Pipe* pipe, xnf::base::UserList users);
  void threadRemoveUser(xnf::base::User user);
  void threadSwapPipe(xnf::base::Pipe* pipe, JoinCheck::Claim claim);
  void threadAddSecondPipe(xnf::base::Pipe* pipe);
  /// Reads the packet that arrived on the pipe as one of the road's, the
  /// registered pipe it stands for; false when none was queued.
  bool receiveOn(xnf::base::Pipe* arrival, xnf::base::Pipe* road);
  /// Keeps a pipe that ended on its way here as a second pipe until what
  /// it holds is read: the queued packets, then its end, as events.
  void readToItsEnd(xnf::base::Pipe* pipe, std::int32_t queued);
  /// A second pipe of the user, taken out of the set; null when none.
  xnf::base::Pipe* takeSecond(const xnf::base::User& user);
  /// What the join check makes of a pipe handed over: asIs without one;
  /// takesOver for a proven one, which replaces the pipe of its very user.
  enum class Admission { refused, asIs, takesOver };
  /// What the join check makes of the pipe now; why, when it is refused.
  Admission judge(xnf::base::Pipe* pipe, const JoinCheck::Claim& claim, const char*& why);
  /// Judges the pipe and acts: a refused one is traced and recycled, a
  /// proven one is recorded with its proof and the check told.
  Admission admit(xnf::base::Pipe* pipe, const JoinCheck::Claim& claim);
  /// The pipe holds no proof any more: the check is told.
  void forgetProof(xnf::base::Pipe* pipe);
  void threadAdmits(xnf::base::Pipe* pipe, JoinCheck::Claim claim, bool* taken, xnf::base::String* why);
  void traceRefusal(xnf::base::Pipe* pipe, const char* why);
  /// Takes a new pipe, to its user and the users given.
  void addNew(xnf::base::Pipe* pipe, const xnf::base::UserList& users);
  /// Puts a new pipe in the place of the one held to its user, or takes it
  /// as addNew does when there is none.
  void swapIn(xnf::base::Pipe* pipe);
  void threadDeliver(PacketRef packet, xnf::base::User sender, xnf::base::User neighbour);
  void fireNewUser(xnf::base::User user);
  void fireRemovedUser(xnf::base::User user);
  void fireUserActivity(xnf::base::User user);
  void threadTargetMissing(RouteRef route, xnf::base::User target);
  void threadRecycle(Recycled pipe);
  void threadGetUserCount(std::int32_t* count);
  void threadGetPipeCount(std::int32_t* count);
  void threadIsUserKnown(xnf::base::User user, bool* known);
  void threadIsLoginKnown(xnf::base::String login, bool* known);
  void threadHasPipeTo(xnf::base::User user, bool* has);
  void threadGetUsersOfLogin(xnf::base::String login, xnf::base::UserList* users);
  void threadAddUserListener(UserListener* listener);
  void threadRemoveUserListener(UserListener* listener);
  void threadAddActivityListener(ActivityListener* listener);
  void threadRemoveActivityListener(ActivityListener* listener);
  void threadAddReceiver(MessageReceiver* receiver);
  void threadRemoveReceiver(MessageReceiver* receiver);

  /// Appends the sender and the current stamp, records the message as
  /// seen and moves the stamp on: a copy coming back is then dropped.
  void stampOutgoing(xnf::base::Packet& packet, const xnf::base::User& local);
  /// Queues the packet on the pipe: the node's own (no source) as the pipe
  /// sends it, one that came from the source pipe within that source's
  /// share. False when the pipe failed.
  bool queueOn(xnf::base::Pipe* pipe, xnf::base::Packet& packet, xnf::base::Pipe* source);
  /// Sends on one pipe; false when the pipe failed (it is then lost).
  bool sendOn(xnf::base::Pipe* pipe, xnf::base::Packet& packet, xnf::base::Pipe* source = nullptr);
  /// Sends on every pipe but the one given (null for none).
  void sendToAll(xnf::base::Packet& packet, xnf::base::Pipe* except, xnf::base::Pipe* source = nullptr);
  void sendOnEach(xnf::base::Packet& packet, const PipeList& pipes, xnf::base::Pipe* source = nullptr);
  /// Traces a packet from the source dropped for the pipe's queue.
  void noteDropped(xnf::base::Pipe* pipe, xnf::base::Pipe* source);
  /// The pipe may carry a message of the sender (see the class comment).
  bool mayCarry(xnf::base::Pipe* pipe, const xnf::base::User& neighbour, const xnf::base::User& sender,
                const xnf::base::User& local) const;
  /// The pipe is the one to the server the node has joined.
  bool isServerPipe(xnf::base::Pipe* pipe) const;
  /// Traces a message dropped for the sender its pipe may not carry.
  void noteRefusedSender(const xnf::base::User& sender, const xnf::base::User& neighbour);
  /// Delivers locally with the reference given: at once, or posted behind
  /// the notices this message caused.
  void deliver(PacketRef packet, const xnf::base::User& sender, const xnf::base::User& neighbour,
               bool afterNotices);
  /// Forwards a received packet to the targets that are not this node.
  void forwardToTargets(xnf::base::Packet& packet, const xnf::base::UserList& targets, xnf::base::Pipe* arrival);
  /// The pipes map holds the pipe (searched by pipe).
  bool owns(xnf::base::Pipe* pipe) const;
  /// The pipe is the one registered for its own user.
  bool isRegistered(xnf::base::Pipe* pipe) const;
  /// Puts the pipe at the front of the user's list; a user new to the
  /// map is announced.
  void putFirst(const xnf::base::User& user, xnf::base::Pipe* pipe);
  /// The first pipe to the user, or null when the Router knows none.
  xnf::base::Pipe* firstPipeTo(const xnf::base::User& user) const;
  /// Posts the user's activity notice unless one is still queued: that one
  /// runs after this traffic too, so under load one notice per user waits
  /// rather than one per packet.
  void noteActivity(const xnf::base::User& user);
  /// Tells the listeners now of the activity that a queued notice owes
  /// them, unless they were told already in this round; the notice then
  /// only ends the round.
  void tellActivityNow(const xnf::base::User& user);
  void tellActivity(const xnf::base::User& user);
  /// The pipe is gone: every user reachable only through it goes too.
  void lost(xnf::base::Pipe* pipe);
  void removePipeToUsersConnected(xnf::base::Pipe* pipe);

  xnf::base::EventReceiver<Router> m_receiver;
  std::vector<ActivityListener*> m_activityListeners;
  std::vector<UserListener*> m_userListeners;
  std::map<xnf::base::User, PipeList> m_users;
  std::map<xnf::base::User, xnf::base::Pipe*> m_pipes;
  std::vector<MessageReceiver*> m_receivers;
  /// The users with an activity notice queued, and whether the listeners
  /// have been told already in the meantime.
  std::map<xnf::base::User, bool> m_activityQueued;
  xnf::base::NullLock m_lock;
  JoinCheck* m_joinCheck = nullptr;
  /// The pipes whose login the join check found proven, with the user and
  /// the proof they presented.
  struct Proven {
    xnf::base::User user;
    xnf::base::String token;
  };
  std::map<xnf::base::Pipe*, Proven> m_proven;
  /// Second pipes (see the class comment), each to its own user.
  std::set<xnf::base::Pipe*> m_seconds;
  /// Users whose messages have come in: a user known only from the node's
  /// own side has not spoken yet (see the class comment).
  std::set<xnf::base::User> m_spoken;
  DuplicateCache m_cache;
  xnf::base::TraceThrottle m_refusedTrace;
  xnf::base::TraceThrottle m_droppedTrace;
  xnf::base::Stamp m_stamp;
  UserSource* const m_localUser;
};

}  // namespace xnf::framework
