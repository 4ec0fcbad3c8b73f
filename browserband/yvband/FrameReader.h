/// @brief The native messaging framing: a 32-bit length in native byte order,
/// then that many bytes of UTF-8 JSON.
///
/// The reader takes the input in whatever pieces it arrives and hands out
/// whole messages; a message announced larger than the cap is reported at
/// once and its bytes are skipped as they come, never kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace yvband {

class FrameReader {
 public:
  struct Frame {
    bool oversize = false;    // announced larger than the cap; body empty
    std::uint32_t size = 0;   // the announced length
    std::string body;
  };

  explicit FrameReader(std::size_t maxMessage) : m_max(maxMessage) {}

  void Feed(std::string_view bytes);
  /// The next whole message (or oversize notice), false when none is ready.
  bool Next(Frame& out);
  /// Part of a message has arrived and not the rest (input ending now cuts it).
  bool Pending() const { return m_skip > 0 || m_buffer.size() > m_pos; }

 private:
  void Parse();

  std::size_t m_max;
  std::string m_buffer;
  std::size_t m_pos = 0;
  std::uint64_t m_skip = 0;
  std::deque<Frame> m_ready;
};

/// A message with its length in front.
std::string EncodeFrame(std::string_view body);

}  // namespace yvband
