/// @brief The bodies of the person-to-person kinds: pushed items (22), chat (62) and online announcements (63).
#include "peerseek/PeerPersonBodies.h"

#include <algorithm>
#include <cstddef>

namespace {

/// Every blank of the text as the two characters "__".
void replaceBlanks(std::string& text) {
  if (text.find(' ') == std::string::npos) return;
  std::string replaced;
  replaced.reserve(text.size() + 8);
  for (const char c : text) {
    if (c == ' ') {
      replaced += "__";
    } else {
      replaced += c;
    }
  }
  text.swap(replaced);
}

}  // namespace

// ---------------------------------------------------------------- pushed items (22)

void writePeerBody(CPeerPushMessage& record, CPeerBodyWriter& out) {
  using Writer = CPeerBodyWriter;
  std::size_t n = std::min({record.m_lstParents.size(), record.m_lstTypes.size(), record.m_lstIdents.size(),
                            record.m_lstNames.size()});
  // What one message cannot hold is cut off, and the body then ends with
  // the whole list's count, after every field a reader of the older form
  // looks at.
  const std::size_t head = 2 * Writer::kU8Size + Writer::textSize(record.m_strSenderName) + Writer::kU8Size;
  const std::size_t fit = out.entriesThatFit(n, Writer::kMaxU8, head, Writer::kU8Size, [&record](std::size_t i) {
    return 2 * Writer::kU8Size + Writer::kN4Size + Writer::textSize(record.m_lstNames[i]);
  });
  if (fit < n) {
    Writer::cutLists(fit, n, record.m_nUncutCount, record.m_lstParents, record.m_lstTypes, record.m_lstIdents,
                     record.m_lstNames);
    n = fit;
  }
  out.writeU8(record.m_nRecipientUID);
  out.writeU8(record.m_nSenderUID);
  out.writeWord(record.m_strSenderName);
  out.writeU8(static_cast<std::uint32_t>(n));
  for (std::size_t i = 0; i < n && out.ok(); ++i) {
    out.writeU8(record.m_lstParents[i]);
    out.writeN4(record.m_lstTypes[i]);
    out.writeU8(record.m_lstIdents[i]);
    out.writeText(record.m_lstNames[i]);
  }
  if (record.m_nUncutCount != 0) out.writeU8(record.m_nUncutCount);
}

bool readPeerBody(CPeerPushMessage& record, CPeerBodyReader& in) {
  std::uint32_t count = 0;
  if (!in.readU8(record.m_nRecipientUID) || !in.readU8(record.m_nSenderUID) || !in.readWord(record.m_strSenderName) ||
      !in.readU8(count)) {
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t parent = 0;
    std::int32_t type = 0;
    std::uint32_t ident = 0;
    std::string name;
    if (!in.readU8(parent) || !in.readN4(type) || !in.readU8(ident) || !in.readTextPlus(name)) return false;
    record.m_lstParents.push_back(parent);
    record.m_lstTypes.push_back(type);
    record.m_lstIdents.push_back(ident);
    record.m_lstNames.push_back(std::move(name));
  }
  // The longest entry: its parent, type and identifier, and the longest
  // name a reader takes.
  constexpr std::size_t kLargestEntry =
      2 * CPeerBodyWriter::kU8Size + CPeerBodyWriter::kN4Size + CPeerBodyReader::kTextMax + 1;
  return in.readUncutCount(record.m_lstNames.size(), record.m_nUncutCount, CPeerBodyWriter::kMaxU8, kLargestEntry);
}

// ---------------------------------------------------------------- chat (62)

void writePeerBody(CPeerChatMessage& record, CPeerBodyWriter& out) {
  replaceBlanks(record.m_strText);
  const std::size_t n = std::min(record.m_lstParticipantUIDs.size(), record.m_lstParticipantNames.size());
  out.writeU8(record.m_nRecipientUID);
  out.writeWord(record.m_strRecipientName);
  out.writeU8(record.m_nSenderUID);
  out.writeWord(record.m_strSenderName);
  out.writeWord(record.m_strText);
  if (record.m_nConversation < 0) out.fail();
  out.writeU8(static_cast<std::uint32_t>(std::max(record.m_nConversation, 0)));
  if (n > CPeerBodyWriter::kMaxU8) out.fail();
  out.writeU8(static_cast<std::uint32_t>(std::min<std::size_t>(n, CPeerBodyWriter::kMaxU8)));
  for (std::size_t i = 0; i < n && out.ok(); ++i) {
    out.writeWord(record.m_lstParticipantNames[i]);
    out.writeU8(record.m_lstParticipantUIDs[i]);
  }
}

bool readPeerBody(CPeerChatMessage& record, CPeerBodyReader& in) {
  if (!in.readU8(record.m_nRecipientUID) || !in.readWord(record.m_strRecipientName) ||
      !in.readU8(record.m_nSenderUID) || !in.readWord(record.m_strSenderName) || !in.readWord(record.m_strText)) {
    return false;
  }
  // The older form ends after the text: every open chat, no participant
  // list. Anything else there must read, or a name with a blank that
  // shifted the fields would pass with the wrong text.
  if (in.atEnd()) return true;
  std::uint32_t conversation = 0;
  if (!in.readU8(conversation)) return false;
  record.m_nConversation = static_cast<std::int32_t>(conversation);
  std::uint32_t count = 0;
  if (!in.readU8(count)) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string name;
    std::uint32_t uid = 0;
    if (!in.readWord(name) || !in.readU8(uid)) return false;
    record.m_lstParticipantNames.push_back(std::move(name));
    record.m_lstParticipantUIDs.push_back(uid);
  }
  return true;
}

// ---------------------------------------------------------------- online (63)

void writePeerBody(CPeerOnlineMessage& record, CPeerBodyWriter& out) {
  out.writeU8(record.m_nSenderUID);
  out.writeU8(record.m_nAddresseeUID);
  out.writeWord(record.m_strName);
  out.writeU8(record.m_hReplyWnd);
}

bool readPeerBody(CPeerOnlineMessage& record, CPeerBodyReader& in) {
  return in.readU8(record.m_nSenderUID) && in.readU8(record.m_nAddresseeUID) && in.readWord(record.m_strName) &&
         in.readU8(record.m_hReplyWnd);
}
