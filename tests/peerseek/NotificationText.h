/// @brief The peer core's notifications as one line of text each: their name, and the fields of the text or record they carry.
#pragma once

#include <cstdio>
#include <string>

#include "peerseek/CPeerPublicMessage.h"
#include "platform/Messages.h"
#include "pluginapi/CPeerChatMessage.h"
#include "pluginapi/CPeerItemMessage.h"
#include "pluginapi/CPeerOnlineMessage.h"
#include "pluginapi/CPeerPublicMessage2.h"
#include "pluginapi/CPeerPushMessage.h"

namespace peertest {

// Turns a notification, given as message number and wParam, into text that can be compared: one
// function yields a fixed name, the other the fields of the string or record that wParam points
// to. The message number alone decides which type wParam is cast to, so sender and switch must
// agree on it. Lists become comma-separated entries in square brackets, with the parts of an entry
// joined by colons. Messages without a case fall back to "OTHER" as name and to an empty string as
// text.
inline const char* notificationName(UINT msg) {
  switch (msg) {
    case WM_YV_PUBLIC_CATEGORIES: return "PUBLIC_CATEGORIES";
    case WM_YV_LOG_TEXT: return "LOG_TEXT";
    case WM_YV_CHAT_RECEIVED: return "CHAT_RECEIVED";
    case WM_YV_P2P_CONNECTED: return "P2P_CONNECTED";
    case WM_YV_P2P_DISCONNECTED: return "P2P_DISCONNECTED";
    case WM_YV_ONLINE_USER: return "ONLINE_USER";
    case WM_YV_DOCUMENT_INSERTED: return "DOCUMENT_INSERTED";
    case WM_YV_ITEMS_PUSHED: return "ITEMS_PUSHED";
    case WM_YV_CONTACT_ONLINE: return "CONTACT_ONLINE";
    case WM_YV_CONTACT_OFFLINE: return "CONTACT_OFFLINE";
    case WM_YV_CATEGORY_DETAILS: return "CATEGORY_DETAILS";
    case WM_YV_ITEM_DETAILS: return "ITEM_DETAILS";
    case WM_YV_ITEM_DETAILS_EX: return "ITEM_DETAILS_EX";
    default: return "OTHER";
  }
}

/// "name:weight" for each word, joined by ",".
inline std::string wordsText(const std::vector<std::string>& words, const std::vector<float>& weights) {
  // The shorter list sets the end, so a word without a weight is dropped. Weights lose their
  // fraction: {"jazz", "swing"} with {7, 3.9} gives "jazz:7,swing:3".
  std::string out;
  for (std::size_t i = 0; i < words.size() && i < weights.size(); ++i) {
    // An entry holds at least its colon, so a non-empty result means that one came before, even if
    // its word was empty.
    if (!out.empty()) out += ",";
    out += words[i] + ":" + std::to_string(static_cast<long>(weights[i]));
  }
  return out;
}

/// The fields a test looks at, in a fixed order; pointers are read during
/// the send only.
inline std::string notificationText(UINT msg, WPARAM wParam, LPARAM) {
  // Tested ahead of the switch because the cases below dereference wParam without a further check.
  if (wParam == 0) return "";
  switch (msg) {
    case WM_YV_LOG_TEXT:
    case WM_YV_CONTACT_ONLINE:
    case WM_YV_CONTACT_OFFLINE:
      // Returned as a copy, so the text stays valid after the sender's string is gone.
      return *reinterpret_cast<const std::string*>(wParam);
    case WM_YV_ONLINE_USER: {
      const auto& r = *reinterpret_cast<const CPeerOnlineMessage*>(wParam);
      return r.m_strName + " (" + std::to_string(r.m_nSenderUID) + ")";
    }
    case WM_YV_CHAT_RECEIVED: {
      const auto& r = *reinterpret_cast<const CPeerChatMessage*>(wParam);
      return "from " + std::to_string(r.m_nSenderUID) + " " + r.m_strSenderName + " [" + r.m_strText + "]";
    }
    case WM_YV_ITEMS_PUSHED: {
      const auto& r = *reinterpret_cast<const CPeerPushMessage*>(wParam);
      std::string out = "from " + std::to_string(r.m_nSenderUID) + " " + r.m_strSenderName + " [";
      // The names set the count; types, idents and parents are read at the same index and must be
      // at least as long.
      for (std::size_t i = 0; i < r.m_lstNames.size(); ++i) {
        if (i > 0) out += ",";
        out += r.m_lstNames[i] + ":" + std::to_string(r.m_lstTypes[i]) + ":" + std::to_string(r.m_lstIdents[i]) +
               ":" + std::to_string(r.m_lstParents[i]);
      }
      return out + "]";
    }
    case WM_YV_PUBLIC_CATEGORIES: {
      const auto& r = *reinterpret_cast<const CPeerPublicMessage*>(wParam);
      std::string out = "from " + std::to_string(r.m_nSenderUID) + " [";
      for (std::size_t i = 0; i < r.m_lstNames.size(); ++i) {
        if (i > 0) out += ",";
        out += r.m_lstNames[i] + ":" + std::to_string(r.m_arIdents[i]);
      }
      return out + "]";
    }
    case WM_YV_CATEGORY_DETAILS: {
      const auto& r = *reinterpret_cast<const CPeerPublicMessage2*>(wParam);
      std::string out = "from " + std::to_string(r.m_nSenderUID) + " category " + std::to_string(r.m_nCategoryID) +
                        " passing " + std::to_string(r.m_nPassingUID) + "/" + std::to_string(r.m_nPassingItemID) +
                        " last " + std::to_string(r.m_nLastType) + " [";
      for (std::size_t i = 0; i < r.m_lstSonNames.size(); ++i) {
        if (i > 0) out += ",";
        // The last number is the son's own has-sons flag, so an entry reads name:id:type:flag.
        out += r.m_lstSonNames[i] + ":" + std::to_string(r.m_arSonIDs[i]) + ":" + std::to_string(r.m_arSonTypes[i]) +
               ":" + std::to_string(r.m_arSonHasSons[i]);
      }
      return out + "]";
    }
    // Both messages carry the same record type and share one format.
    case WM_YV_ITEM_DETAILS:
    case WM_YV_ITEM_DETAILS_EX: {
      const auto& r = *reinterpret_cast<const CPeerItemMessage*>(wParam);
      char ref[16];
      // Padded to eight hex digits, so 0x4D reads "0000004D"; with the terminator that takes nine
      // of the sixteen bytes.
      std::snprintf(ref, sizeof ref, "%08X", r.m_nItemRef);
      std::string out = std::string("ref ") + ref + " type " + std::to_string(r.m_nType) + " from " +
                        std::to_string(r.m_nSenderUID) + " [" + r.m_strName + "] [" + r.m_strEmail + "] [" +
                        r.m_strPseudo + "] [" + r.m_strComment + "] owner " + std::to_string(r.m_nOwnerUID) + " [";
      // Empty texts keep their bar, so a text's position can still be read from the line.
      for (std::size_t i = 0; i < r.m_strInfo.size(); ++i) out += (i > 0 ? "|" : "") + r.m_strInfo[i];
      return out + "] words [" + wordsText(r.m_lstWords, r.m_arWeights) + "]";
    }
    // Also reached by messages that have a name above but no text here, such as
    // WM_YV_P2P_CONNECTED.
    default:
      return "";
  }
}

}  // namespace peertest
