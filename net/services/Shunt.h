/// @brief Two pipes of one relayed connection, joined: what arrives on one end leaves on the other.
#pragma once

#include <mutex>

#include "net/base/Mutex.h"
#include "net/base/PipeListener.h"

namespace xnf::base {
class Packet;
class Pipe;
}  // namespace xnf::base

namespace xnf::service {

class ShuntListener;

/// The Shunt observes both its pipes and owns them: its destructor closes
/// them and hands them to recycle. Every message of one end is passed to
/// the other as the received packet itself; while the second end is
/// missing, what the first end receives is discarded.
///
/// The ends lock guards the ends and serialises the passing on, so one
/// Shunt passes one message at a time, in arrival order. The listener is
/// called without the ends lock.
class Shunt : public xnf::base::PipeListener {
 public:
  explicit Shunt(ShuntListener* listener);
  Shunt(const Shunt&) = delete;
  Shunt& operator=(const Shunt&) = delete;
  /// Clears the listener, detaches, closes and recycles both pipes.
  virtual ~Shunt();

  /// Takes the pipe as that end, then passes on what was already queued on
  /// it, in arrival order.
  void setFirstPipe(xnf::base::Pipe* pipe);
  void setSecondPipe(xnf::base::Pipe* pipe);
  /// Takes the pipe as the second end, sends the packet to both ends, and
  /// only then passes on what was queued on the new end: the first end's
  /// broker reads the announcement before any message of the other user.
  /// True when both ends took the packet.
  bool join(xnf::base::Pipe* pipe, xnf::base::Packet* announce);
  /// The packet on each end. A failure on one end does not keep it from the
  /// other: both ends must hear that the relay is joined. True when both
  /// sends succeeded.
  bool sendToBoth(xnf::base::Packet* packet);

  /// Detaches both pipes and tells the listener shuntAborted. A Shunt
  /// reports its end once, whichever way and however often it ends.
  void abort(xnf::base::Pipe* pipe);
  void detachPipes();
  void closePipes();
  void disposePipes();

  /// EShunt when null.
  xnf::base::Pipe* getFirst();
  xnf::base::Pipe* getSecond();
  ShuntListener* getListener();
  bool hasFirst();
  bool hasSecond();
  bool isFirst(xnf::base::Pipe* pipe);
  bool isSecond(xnf::base::Pipe* pipe);
  /// The relay host lets the Shunt go: no report reaches it after this
  /// returns.
  void clearListener();

  void onCantConnect(xnf::base::Pipe* pipe) override;
  void onConnect(xnf::base::Pipe* pipe) override;
  /// Passes one message on.
  void onReceived(xnf::base::Pipe* pipe) override;
  /// Detaches both pipes and tells the listener shuntClosed.
  void onClose(xnf::base::Pipe* pipe) override;
  void onActivity(xnf::base::Pipe* pipe) override;

 private:
  bool attach(xnf::base::Pipe*& end, xnf::base::Pipe* pipe, xnf::base::Packet* announce);
  /// Calls the listener under the listener lock, so that clearListener
  /// waits for a report under way.
  void report(void (ShuntListener::*event)(Shunt*, xnf::base::Pipe*), xnf::base::Pipe* pipe);

  xnf::base::Pipe* m_first = nullptr;
  xnf::base::Pipe* m_second = nullptr;
  xnf::base::Mutex m_ends;
  ShuntListener* m_listener;
  bool m_ended = false;  // the end was reported
  std::mutex m_listenerLock;
};

}  // namespace xnf::service
