/// @brief CPeerPublicMessage: the public categories of a user (kind 51), the answer to a request of kind 50.
#include "peerseek/CPeerPublicMessage.h"

#include <algorithm>

#include "peerseek/CPeerBodyReader.h"
#include "peerseek/CPeerBodyWriter.h"

// Moves a list of name and identifier pairs in one fixed field order: read takes back exactly what
// write lays down, so a field changed in one must change in the other.
CPeerPublicMessage::CPeerPublicMessage(std::int32_t kind, std::int32_t mode) : CPeerMessage(kind, mode) {}

CPeerPublicMessage::CPeerPublicMessage(std::uint32_t serial, std::int32_t kind, std::int32_t mode)
    : CPeerMessage(serial, kind, mode) {}

unsigned CPeerPublicMessage::write(char* buffer) {
  if (buffer == nullptr) return 0;
  CPeerBodyWriter out(buffer);
  // With 3 names and 2 identifiers n is 2, and the third name is not sent.
  const std::size_t n =
      std::min({m_lstNames.size(), m_arIdents.size(), static_cast<std::size_t>(CPeerBodyWriter::kMaxN4)});
  out.writeU8(m_nRecipientUID);
  out.writeU8(m_nSenderUID);
  out.writeN4(static_cast<std::int32_t>(n));
  for (std::size_t i = 0; i < n && out.ok(); ++i) {
    out.writeText(m_lstNames[i]);
    out.writeI8(static_cast<std::int32_t>(m_arIdents[i]));
  }
  out.writeU8(m_hReplyWnd);
  return out.finish();
}

bool CPeerPublicMessage::read(CPeerBodyReader& in) {
  std::int32_t count = 0;
  if (!in.readU8(m_nRecipientUID) || !in.readU8(m_nSenderUID) || !in.readN4(count)) return false;
  // Pairs are appended one by one, so a count beyond the body fails at the first missing pair,
  // leaving the earlier ones in the lists.
  for (std::int32_t i = 0; i < count; ++i) {
    std::string name;
    std::int32_t ident = 0;
    if (!in.readText(name) || !in.readI8(ident)) return false;
    m_lstNames.push_back(std::move(name));
    m_arIdents.push_back(static_cast<std::uint32_t>(ident));
  }
  return in.readU8(m_hReplyWnd);
}
