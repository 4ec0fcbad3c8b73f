/// @brief The plug-ins' entry points as the program binds them: one
/// function-pointer type per entry point, grouped by library, and each
/// library's names in binding order.
///
/// A plug-in defines its entry points extern "C" under these plain names; the
/// program looks them up by name and calls them through these types. Every
/// result is a bool (one byte). Window handles are yv::WindowId; a text
/// argument is a std::string*, a window object a QWidget*, a page slot a
/// QWidget** the plug-in fills, a list a std::vector*; user, category and item
/// identifiers are 32-bit. Only forward declarations here: the program and
/// the peer plug-in both compile against this header without each other's
/// headers and without Qt's.
#pragma once

#include "platform/Types.h"

#include <cstdint>
#include <string>
#include <vector>

class QWidget;
class CYVWorkSpace;
class CYVQuery;
class CYVItem;
class CYVContact;
class CYVCenterOfInterest;
class CInfosClient;
class CPeerChatMessage;
namespace yv {
class RequestEvent;
}

/// The parameter functions every search plug-in has: a record of its own in
/// the query's slot, shown in and read from its page, summarised, deleted.
namespace YVQueryParams {
using fNewParams_t = bool (*)(CYVQuery* query);
using fSetParams_t = bool (*)(CYVQuery* query);
using fGetParams_t = bool (*)(CYVQuery* query);
/// Appends the plug-in's part of the query's summary to the text.
using fGetParamsString_t = bool (*)(CYVQuery* query, std::string* summary);
using fDelParams_t = bool (*)(CYVQuery* query);
}  // namespace YVQueryParams

/// The peer search plug-in. A request to the central server takes the user
/// record and an event, which may be null; an entry point that keeps the
/// event beyond the call takes its own reference (RequestEvent::AddRef) in
/// the call and releases it once it has answered.
///
/// The plug-in tells the program what happened with window messages sent
/// from its one working thread, which waits while the program's handler
/// runs (WM_YV_ITEMS_PUSHED alone is posted). So no entry point the program
/// calls on its user-interface thread waits for a thread of the plug-in:
/// - the requests (fGetContact, fGetItem, fSendOnline, fSendHello,
///   fStatQuery, fSendChat, fGetPublicCI, fGetPublicCIEx, fPushCI, fWakeUp,
///   fConnectP2Pnetwork, fAsleep, fNewQuery, fUpdateMyInfosEx) post their
///   work to that thread and return, without waiting even for room in its
///   queue;
/// - fPresent answers from the plug-in's own copy of the users its node has
///   heard of (the first one may make the node, which waits for nothing);
/// - fNewDialog, fInitialise, fGoOnline, fGoOffline, fSetProxyParams and the
///   parameter functions work in the call;
/// - fRestoreMeEx holds its conversation with the central server on a
///   connection of its own and waits for that server only, within its
///   limits (5 s for the connection, 5 s for the answer);
/// - fClose alone waits for the plug-in's threads (the calls posted to the
///   core, the node's end): the program never calls it, and the plug-in's
///   unload, which does the same work, comes once the windows are gone.
/// A handler of those messages may therefore call any entry point but
/// fClose; it still never waits for an event the plug-in is to set.
namespace YVPeerSeek {
using fNewDialog_t = bool (*)(QWidget** page, QWidget* parent);
using fInitialise_t = bool (*)(CYVWorkSpace* base, CInfosClient* user);
using fClose_t = bool (*)();
using fGetContact_t = bool (*)(std::uint32_t category, std::uint32_t ownUID, std::uint32_t peerUID);
/// itemRef is the caller's 32-bit name of its item (its identifier), handed
/// back unchanged in the answer and never dereferenced.
using fGetItem_t = bool (*)(yv::WindowId reply, std::uint32_t itemRef, std::uint32_t originIdent, std::uint32_t ownUID,
                            std::uint32_t originUID);
using fPresent_t = bool (*)(std::uint32_t uid);
using fSendOnline_t = bool (*)(yv::WindowId reply, std::uint32_t ownUID, std::string* login);
using fSendHello_t = bool (*)();
using fStatQuery_t = bool (*)(CInfosClient* user, yv::RequestEvent* event);
/// Takes the heap record over when it answers true.
using fSendChat_t = bool (*)(CPeerChatMessage* chat);
using fGetPublicCI_t = bool (*)(yv::WindowId reply, std::uint32_t peerUID, std::uint32_t ownUID);
using fGetPublicCIEx_t = bool (*)(yv::WindowId reply, std::uint32_t peerUID, std::uint32_t ownUID,
                                  std::uint32_t category, std::uint32_t typeMask);
/// Takes both heap lists over when it answers true.
using fPushCI_t = bool (*)(std::vector<CYVItem*>* items, std::vector<CYVContact*>* contacts, std::uint32_t ownUID,
                           std::string* login);
using fWakeUp_t = bool (*)(CInfosClient* user, yv::RequestEvent* event);
using fConnectP2Pnetwork_t = bool (*)(CInfosClient* user, yv::RequestEvent* event);
using fGoOnline_t = bool (*)(std::uint32_t uid, std::string* login);
using fGoOffline_t = bool (*)(std::uint32_t uid, std::string* login);
using fAsleep_t = bool (*)(CInfosClient* user, yv::RequestEvent* event);
using fNewQuery_t = bool (*)(CYVQuery* query, CInfosClient* user);
using fUpdateMyInfosEx_t = bool (*)(CInfosClient* user, yv::RequestEvent* event);
using fRestoreMeEx_t = bool (*)(CInfosClient* user, yv::RequestEvent* event);
using namespace YVQueryParams;  // fNewParams_t ... fDelParams_t
/// proxy is "address:port".
using fSetProxyParams_t = bool (*)(bool useProxy, bool useLogin, std::string* proxy, std::string* login,
                                   std::string* password);

inline constexpr const char* kEntryPoints[] = {
    "fNewDialog",   "fInitialise",     "fClose",     "fGetContact", "fGetItem",
    "fPresent",     "fSendOnline",     "fSendHello", "fStatQuery",  "fSendChat",
    "fGetPublicCI", "fGetPublicCIEx",  "fPushCI",    "fWakeUp",     "fConnectP2Pnetwork",
    "fGoOnline",    "fGoOffline",      "fAsleep",    "fNewQuery",   "fUpdateMyInfosEx",
    "fRestoreMeEx", "fNewParams",      "fSetParams", "fGetParams",  "fGetParamsString",
    "fDelParams",   "fSetProxyParams",
};
}  // namespace YVPeerSeek

