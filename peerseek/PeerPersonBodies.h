/// @brief The bodies of the person-to-person kinds: pushed items (22), chat (62) and online announcements (63).
#pragma once

#include "peerseek/CPeerBodyReader.h"
#include "peerseek/CPeerBodyWriter.h"
#include "peerseek/CPeerWire.h"
#include "pluginapi/CPeerChatMessage.h"
#include "pluginapi/CPeerOnlineMessage.h"
#include "pluginapi/CPeerPushMessage.h"

/// Pushed items, field by field: recipient U8 (means nothing), sender U8,
/// sender name WORD, number of items U8, then per item parent identifier
/// U8, type N4, identifier U8, name TEXT+ (an empty name rejects the body).
/// The count written is that of the four lists (the shortest, should they
/// differ); each item read checks the bytes left before it is read, so a
/// large count sizes nothing. A list that does not fit one message is cut
/// to the items that do, in the record too, and the body then ends with the
/// whole list's count U8 (m_nUncutCount), which readers of the older form
/// never reach.
void writePeerBody(CPeerPushMessage& record, CPeerBodyWriter& out);
bool readPeerBody(CPeerPushMessage& record, CPeerBodyReader& in);

/// Chat: recipient U8, recipient name WORD, sender U8, sender name WORD,
/// text WORD, conversation U8, number of participants U8, then per
/// participant name WORD and user id U8. Writing first turns every blank
/// of the record's text into "__", in the record; nothing turns them back
/// on receipt. A body that ends after the text (the older form) reads with
/// conversation 0 and no participants.
void writePeerBody(CPeerChatMessage& record, CPeerBodyWriter& out);
bool readPeerBody(CPeerChatMessage& record, CPeerBodyReader& in);

/// Online: sender U8, addressee U8 (0 in an announcement), name WORD, reply
/// window U8.
void writePeerBody(CPeerOnlineMessage& record, CPeerBodyWriter& out);
bool readPeerBody(CPeerOnlineMessage& record, CPeerBodyReader& in);

using CPeerChatWire = CPeerWire<CPeerChatMessage>;
using CPeerOnlineWire = CPeerWire<CPeerOnlineMessage>;
