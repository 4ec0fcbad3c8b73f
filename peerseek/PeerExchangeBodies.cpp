/// @brief The bodies of the answers the program reads: item details (42, 46) and the sons of a category (53).
#include "peerseek/PeerExchangeBodies.h"

#include <algorithm>

#include "core/CYVItem.h"
#include "peerseek/PeerWords.h"

// ---------------------------------------------------------------- item details (42, 46)

void writeItemBody(CPeerItemMessage& record, CPeerBodyWriter& out, bool second) {
  // Turns two kinds of peer message record into bodies of number and text fields, and back. Each
  // writer has a reader that takes the same fields in the same order; nothing in a body names its
  // fields, so a change to one side has to be made on the other. Item bodies vary with the item's
  // type, while the body of sons holds a counted list that is cut when it would not fit. A reader
  // returns false at the first field that fails and leaves the record partly filled.
  out.writeN4(record.m_nType);
  out.writeU8(record.m_nOwnerCIID);
  out.writeRef(record.m_nItemRef);
  out.writeU8(record.m_nSenderUID);
  out.writeText(record.m_strName);
  // The reader chooses its branch by the type written first, so the fields of each case must match
  // those in readItemBody.
  switch (record.m_nType) {
    case YVITEM_DOCUMENT:
      out.writeText(record.m_strURL);
      out.writeText(record.m_strFrom);
      out.writeN4(record.m_nDocType);
      out.writeI8(record.m_nLength);
      break;
    case YVITEM_CATEGORY:
    case YVITEM_CONTACT:
      out.writeText(record.m_strEmail);
      out.writeText(record.m_strPseudo);
      out.writeText(record.m_strComment);
      out.writeU8(record.m_nOwnerUID);
      out.writeText(record.m_strSpare);
      // Nothing in the body tells whether these texts are present: writer and reader must be given
      // the same value of second, or the word list would be read from the wrong place.
      if (second) {
        for (const std::string& text : record.m_strInfo) out.writeText(text);
      }
      break;
    case YVITEM_QUERY:
      out.writeText(record.m_strComment);
      break;
    default:
      break;
  }
  writeWordList(out, record.m_lstWords, record.m_arWeights);
  out.writeU8(record.m_hReplyWnd);
}

bool readItemBody(CPeerItemMessage& record, CPeerBodyReader& in, bool second) {
  if (!in.readN4(record.m_nType) || !in.readU8(record.m_nOwnerCIID) || !in.readRef(record.m_nItemRef) ||
      !in.readU8(record.m_nSenderUID) || !in.readText(record.m_strName)) {
    return false;
  }
  switch (record.m_nType) {
    case YVITEM_DOCUMENT:
      if (!in.readText(record.m_strURL) || !in.readText(record.m_strFrom) || !in.readN4(record.m_nDocType) ||
          !in.readI8(record.m_nLength)) {
        return false;
      }
      break;
    case YVITEM_CATEGORY:
    case YVITEM_CONTACT:
      if (!in.readText(record.m_strEmail) || !in.readText(record.m_strPseudo) || !in.readText(record.m_strComment) ||
          !in.readU8(record.m_nOwnerUID) || !in.readText(record.m_strSpare)) {
        return false;
      }
      if (second) {
        for (std::string& text : record.m_strInfo) {
          if (!in.readText(text)) return false;
        }
      }
      break;
    case YVITEM_QUERY:
      if (!in.readText(record.m_strComment)) return false;
      break;
    // Any other type is not refused: the word list follows the name directly, just as
    // writeItemBody leaves it.
    default:
      break;
  }
  return readWordList(in, record.m_lstWords, record.m_arWeights) && in.readU8(record.m_hReplyWnd);
}

// ---------------------------------------------------------------- sons (53)

