/// @brief CPeerMessage: the base of every peer message record, with what its frame says.
#pragma once

#include <cstddef>
#include <cstdint>

#include "peerseek/PeerMessageKinds.h"

/// A record lives for one send or one receipt. The sender builds it, writes
/// its body into the core's buffer and frees it; the receiver makes one per
/// received text from the frame's serial, kind and mode, reads the body
/// into it (each kind has a plain read of its own, taking a
/// CPeerBodyReader) and frees it after its handler, unless the record goes
/// on to the program.
class CPeerMessage {
 public:
  /// Outgoing bodies are written into a buffer of this size.
  static constexpr std::size_t kBodyBufferSize = 262144;

  /// A record to send; its serial is not consulted.
  explicit CPeerMessage(std::int32_t kind, std::int32_t mode = YVMODE_DEFAULT);
  /// A record read from a received frame.
  CPeerMessage(std::uint32_t serial, std::int32_t kind, std::int32_t mode);
  CPeerMessage(const CPeerMessage&) = delete;
  CPeerMessage& operator=(const CPeerMessage&) = delete;
  virtual ~CPeerMessage();

  /// Writes the body at the start of the buffer (kBodyBufferSize bytes) and
  /// returns its length. 0 when the buffer is null, and when the record
  /// cannot be written (a number its field cannot hold, a body beyond the
  /// buffer): the core then sends nothing. Every body of a record that can
  /// be written holds at least one byte, but the pushed items' when the
  /// caller gave no list.
  virtual unsigned write(char* buffer) = 0;

  /// The header's mode byte: 1 for the records the entry points make, 3
  /// for the others.
  std::int32_t m_nMode;
  /// The header's serial of a received message; receivers never compare it.
  std::uint32_t m_nSerial = 0;
  std::int32_t m_nKind;
  /// The user the core sends the record to.
  std::uint32_t m_nRecipient = 0;
};
