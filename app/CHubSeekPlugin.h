/// @brief CHubSeekPlugin: the wrapper of YVHubSeek, the outside
/// hub-and-authority link search plug-in: one member per entry point, in
/// binding order.
#pragma once

#include "app/CPluginLibrary.h"
#include "pluginapi/PluginEntryPoints.h"

class CHubSeekPlugin : public CPluginLibrary {
 public:
  static constexpr const char* kFileName = "libYVHubSeek.so";

  CHubSeekPlugin();

  /// Loads YVHubSeek from the plug-in folder and binds its 9 entry points.
  bool Load();

  /// visitor(name, member) for each entry point, in binding order.
  template <class Visitor>
  void ForEachEntry(Visitor&& visitor) {
    visitor("fNewDialog", fNewDialog);
    visitor("fSendQuery", fSendQuery);
    visitor("fSetHMainWnd", fSetHMainWnd);
    visitor("fInitPlugins", fInitPlugins);
    visitor("fNewParams", fNewParams);
    visitor("fSetParams", fSetParams);
    visitor("fGetParams", fGetParams);
    visitor("fGetParamsString", fGetParamsString);
    visitor("fDelParams", fDelParams);
  }

  YVHubSeek::fNewDialog_t fNewDialog = PluginStub<YVHubSeek::fNewDialog_t>;
  YVHubSeek::fSendQuery_t fSendQuery = PluginStub<YVHubSeek::fSendQuery_t>;
  YVHubSeek::fSetHMainWnd_t fSetHMainWnd = PluginStub<YVHubSeek::fSetHMainWnd_t>;
  YVHubSeek::fInitPlugins_t fInitPlugins = PluginStub<YVHubSeek::fInitPlugins_t>;
  YVHubSeek::fNewParams_t fNewParams = PluginStub<YVHubSeek::fNewParams_t>;
  YVHubSeek::fSetParams_t fSetParams = PluginStub<YVHubSeek::fSetParams_t>;
  YVHubSeek::fGetParams_t fGetParams = PluginStub<YVHubSeek::fGetParams_t>;
  YVHubSeek::fGetParamsString_t fGetParamsString = PluginStub<YVHubSeek::fGetParamsString_t>;
  YVHubSeek::fDelParams_t fDelParams = PluginStub<YVHubSeek::fDelParams_t>;
};
