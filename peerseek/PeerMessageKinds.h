/// @brief The kinds of the peer messages and the modes they travel with.
#pragma once

#include "pluginapi/PeerMessageKinds.h"  // the kinds whose records the program shares

/// A greeting to every user when the connection comes up: header only.
constexpr int YVMSG_HELLO = 0;
constexpr int YVMSG_QUERY = 20;         ///< CPeerQueryMessage
constexpr int YVMSG_QUERY_ANSWER = 21;  ///< CPeerQueryAnswerMessage
// YVMSG_PUSH_CI 22: CPeerPushMessage
constexpr int YVMSG_QUERY2 = 23;        ///< CPeerQueryMessage; contacts answered with kind 44
constexpr int YVMSG_TAKE_CONTACT = 40;  ///< CPeerTakeContactMessage
constexpr int YVMSG_CONTACT_INFO = 41;  ///< CPeerContactMessage
// YVMSG_ITEM_INFO 42: CPeerItemMessage
constexpr int YVMSG_GET_ITEM = 43;       ///< CPeerGetItemMessage
constexpr int YVMSG_CONTACT_INFO2 = 44;  ///< CPeerContactMessage2
constexpr int YVMSG_TAKE_CONTACT2 = 45;  ///< CPeerTakeContactMessage
// YVMSG_ITEM_INFO2 46: CPeerItemMessage
constexpr int YVMSG_GET_ITEM2 = 47;       ///< CPeerGetItemMessage
constexpr int YVMSG_GET_PUBLIC_CI = 50;   ///< CPeerGetPublicMessage
constexpr int YVMSG_PUBLIC_CI = 51;       ///< CPeerPublicMessage
constexpr int YVMSG_GET_PUBLIC_CI2 = 52;  ///< CPeerGetPublicMessage2
// YVMSG_PUBLIC_CI2 53: CPeerPublicMessage2
// YVMSG_CHAT 62: CPeerChatMessage
// YVMSG_ONLINE 63: CPeerOnlineMessage

/// The kinds a receiver looks at; the others of the range (24 to 39, 48,
/// 49, 54 to 61) pass the checks and are ignored, and those outside it are
/// dropped.
constexpr int YVMSG_FIRST_RECEIVED = 20;
constexpr int YVMSG_LAST_RECEIVED = 63;

/// Records made by the entry points travel with mode 1; every other record
/// (queries and their forwarded copies, the answers built from the local
/// base) with mode 3. A receiver drops mode 0 and forwards a query unless
/// its mode is 1.
constexpr int YVMODE_REQUEST = 1;
constexpr int YVMODE_DEFAULT = 3;
