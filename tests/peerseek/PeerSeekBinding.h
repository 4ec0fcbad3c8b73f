/// @brief The peer plug-in loaded as the program loads it: opened by its path, its 27 entry points bound by name in
/// their order, each call of a missing one answering false.
#pragma once

#include <string>

#include "app/PluginStub.h"
#include "platform/Library.h"
#include "pluginapi/PluginEntryPoints.h"

/// The entry points, in binding order.
#define YV_PEERSEEK_ENTRIES(X) X(fNewDialog) X(fInitialise) X(fClose) X(fGetContact) X(fGetItem) X(fPresent) X(fSendOnline) X(fSendHello) X(fStatQuery) X(fSendChat) X(fGetPublicCI) X(fGetPublicCIEx) X(fPushCI) X(fWakeUp) X(fConnectP2Pnetwork) X(fGoOnline) X(fGoOffline) X(fAsleep) X(fNewQuery) X(fUpdateMyInfosEx) X(fRestoreMeEx) X(fNewParams) X(fSetParams) X(fGetParams) X(fGetParamsString) X(fDelParams) X(fSetProxyParams)

namespace peertest {

/// The entry points of the process's one loaded libYVPeerSeek.so; each one
/// not bound is the stub of its type, which answers false.
class PeerSeekBinding {
 public:
  /// Opens the library and binds every name; when one is missing the
  /// library is closed again and nothing is bound.
  explicit PeerSeekBinding(const std::string& path) {
    m_library = yv::Library::Open(path);
    if (m_library == nullptr) {
      m_error = yv::Library::Error();
      return;
    }
    for (const char* name : YVPeerSeek::kEntryPoints) {
      if (yv::Library::Symbol(m_library, name) == nullptr) {
        m_error = std::string("no entry point ") + name;
        close();
        return;
      }
    }
#define YV_BIND(name) name = reinterpret_cast<YVPeerSeek::name##_t>(yv::Library::Symbol(m_library, #name));
    YV_PEERSEEK_ENTRIES(YV_BIND)
#undef YV_BIND
  }
  /// Unloads the library: its unload destroys the core and ends its threads.
  ~PeerSeekBinding() { close(); }
  PeerSeekBinding(const PeerSeekBinding&) = delete;
  PeerSeekBinding& operator=(const PeerSeekBinding&) = delete;

  bool loaded() const { return m_library != nullptr; }
  const std::string& error() const { return m_error; }

  /// The library unloaded, each entry point its stub again.
  void close() {
#define YV_UNBIND(name) name = PluginStub<YVPeerSeek::name##_t>;
    YV_PEERSEEK_ENTRIES(YV_UNBIND)
#undef YV_UNBIND
    if (m_library != nullptr) yv::Library::Close(m_library);
    m_library = nullptr;
  }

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

 private:
  HMODULE m_library = nullptr;
  std::string m_error;
};

}  // namespace peertest
