/// @brief The bodies of the answers the program reads: item details (42, 46) and the sons of a category (53).
#pragma once

#include "peerseek/CPeerBodyReader.h"
#include "peerseek/CPeerBodyWriter.h"
#include "peerseek/CPeerWire.h"
#include "pluginapi/CPeerItemMessage.h"
#include "pluginapi/CPeerPublicMessage2.h"

/// Item details: type N4, element U8 (CPeerItemMessage::m_nOwnerCIID),
/// item reference REF, sender U8, name TEXT, then by type: 1 address,
/// origin TEXT, document type N4, length I8; 2 or 8 e-mail, pseudonym,
/// summary (m_strComment) TEXT, user id U8 (m_nOwnerUID), one TEXT
/// (m_strSpare), and in the second form (46) the nine profile texts; 4 one
/// TEXT (m_strComment); any other type nothing. Then the word count N4 (at
/// most 100), per word TEXT+ and REAL, and the reply window U8.
void writeItemBody(CPeerItemMessage& record, CPeerBodyWriter& out, bool second);
bool readItemBody(CPeerItemMessage& record, CPeerBodyReader& in, bool second);
/// The first form, as a CPeerWire of the record has it; CPeerItemWire
/// takes the form of its kind.
inline void writePeerBody(CPeerItemMessage& record, CPeerBodyWriter& out) {
  writeItemBody(record, out, false);
}
inline bool readPeerBody(CPeerItemMessage& record, CPeerBodyReader& in) {
  return readItemBody(record, in, false);
}

/// Sons: recipient U8, sender U8, category U8, last type U8, passing user
/// U8, passing item U8, son count N4, per son name TEXT, identifier I8,
/// type I8, has sons D1; the reply window U8. The count written is that of
/// the four lists (the shortest, should they differ). A list longer than
/// an N4 counts, or than one message holds, is cut to the sons that fit, in
/// the record too (the last type then that of the last son left), and the
/// body then ends with the whole list's count U8 (m_nUncutCount), after the
/// reply window, where readers of the older form never look.
void writePeerBody(CPeerPublicMessage2& record, CPeerBodyWriter& out);
bool readPeerBody(CPeerPublicMessage2& record, CPeerBodyReader& in);

using CPeerPublicWire2 = CPeerWire<CPeerPublicMessage2>;
