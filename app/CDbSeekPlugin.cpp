/// @brief Binding YVDbSeek.
#include "app/CDbSeekPlugin.h"

// Loads the plug-in library, then binds its entry points.
CDbSeekPlugin::CDbSeekPlugin() = default;

bool CDbSeekPlugin::Load() { return CPluginLibrary::Load(kFileName) && BindEntries(*this); }
