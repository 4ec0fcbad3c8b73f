/// @brief The stream a pipe offers: its Writer and Reader and the three message operations.
#pragma once

#include "net/base/Stream.h"

namespace xnf::base {

class PipeObserver;

/// A message is written field by field through the Writer slots and ended
/// with send; receive makes the next incoming message the one the Reader
/// slots read.
class MessageStream : public Stream {
 public:
  /// Makes the next incoming message the current one, waiting for it.
  virtual void receive() = 0;
  /// Sends the message written so far; the next one starts empty.
  virtual void send() = 0;
  virtual void setListener(PipeObserver* listener) = 0;

 protected:
  MessageStream() = default;
  MessageStream(const MessageStream&) = default;
  MessageStream& operator=(const MessageStream&) = default;
};

}  // namespace xnf::base
