/// @brief CParamDB: a named parameter record that a query can keep.
#pragma once

#include <string>

/// Abstract: the plug-ins that keep such records derive their own. Queries
/// find them by name (CYVQuery::FindParamDB) and never free them.
class CParamDB {
 public:
  CParamDB() = default;
  CParamDB(const CParamDB&) = delete;
  CParamDB& operator=(const CParamDB&) = delete;
  virtual ~CParamDB() = 0;

  std::string m_strName;
};
