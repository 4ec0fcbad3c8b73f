/// @brief CPeerFrame: what the checks of a received peer message found in its header, and where its body lies.
#pragma once

#include <cstdint>

/// The outcome of the checks, in the order they run; each but the first
/// drops the text silently.
enum class PeerCheck {
  kAccepted,
  kNoSender,     ///< the sender's user id is 0 (a login of three parts, for one)
  kTooShort,     ///< 18 bytes or fewer (also the empty text of another community)
  kBadHeader,    ///< the serial or the body length does not parse
  kShortBody,    ///< fewer than 18 + body length bytes, or a negative length
  kNoMode,       ///< mode byte 0
  kKindIgnored,  ///< a kind outside 20..63 (a kind byte of 0x80 or more is negative)
};

/// The header of a text that passed the checks; the body points into the
/// checked text and holds length bytes.
struct CPeerFrame {
  std::uint32_t serial = 0;
  std::int32_t kind = 0;
  std::int16_t mode = 0;
  std::int32_t length = 0;
  const char* body = nullptr;
};