void writePeerBody(CPeerPublicMessage2& record, CPeerBodyWriter& out) {
  using Writer = CPeerBodyWriter;
  // The four lists are read with one index, so the shortest decides: lengths 5, 5, 4 and 5 give 4
  // entries.
  std::size_t n = std::min({record.m_arSonIDs.size(), record.m_arSonTypes.size(), record.m_arSonHasSons.size(),
                            record.m_lstSonNames.size()});
  // Six numbers stand before the count and m_hReplyWnd after the entries. This sum and the size of
  // an entry below must follow what is written further down, or the cut would be made in the wrong
  // place.
  const std::size_t fields = 6 * Writer::kU8Size + Writer::kN4Size + Writer::kU8Size;
  const std::size_t fit = out.entriesThatFit(n, static_cast<std::size_t>(Writer::kMaxN4), fields, Writer::kU8Size,
                                             [&record](std::size_t i) {
                                               return Writer::textSize(record.m_lstSonNames[i]) + 2 * Writer::kU8Size +
                                                      Writer::kD1Size;
                                             });
  if (fit < n) {
    Writer::cutLists(fit, n, record.m_nUncutCount, record.m_arSonIDs, record.m_arSonTypes, record.m_arSonHasSons,
                     record.m_lstSonNames);
    // The summary fields must describe the list as cut: types 3, 5, 7 cut to two entries give a
    // last type of 5. With no entry kept, back() would have no element to read, hence the 0.
    record.m_nSons = static_cast<std::int32_t>(fit);
    record.m_nLastType = fit == 0 ? 0 : record.m_arSonTypes.back();
    n = fit;
  }
  out.writeU8(record.m_nRecipientUID);
  out.writeU8(record.m_nSenderUID);
  out.writeU8(record.m_nCategoryID);
  out.writeU8(record.m_nLastType);
  out.writeU8(record.m_nPassingUID);
  out.writeU8(record.m_nPassingItemID);
  out.writeN4(static_cast<std::int32_t>(n));
  // Stops at the first value the writer refuses, since the count already written can no longer be
  // met.
  for (std::size_t i = 0; i < n && out.ok(); ++i) {
    out.writeText(record.m_lstSonNames[i]);
    // Beyond 2^31 the value turns negative, which an I8 refuses as it
    // refuses anything above 99,999,999: the body is then unwritable.
    out.writeI8(static_cast<std::int32_t>(record.m_arSonIDs[i]));
    out.writeI8(static_cast<std::int32_t>(record.m_arSonTypes[i]));
    out.writeD1(record.m_arSonHasSons[i]);
  }
  out.writeU8(record.m_hReplyWnd);
  // When it is 0 nothing is written, and the body ends at m_hReplyWnd.
  if (record.m_nUncutCount != 0) out.writeU8(record.m_nUncutCount);
}

bool readPeerBody(CPeerPublicMessage2& record, CPeerBodyReader& in) {
  std::int32_t count = 0;
  if (!in.readU8(record.m_nRecipientUID) || !in.readU8(record.m_nSenderUID) || !in.readU8(record.m_nCategoryID) ||
      !in.readU8(record.m_nLastType) || !in.readU8(record.m_nPassingUID) || !in.readU8(record.m_nPassingItemID) ||
      !in.readN4(count)) {
    return false;
  }
  // The lists grow only as entries are read, so memory is not reserved on the word of the count.
  // Entries are appended: the record must come with empty lists, or m_nSons would not match their
  // length.
  for (std::int32_t i = 0; i < count; ++i) {
    std::string name;
    std::int32_t ident = 0;
    std::int32_t type = 0;
    std::int32_t hasSons = 0;
    if (!in.readText(name) || !in.readI8(ident) || !in.readI8(type) || !in.readD1(hasSons)) return false;
    record.m_lstSonNames.push_back(std::move(name));
    record.m_arSonIDs.push_back(static_cast<std::uint32_t>(ident));
    record.m_arSonTypes.push_back(static_cast<std::uint32_t>(type));
    record.m_arSonHasSons.push_back(hasSons);
  }
  record.m_nSons = count;
  // The longest entry: the longest name a reader takes, its identifier,
  // type and whether it has sons.
  constexpr std::size_t kLargestEntry =
      CPeerBodyReader::kTextMax + 1 + 2 * CPeerBodyWriter::kU8Size + CPeerBodyWriter::kD1Size;
  // The uncut count comes last, as in writePeerBody, and is not looked for when m_hReplyWnd fails
  // to read.
  return in.readU8(record.m_hReplyWnd) &&
         in.readUncutCount(record.m_lstSonNames.size(), record.m_nUncutCount,
                           static_cast<std::size_t>(CPeerBodyWriter::kMaxN4), kLargestEntry);
}
