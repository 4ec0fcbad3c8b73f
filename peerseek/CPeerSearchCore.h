/// @brief CPeerSearchCore: the plug-in core; so far the frame of the peer messages, built and checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "net/base/String.h"
#include "peerseek/CPeerFrame.h"
#include "peerseek/CPeerMessage.h"

/// A peer message is one byte text: serial "%8.8u" (8 bytes, the
/// process-wide message counter), kind (1 byte), mode (1 byte), body length
/// "%8.8d" (8 bytes), the body, and the trailer "YV", which receivers
/// neither require nor examine.
class CPeerSearchCore {
 public:
  static constexpr std::size_t kHeaderSize = 18;
  static constexpr std::size_t kTrailerSize = 2;
  /// The serial is written with eight digits: the counter is taken modulo
  /// this.
  static constexpr std::uint32_t kSerialModulo = 100000000;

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
  /// body that does not read completely.
  static std::unique_ptr<CPeerMessage> readRecord(const CPeerFrame& frame);
  /// The checks, then the record: what a received text gives, or null.
  static std::unique_ptr<CPeerMessage> readReceived(std::int32_t sender, const xnf::base::String& text);
};
