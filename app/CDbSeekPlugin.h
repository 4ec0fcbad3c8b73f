/// @brief CDbSeekPlugin: the wrapper of YVDbSeek, the outside database search
/// plug-in: one member per entry point, in binding order.
#pragma once

#include "app/CPluginLibrary.h"
#include "pluginapi/PluginEntryPoints.h"

class CDbSeekPlugin : public CPluginLibrary {
 public:
  static constexpr const char* kFileName = "libYVDbSeek.so";

  CDbSeekPlugin();

  /// Loads YVDbSeek from the plug-in folder and binds its 8 entry points.
  bool Load();

  /// visitor(name, member) for each entry point, in binding order.
  template <class Visitor>
  void ForEachEntry(Visitor&& visitor) {
    visitor("fInitPlugins", fInitPlugins);
    visitor("fNewDialog", fNewDialog);
    visitor("fSendQuery", fSendQuery);
    visitor("fNewParams", fNewParams);
    visitor("fSetParams", fSetParams);
    visitor("fGetParams", fGetParams);
    visitor("fGetParamsString", fGetParamsString);
    visitor("fDelParams", fDelParams);
  }

  YVDbSeek::fInitPlugins_t fInitPlugins = PluginStub<YVDbSeek::fInitPlugins_t>;
  YVDbSeek::fNewDialog_t fNewDialog = PluginStub<YVDbSeek::fNewDialog_t>;
  YVDbSeek::fSendQuery_t fSendQuery = PluginStub<YVDbSeek::fSendQuery_t>;
  YVDbSeek::fNewParams_t fNewParams = PluginStub<YVDbSeek::fNewParams_t>;
  YVDbSeek::fSetParams_t fSetParams = PluginStub<YVDbSeek::fSetParams_t>;
  YVDbSeek::fGetParams_t fGetParams = PluginStub<YVDbSeek::fGetParams_t>;
  YVDbSeek::fGetParamsString_t fGetParamsString = PluginStub<YVDbSeek::fGetParamsString_t>;
  YVDbSeek::fDelParams_t fDelParams = PluginStub<YVDbSeek::fDelParams_t>;
};
