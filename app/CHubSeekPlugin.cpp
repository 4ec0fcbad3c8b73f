/// @brief Binding YVHubSeek.
#include "app/CHubSeekPlugin.h"

// Loads the hub search library, binding its entries only once it opens.
CHubSeekPlugin::CHubSeekPlugin() = default;

bool CHubSeekPlugin::Load() { return CPluginLibrary::Load(kFileName) && BindEntries(*this); }
