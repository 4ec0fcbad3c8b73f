/// @brief CPeerSeekPlugin: the wrapper of YVPeerSeek, the peer search
/// plug-in, the one plug-in of this system: one member per entry point, in
/// binding order.
#pragma once

#include "app/CPluginLibrary.h"
#include "pluginapi/PluginEntryPoints.h"

// Gives callers one typed function pointer per entry point of the plug-in, called like an ordinary
// function. The pointers start at their stubs; Load opens the library through the base class, and
// BindEntries then walks ForEachEntry to overwrite them with the addresses found. When a lookup
// fails, the base frees the library and walks the same list again to restore the stubs, so a
// failed binding leaves no pointer into the freed library.
class CPeerSeekPlugin : public CPluginLibrary {
 public:
  static constexpr const char* kFileName = "libYVPeerSeek.so";

  CPeerSeekPlugin();

  /// Loads YVPeerSeek from the plug-in folder and binds its 27 entry points.
  bool Load();

  /// visitor(name, member) for each entry point, in binding order.
  template <class Visitor>
  void ForEachEntry(Visitor&& visitor) {
    // The string is the exact symbol looked up, and the member is passed by reference to receive
    // its address. The two must name the same entry, since the cast in BindEntries hides a
    // mismatch from the compiler. A member left out of this list would keep its stub even after a
    // successful Load.
    visitor("fNewDialog", fNewDialog);
    visitor("fInitialise", fInitialise);
    visitor("fClose", fClose);
    visitor("fGetContact", fGetContact);
    visitor("fGetItem", fGetItem);
    visitor("fPresent", fPresent);
    visitor("fSendOnline", fSendOnline);
    visitor("fSendHello", fSendHello);
    visitor("fStatQuery", fStatQuery);
    visitor("fSendChat", fSendChat);
    visitor("fGetPublicCI", fGetPublicCI);
    // Looked up apart from fGetPublicCI, as names must match exactly. If this twelfth lookup is
    // the first to fail, the eleven pointers above are already set, the fifteen below are skipped,
    // and all 27 go back to their stubs.
    visitor("fGetPublicCIEx", fGetPublicCIEx);
    visitor("fPushCI", fPushCI);
    visitor("fWakeUp", fWakeUp);
    visitor("fConnectP2Pnetwork", fConnectP2Pnetwork);
    visitor("fGoOnline", fGoOnline);
    visitor("fGoOffline", fGoOffline);
    visitor("fAsleep", fAsleep);
    visitor("fNewQuery", fNewQuery);
    visitor("fUpdateMyInfosEx", fUpdateMyInfosEx);
    visitor("fRestoreMeEx", fRestoreMeEx);
    visitor("fNewParams", fNewParams);
    visitor("fSetParams", fSetParams);
    visitor("fGetParams", fGetParams);
    visitor("fGetParamsString", fGetParamsString);
    visitor("fDelParams", fDelParams);
    visitor("fSetProxyParams", fSetProxyParams);
  }

  // The same alias types the pointer and selects its stub, so a changed signature carries through
  // to both. The pointer is not null before Load, so testing it for null does not tell whether the
  // plug-in is there.
  YVPeerSeek::fNewDialog_t fNewDialog = PluginStub<YVPeerSeek::fNewDialog_t>;
  YVPeerSeek::fInitialise_t fInitialise = PluginStub<YVPeerSeek::fInitialise_t>;
  YVPeerSeek::fClose_t fClose = PluginStub<YVPeerSeek::fClose_t>;
  YVPeerSeek::fGetContact_t fGetContact = PluginStub<YVPeerSeek::fGetContact_t>;
  YVPeerSeek::fGetItem_t fGetItem = PluginStub<YVPeerSeek::fGetItem_t>;
  YVPeerSeek::fPresent_t fPresent = PluginStub<YVPeerSeek::fPresent_t>;
  YVPeerSeek::fSendOnline_t fSendOnline = PluginStub<YVPeerSeek::fSendOnline_t>;
  YVPeerSeek::fSendHello_t fSendHello = PluginStub<YVPeerSeek::fSendHello_t>;
  YVPeerSeek::fStatQuery_t fStatQuery = PluginStub<YVPeerSeek::fStatQuery_t>;
  YVPeerSeek::fSendChat_t fSendChat = PluginStub<YVPeerSeek::fSendChat_t>;
  YVPeerSeek::fGetPublicCI_t fGetPublicCI = PluginStub<YVPeerSeek::fGetPublicCI_t>;
  YVPeerSeek::fGetPublicCIEx_t fGetPublicCIEx = PluginStub<YVPeerSeek::fGetPublicCIEx_t>;
  YVPeerSeek::fPushCI_t fPushCI = PluginStub<YVPeerSeek::fPushCI_t>;
  YVPeerSeek::fWakeUp_t fWakeUp = PluginStub<YVPeerSeek::fWakeUp_t>;
  YVPeerSeek::fConnectP2Pnetwork_t fConnectP2Pnetwork = PluginStub<YVPeerSeek::fConnectP2Pnetwork_t>;
  YVPeerSeek::fGoOnline_t fGoOnline = PluginStub<YVPeerSeek::fGoOnline_t>;
  YVPeerSeek::fGoOffline_t fGoOffline = PluginStub<YVPeerSeek::fGoOffline_t>;
  YVPeerSeek::fAsleep_t fAsleep = PluginStub<YVPeerSeek::fAsleep_t>;
  YVPeerSeek::fNewQuery_t fNewQuery = PluginStub<YVPeerSeek::fNewQuery_t>;
  YVPeerSeek::fUpdateMyInfosEx_t fUpdateMyInfosEx = PluginStub<YVPeerSeek::fUpdateMyInfosEx_t>;
  YVPeerSeek::fRestoreMeEx_t fRestoreMeEx = PluginStub<YVPeerSeek::fRestoreMeEx_t>;
  YVPeerSeek::fNewParams_t fNewParams = PluginStub<YVPeerSeek::fNewParams_t>;
  YVPeerSeek::fSetParams_t fSetParams = PluginStub<YVPeerSeek::fSetParams_t>;
  YVPeerSeek::fGetParams_t fGetParams = PluginStub<YVPeerSeek::fGetParams_t>;
  YVPeerSeek::fGetParamsString_t fGetParamsString = PluginStub<YVPeerSeek::fGetParamsString_t>;
  YVPeerSeek::fDelParams_t fDelParams = PluginStub<YVPeerSeek::fDelParams_t>;
  YVPeerSeek::fSetProxyParams_t fSetProxyParams = PluginStub<YVPeerSeek::fSetProxyParams_t>;
};
