/// @brief A pipe observer that forwards each event to a handler of its own.
#pragma once

#include "net/base/PipeObserver.h"

namespace xnf::base {

/// received goes to onReceived, closed to onClose, connected to onConnect,
/// cantConnect to onCantConnect and active to onActivity. The base of the
/// router, the acceptor's analyzer set, the relay's shunt and the
/// components; subclasses add their own operations after these.
class PipeListener : public PipeObserver {
 public:
  void received(Pipe* pipe) override;
  void closed(Pipe* pipe) override;
  void connected(Pipe* pipe) override;
  void cantConnect(Pipe* pipe) override;
  void active(Pipe* pipe) override;

  virtual void onCantConnect(Pipe* pipe) = 0;
  virtual void onConnect(Pipe* pipe) = 0;
  virtual void onClose(Pipe* pipe) = 0;
  virtual void onReceived(Pipe* pipe) = 0;
  virtual void onActivity(Pipe* pipe) = 0;

 protected:
  PipeListener() = default;
  PipeListener(const PipeListener&) = default;
  PipeListener& operator=(const PipeListener&) = default;
  ~PipeListener() = default;
};

}  // namespace xnf::base
