/// @brief The control functions of the fake peer plug-in, which tests find
/// with dlsym in the loaded library, and what they take.
///
/// The fake is also scripted from files, for the real program:
///  - YVFAKE_SCRIPT names a file read when the library loads, one line per
///    entry point: "<entry point> key=value ...", keys as YvFakeAnswer's
///    (status=1|0|fail, uid=, restored=0|1, delay= (ms), signal=0|1,
///    connect=0|1, texts=<13 texts separated by "|">, and notify=, which
///    takes the rest of the line), or "present <uid> <uid> ...";
///  - YVFAKE_LOG names the log that every call appends a line to.
#pragma once

#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CYVQuery;
class CPeerChatMessage;
class CPeerPushMessage;
class CPeerItemMessage;
class CPeerPublicMessage2;

/// The answer of one server request (fStatQuery, fWakeUp, fConnectP2Pnetwork,
/// fAsleep, fUpdateMyInfosEx, fRestoreMeEx).
struct YvFakeAnswer {
  /// Written into m_nRequestStatus; kFail writes nothing (no answer came).
  static constexpr std::int32_t kFail = -1;
  std::int32_t status = 1;
  /// Written into m_nUID when set (fRestoreMeEx: the restored identifier).
  std::optional<std::uint32_t> uid;
  /// fRestoreMeEx: m_bRestored after an accepted answer (true by default).
  bool restored = true;
  /// fRestoreMeEx: the thirteen texts, in the order m_strPassword, m_strEmail,
  /// m_strLogin, m_strUserInfo, m_strAddress, m_strCity, m_strCompany,
  /// m_strCountry, m_strPhone, m_strWeb, m_strZip, m_strFirstName,
  /// m_strLastName; unset leaves them.
  std::optional<std::array<std::string, 13>> texts;
  /// How long the fake's thread waits before it answers.
  int delayMs = 0;
  /// False: the event is never signalled (the record is still written).
  bool signal = true;
  /// After the answer: fConnectP2Pnetwork goes on line (when the status is
  /// 1 unless set), fAsleep off line.
  std::optional<bool> connect;
  /// A WM_YV_LOG_TEXT line sent to the base's main window from the fake's
  /// thread before the answer; empty sends none.
  std::string notify;
};

/// What fSetProxyParams received last.
struct YvFakeProxy {
  bool called = false;
  bool useProxy = false;
  bool useLogin = false;
  std::string address;
  std::string login;
  std::string password;
};

extern "C" {
/// The answer of an entry point's later calls.
using yvfake_SetAnswer_t = void (*)(const char* entry, const YvFakeAnswer* answer);
/// One line of the script file's form; false when it does not parse.
using yvfake_Script_t = bool (*)(const char* line);
/// The users fPresent knows (besides the local user).
using yvfake_SetPresent_t = void (*)(const std::vector<std::uint32_t>* uids);
/// Switches the fake's record in the query on or off (false without one).
using yvfake_SetParamsActive_t = bool (*)(CYVQuery* query, bool active);
/// Goes on or off line from the fake's thread, as the network would.
using yvfake_SetOnline_t = void (*)(bool online);
/// Deliver a copy of the record to the window from the fake's thread, with
/// its message: 62 WM_YV_CHAT_RECEIVED (sent, handed over), 22
/// WM_YV_ITEMS_PUSHED (posted, handed over), 42 WM_YV_ITEM_DETAILS, 46
/// WM_YV_ITEM_DETAILS_EX, 53 WM_YV_CATEGORY_DETAILS (sent, the fake's).
using yvfake_DeliverChat_t = void (*)(yv::WindowId window, const CPeerChatMessage* record);
using yvfake_DeliverPush_t = void (*)(yv::WindowId window, const CPeerPushMessage* record);
using yvfake_DeliverItem_t = void (*)(yv::WindowId window, const CPeerItemMessage* record, bool ex);
using yvfake_DeliverCategory_t = void (*)(yv::WindowId window, const CPeerPublicMessage2* record);
/// 63 WM_YV_ONLINE_USER and 51 WM_YV_PUBLIC_CATEGORIES (a record the
/// program never reads).
using yvfake_DeliverOnline_t = void (*)(yv::WindowId window, std::uint32_t uid, const char* name);
using yvfake_DeliverPublic_t = void (*)(yv::WindowId window);
/// WM_YV_CONTACT_ONLINE or WM_YV_CONTACT_OFFLINE with the node name, to the
/// base's main window.
using yvfake_ContactStatus_t = void (*)(const char* node, bool online);
/// Files a new document of that address under the query in the base and
/// announces it with WM_YV_DOCUMENT_INSERTED, from the fake's thread.
using yvfake_InsertDocument_t = void (*)(CYVQuery* query, const char* url);
/// Read-backs.
using yvfake_Proxy_t = void (*)(YvFakeProxy* out);
using yvfake_CallLog_t = void (*)(std::vector<std::string>* out);
/// Waits until the fake's thread has nothing left to do; false after ms.
using yvfake_WaitIdle_t = bool (*)(int ms);
}
