/// @brief Binding YVMultiSeek.
#include "app/CMultiSeekPlugin.h"

// Opens the library first, because BindEntries needs its handle.
CMultiSeekPlugin::CMultiSeekPlugin() = default;

bool CMultiSeekPlugin::Load() { return CPluginLibrary::Load(kFileName) && BindEntries(*this); }
