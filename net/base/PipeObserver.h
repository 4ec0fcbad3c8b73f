/// @brief What the owner of a pipe hears from it, and the observer that hears nothing.
#pragma once

namespace xnf::base {

class Pipe;

/// Called on the pipe's own "Socket client" thread, one event at a time, in
/// arrival order, with no lock of the pipe held. Once a change of listener
/// made on another thread has returned, the listener it replaced is in no
/// call of that pipe (Pipe::setListener says where it does not wait).
/// Objects are never deleted through this interface, hence no virtual
/// destructor.
class PipeObserver {
 public:
  /// A data packet was queued on the pipe.
  virtual void received(Pipe* pipe) = 0;
  /// The connection ended.
  virtual void closed(Pipe* pipe) = 0;
  /// The connection is established.
  virtual void connected(Pipe* pipe) = 0;
  /// The connection could not be established; no closed follows.
  virtual void cantConnect(Pipe* pipe) = 0;
  /// A ping or a pong passed, and no data.
  virtual void active(Pipe* pipe) = 0;

 protected:
  PipeObserver() = default;
  PipeObserver(const PipeObserver&) = default;
  PipeObserver& operator=(const PipeObserver&) = default;
  ~PipeObserver() = default;
};

/// The listener of every pipe that nobody listens to: its five operations
/// do nothing. One process-wide instance, constant-initialised.
class NullPipeObserver final : public PipeObserver {
 public:
  constexpr NullPipeObserver() = default;
  void received(Pipe*) override {}
  void closed(Pipe*) override {}
  void connected(Pipe*) override {}
  void cantConnect(Pipe*) override {}
  void active(Pipe*) override {}
};

extern NullPipeObserver nullPipeObserver;

}  // namespace xnf::base
