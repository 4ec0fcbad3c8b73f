/// @brief CYVQueryPlugin: the per-query parameter object that each search
/// plug-in keeps in its slot of a query.
#pragma once

#include "core/CYVBinaryReader.h"
#include "core/CYVBinaryWriter.h"
#include "core/CYVTextWriter.h"
#include "core/CYVXmlElement.h"

class CYVQuery;

/// Each search plug-in derives its own class, creates an object in its slot
/// of every new query, and saves and reads it with the query. The query only
/// calls it; the plug-in frees it.
class CYVQueryPlugin {
 public:
  CYVQueryPlugin() = default;
  CYVQueryPlugin(const CYVQueryPlugin&) = delete;
  CYVQueryPlugin& operator=(const CYVQueryPlugin&) = delete;

  /// Writes the plug-in's whole element, name included, into the query's
  /// element of the base file. The database slot is given the query; the
  /// others are given null.
  virtual void Save(CYVTextWriter& file, CYVQuery* query) = 0;
  /// Writes the plug-in's part of the legacy binary form.
  virtual void Save(CYVBinaryWriter& file, CYVQuery* query) = 0;
  /// Reads that part back from a legacy base of that version; a read error
  /// (CYVFileError) is left to reach the caller.
  virtual void Load(CYVBinaryReader& file, int version, CYVQuery* query) = 0;
  /// Reads the plug-in's element of the base file.
  virtual void LoadXML(const CYVXmlElement& element, CYVQuery* query) = 0;
  virtual ~CYVQueryPlugin();

  /// A query saves the slot's block only while its object is active.
  bool m_bActive = false;
};
