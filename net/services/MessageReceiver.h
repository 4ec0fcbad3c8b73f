/// @brief Where the Router delivers the messages meant for its own node.
#pragma once

namespace xnf::framework {

class MessageReader;

/// Receivers are offered a message in registration order, each with the
/// reader rewound, until one takes it.
class MessageReceiver {
 public:
  /// True when the receiver took the message. The reader stays the
  /// Router's: a receiver keeps a copy if it needs one.
  virtual bool receive(MessageReader* message) = 0;

 protected:
  MessageReceiver() = default;
  MessageReceiver(const MessageReceiver&) = default;
  MessageReceiver& operator=(const MessageReceiver&) = default;
  ~MessageReceiver() = default;
};

}  // namespace xnf::framework
