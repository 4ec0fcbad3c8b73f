/// @brief Binding YVLocalSeek.
#include "app/CLocalSeekPlugin.h"

// Until Load binds them, the local search entry points stay PluginStub defaults.
CLocalSeekPlugin::CLocalSeekPlugin() = default;

bool CLocalSeekPlugin::Load() { return CPluginLibrary::Load(kFileName) && BindEntries(*this); }
