/// @brief Length-prefixed messages in and out.
#include "browserband/yvband/FrameReader.h"

#include <algorithm>
#include <cstring>

namespace yvband {

// Cuts a byte stream into length-prefixed messages. Feed appends input to one buffer, Parse moves
// each complete frame from there to a queue, and Next takes them out in arrival order. m_skip
// carries the rest of an oversize message over to later Feed calls.
void FrameReader::Feed(std::string_view bytes) {
  if (m_skip > 0) {
    const std::size_t dropped = static_cast<std::size_t>(std::min<std::uint64_t>(m_skip, bytes.size()));
    m_skip -= dropped;
    bytes.remove_prefix(dropped);
  }
  if (bytes.empty()) return;
  // Drop what has been handed out before growing the buffer.
  if (m_pos > 0 && m_pos * 2 >= m_buffer.size()) {
    // Erasing only when at least half the buffer is consumed keeps the cost of moving bytes in
    // proportion to the input.
    m_buffer.erase(0, m_pos);
    m_pos = 0;
  }
  m_buffer.append(bytes);
  Parse();
}

void FrameReader::Parse() {
  while (m_skip == 0 && m_buffer.size() - m_pos >= 4) {
    std::uint32_t size;
    std::memcpy(&size, m_buffer.data() + m_pos, 4);
    if (size > m_max) {
      m_pos += 4;
      Frame notice;
      notice.oversize = true;
      notice.size = size;
      m_ready.push_back(std::move(notice));
      // With 30 bytes of an oversize 100 buffered, here is 30 and m_skip becomes 70, which later
      // Feed calls drop.
      const std::size_t here = std::min<std::size_t>(size, m_buffer.size() - m_pos);
      m_pos += here;
      m_skip = size - here;
      continue;
    }
    if (m_buffer.size() - m_pos - 4 < size) return;
    Frame frame;
    frame.size = size;
    frame.body.assign(m_buffer, m_pos + 4, size);
    m_pos += 4 + size;
    m_ready.push_back(std::move(frame));
  }
  if (m_pos == m_buffer.size()) {
    m_buffer.clear();
    m_pos = 0;
  }
}

bool FrameReader::Next(Frame& out) {
  if (m_ready.empty()) return false;
  out = std::move(m_ready.front());
  m_ready.pop_front();
  return true;
}

std::string EncodeFrame(std::string_view body) {
  const std::uint32_t size = static_cast<std::uint32_t>(body.size());
  std::string out(4, '\0');
  std::memcpy(out.data(), &size, 4);
  out.append(body);
  return out;
}

}  // namespace yvband
