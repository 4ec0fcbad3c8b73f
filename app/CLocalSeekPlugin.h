/// @brief CLocalSeekPlugin: the wrapper of YVLocalSeek, the outside
/// local-base search plug-in: one member per entry point, in binding order.
#pragma once

#include "app/CPluginLibrary.h"
#include "pluginapi/PluginEntryPoints.h"

class CLocalSeekPlugin : public CPluginLibrary {
 public:
  static constexpr const char* kFileName = "libYVLocalSeek.so";

  CLocalSeekPlugin();

  /// Loads YVLocalSeek from the plug-in folder and binds its 7 entry points.
  bool Load();

  /// visitor(name, member) for each entry point, in binding order.
  template <class Visitor>
  void ForEachEntry(Visitor&& visitor) {
    visitor("fNewDialog", fNewDialog);
    visitor("fSendQuery", fSendQuery);
    visitor("fNewParams", fNewParams);
    visitor("fSetParams", fSetParams);
    visitor("fGetParams", fGetParams);
    visitor("fGetParamsString", fGetParamsString);
    visitor("fDelParams", fDelParams);
  }

  YVLocalSeek::fNewDialog_t fNewDialog = PluginStub<YVLocalSeek::fNewDialog_t>;
  YVLocalSeek::fSendQuery_t fSendQuery = PluginStub<YVLocalSeek::fSendQuery_t>;
  YVLocalSeek::fNewParams_t fNewParams = PluginStub<YVLocalSeek::fNewParams_t>;
  YVLocalSeek::fSetParams_t fSetParams = PluginStub<YVLocalSeek::fSetParams_t>;
  YVLocalSeek::fGetParams_t fGetParams = PluginStub<YVLocalSeek::fGetParams_t>;
  YVLocalSeek::fGetParamsString_t fGetParamsString = PluginStub<YVLocalSeek::fGetParamsString_t>;
  YVLocalSeek::fDelParams_t fDelParams = PluginStub<YVLocalSeek::fDelParams_t>;
};
