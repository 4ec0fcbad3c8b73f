/// @brief CLogbookPlugin: the wrapper of YVLogbook, the outside message-log
/// plug-in: one member per entry point, in binding order.
#pragma once

#include "app/CPluginLibrary.h"
#include "pluginapi/PluginEntryPoints.h"

class CLogbookPlugin : public CPluginLibrary {
 public:
  static constexpr const char* kFileName = "libYVLogbook.so";

  CLogbookPlugin();

  /// Loads YVLogbook from the plug-in folder and binds its 4 entry points.
  bool Load();

  /// visitor(name, member) for each entry point, in binding order.
  template <class Visitor>
  void ForEachEntry(Visitor&& visitor) {
    visitor("fSetHMainWnd", fSetHMainWnd);
    visitor("fOpenFile", fOpenFile);
    visitor("fCloseFile", fCloseFile);
    visitor("fWriteMessage", fWriteMessage);
  }

  YVLogbook::fSetHMainWnd_t fSetHMainWnd = PluginStub<YVLogbook::fSetHMainWnd_t>;
  YVLogbook::fOpenFile_t fOpenFile = PluginStub<YVLogbook::fOpenFile_t>;
  YVLogbook::fCloseFile_t fCloseFile = PluginStub<YVLogbook::fCloseFile_t>;
  YVLogbook::fWriteMessage_t fWriteMessage = PluginStub<YVLogbook::fWriteMessage_t>;
};