/// The outside search plug-ins YVMultiSeek and YVHubSeek (the same nine).
namespace YVMultiSeek {
using fNewDialog_t = bool (*)(QWidget** page, QWidget* parent, CYVQuery* query);
using fSendQuery_t = bool (*)(CYVQuery* query);
using fSetHMainWnd_t = bool (*)(QWidget* mainWindow);
/// installFolder: the install prefix, without a trailing "/".
using fInitPlugins_t = bool (*)(std::string* installFolder);
using namespace YVQueryParams;  // fNewParams_t ... fDelParams_t

inline constexpr const char* kEntryPoints[] = {
    "fNewDialog", "fSendQuery", "fSetHMainWnd",     "fInitPlugins", "fNewParams",
    "fSetParams", "fGetParams", "fGetParamsString", "fDelParams",
};
}  // namespace YVMultiSeek

namespace YVHubSeek {
using namespace YVMultiSeek;
}  // namespace YVHubSeek

/// The message log.
namespace YVLogbook {
using fSetHMainWnd_t = bool (*)(QWidget* mainWindow);
using fOpenFile_t = bool (*)();
using fCloseFile_t = bool (*)();
using fWriteMessage_t = bool (*)(std::string* line);

inline constexpr const char* kEntryPoints[] = {"fSetHMainWnd", "fOpenFile", "fCloseFile", "fWriteMessage"};
}  // namespace YVLogbook

namespace YVDbSeek {
using fInitPlugins_t = YVMultiSeek::fInitPlugins_t;
using fNewDialog_t = bool (*)(QWidget** page, QWidget* parent);
using fSendQuery_t = bool (*)(CYVQuery* query);
using namespace YVQueryParams;  // fNewParams_t ... fDelParams_t

inline constexpr const char* kEntryPoints[] = {
    "fInitPlugins", "fNewDialog", "fSendQuery",       "fNewParams",
    "fSetParams",   "fGetParams", "fGetParamsString", "fDelParams",
};
}  // namespace YVDbSeek

namespace YVPageSeek {
using fNewDialog_t = YVDbSeek::fNewDialog_t;
using fSendQuery_t = bool (*)(CYVQuery* query);
/// The plug-in may keep the base for the life of the process.
using fSetWorkSpace_t = bool (*)(CYVWorkSpace* base);
using namespace YVQueryParams;  // fNewParams_t ... fDelParams_t
/// The root of the tree read from the plug-in's data file, or null.
using fSetCIAdd_t = bool (*)(CYVCenterOfInterest* root);

inline constexpr const char* kEntryPoints[] = {
    "fNewDialog", "fSendQuery",       "fSetWorkSpace", "fNewParams", "fSetParams",
    "fGetParams", "fGetParamsString", "fDelParams",    "fSetCIAdd",
};
}  // namespace YVPageSeek

namespace YVLocalSeek {
using fNewDialog_t = YVDbSeek::fNewDialog_t;
using fSendQuery_t = bool (*)(CYVQuery* query);
using namespace YVQueryParams;  // fNewParams_t ... fDelParams_t

inline constexpr const char* kEntryPoints[] = {
    "fNewDialog", "fSendQuery", "fNewParams", "fSetParams", "fGetParams", "fGetParamsString", "fDelParams",
};
}  // namespace YVLocalSeek

/// Administration and reports: looked up by name at each use.
namespace YVSteward {
using OpenAdminDlg_t = bool (*)(yv::WindowId mainWindow);
inline constexpr const char* kOpenAdminDlg = "OpenAdminDlg";
}  // namespace YVSteward

namespace YVDigest {
using OpenSynthesisReportDlg_t = bool (*)(yv::WindowId mainWindow, CYVWorkSpace* base);
inline constexpr const char* kOpenSynthesisReportDlg = "OpenSynthesisReportDlg";
}  // namespace YVDigest
