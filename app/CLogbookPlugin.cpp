/// @brief Binding YVLogbook.
#include "app/CLogbookPlugin.h"

// Binds the message log's entry points, skipped when its library fails to load.
CLogbookPlugin::CLogbookPlugin() = default;

bool CLogbookPlugin::Load() { return CPluginLibrary::Load(kFileName) && BindEntries(*this); }
