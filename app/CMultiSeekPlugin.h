/// @brief CMultiSeekPlugin: the wrapper of YVMultiSeek, the outside web
/// search-engine plug-in: one member per entry point, in binding order.
#pragma once

#include "app/CPluginLibrary.h"
#include "pluginapi/PluginEntryPoints.h"

class CMultiSeekPlugin : public CPluginLibrary {
 public:
  static constexpr const char* kFileName = "libYVMultiSeek.so";

  CMultiSeekPlugin();

  /// Loads YVMultiSeek from the plug-in folder and binds its 9 entry points.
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

  YVMultiSeek::fNewDialog_t fNewDialog = PluginStub<YVMultiSeek::fNewDialog_t>;
  YVMultiSeek::fSendQuery_t fSendQuery = PluginStub<YVMultiSeek::fSendQuery_t>;
  YVMultiSeek::fSetHMainWnd_t fSetHMainWnd = PluginStub<YVMultiSeek::fSetHMainWnd_t>;
  YVMultiSeek::fInitPlugins_t fInitPlugins = PluginStub<YVMultiSeek::fInitPlugins_t>;
  YVMultiSeek::fNewParams_t fNewParams = PluginStub<YVMultiSeek::fNewParams_t>;
  YVMultiSeek::fSetParams_t fSetParams = PluginStub<YVMultiSeek::fSetParams_t>;
  YVMultiSeek::fGetParams_t fGetParams = PluginStub<YVMultiSeek::fGetParams_t>;
  YVMultiSeek::fGetParamsString_t fGetParamsString = PluginStub<YVMultiSeek::fGetParamsString_t>;
  YVMultiSeek::fDelParams_t fDelParams = PluginStub<YVMultiSeek::fDelParams_t>;
};
