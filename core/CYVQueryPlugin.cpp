/// @brief CYVQueryPlugin and CParamDB: their destructors.
#include "core/CYVQueryPlugin.h"

#include "core/CParamDB.h"

CYVQueryPlugin::~CYVQueryPlugin() = default;

CParamDB::~CParamDB() {}
