/// @brief CPageSeekPlugin: the wrapper of YVPageSeek, the outside web-pages
/// plug-in: one member per entry point, in binding order.
#pragma once

#include "app/CPluginLibrary.h"
#include "pluginapi/PluginEntryPoints.h"

#include <string>

class CYVWorkSpace;

class CPageSeekPlugin : public CPluginLibrary {
 public:
  static constexpr const char* kFileName = "libYVPageSeek.so";

  CPageSeekPlugin();

  /// Binds the library, then reads its data file "YVPageSeek.dat.txt" into a
  /// tree of new items for the base and hands it to fSetCIAdd (null when the
  /// file is missing or unreadable, which does not make the load fail). The
  /// tree is the plug-in's from then on. The file lies beside the library in
  /// the plug-in folder: the install prefix holds no data files at its top,
  /// so installFolder is not needed to find it.
  bool Load(const std::string& installFolder, CYVWorkSpace* base);

  /// visitor(name, member) for each entry point, in binding order.
  template <class Visitor>
  void ForEachEntry(Visitor&& visitor) {
    visitor("fNewDialog", fNewDialog);
    visitor("fSendQuery", fSendQuery);
    visitor("fSetWorkSpace", fSetWorkSpace);
    visitor("fNewParams", fNewParams);
    visitor("fSetParams", fSetParams);
    visitor("fGetParams", fGetParams);
    visitor("fGetParamsString", fGetParamsString);
    visitor("fDelParams", fDelParams);
    visitor("fSetCIAdd", fSetCIAdd);
  }

  YVPageSeek::fNewDialog_t fNewDialog = PluginStub<YVPageSeek::fNewDialog_t>;
  YVPageSeek::fSendQuery_t fSendQuery = PluginStub<YVPageSeek::fSendQuery_t>;
  YVPageSeek::fSetWorkSpace_t fSetWorkSpace = PluginStub<YVPageSeek::fSetWorkSpace_t>;
  YVPageSeek::fNewParams_t fNewParams = PluginStub<YVPageSeek::fNewParams_t>;
  YVPageSeek::fSetParams_t fSetParams = PluginStub<YVPageSeek::fSetParams_t>;
  YVPageSeek::fGetParams_t fGetParams = PluginStub<YVPageSeek::fGetParams_t>;
  YVPageSeek::fGetParamsString_t fGetParamsString = PluginStub<YVPageSeek::fGetParamsString_t>;
  YVPageSeek::fDelParams_t fDelParams = PluginStub<YVPageSeek::fDelParams_t>;
  YVPageSeek::fSetCIAdd_t fSetCIAdd = PluginStub<YVPageSeek::fSetCIAdd_t>;
};
