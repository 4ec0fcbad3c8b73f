/// @brief The interface through which whoever asked the broker for a pipe hears the outcome.
#pragma once

namespace xnf::base {
class Pipe;
}

namespace xnf::service {

class PipeFactory;

/// Both are called on the broker's event thread.
class PipeRequestListener {
 public:
  /// The pipe is open and the broker no longer observes it: it belongs to
  /// the listener from now on.
  virtual void onPipeReady(PipeFactory* broker, xnf::base::Pipe* pipe) = 0;
  /// The attempt failed and is forgotten.
  virtual void onPipeFailed(PipeFactory* broker) = 0;

 protected:
  PipeRequestListener() = default;
  PipeRequestListener(const PipeRequestListener&) = default;
  PipeRequestListener& operator=(const PipeRequestListener&) = default;
  ~PipeRequestListener() = default;
};

}  // namespace xnf::service
