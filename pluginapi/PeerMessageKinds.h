/// @brief The kinds of the peer messages whose records the plug-in hands to
/// the program (or the program makes, for chat). The other kinds are the
/// plug-in's own.
#pragma once

constexpr int YVMSG_PUSH_CI = 22;     ///< CPeerPushMessage, posted with WM_YV_ITEMS_PUSHED
constexpr int YVMSG_ITEM_INFO = 42;   ///< CPeerItemMessage, with WM_YV_ITEM_DETAILS
constexpr int YVMSG_ITEM_INFO2 = 46;  ///< CPeerItemMessage, with WM_YV_ITEM_DETAILS_EX
constexpr int YVMSG_PUBLIC_CI2 = 53;  ///< CPeerPublicMessage2, with WM_YV_CATEGORY_DETAILS
constexpr int YVMSG_CHAT = 62;        ///< CPeerChatMessage, with WM_YV_CHAT_RECEIVED and fSendChat
constexpr int YVMSG_ONLINE = 63;      ///< CPeerOnlineMessage, with WM_YV_ONLINE_USER
