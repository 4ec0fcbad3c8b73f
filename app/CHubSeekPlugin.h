/// @brief CHubSeekPlugin: the wrapper of YVHubSeek, the outside
/// hub-and-authority link search plug-in.
#pragma once

#include "app/CMultiSeekPlugin.h"

/// YVHubSeek has YVMultiSeek's nine entry points under the same names and in
/// the same binding order: the members are those of CMultiSeekPlugin; only
/// the library differs.
class CHubSeekPlugin : public CMultiSeekPlugin {
 public:
  static constexpr const char* kFileName = "libYVHubSeek.so";

  CHubSeekPlugin();

  /// Loads YVHubSeek from the plug-in folder and binds its 9 entry points.
  bool Load();
};
