/// @brief Binding YVPeerSeek.
#include "app/CPeerSeekPlugin.h"

// Opens the library first, because BindEntries needs its handle.
CPeerSeekPlugin::CPeerSeekPlugin() = default;

bool CPeerSeekPlugin::Load() { return CPluginLibrary::Load(kFileName) && BindEntries(*this); }
