/// @brief CQueryPluginPP: the peer search's record in a query's slot, with its blocks of the base file.
#pragma once

#include <cstdint>

#include "core/CYVQueryPlugin.h"

/// Made inactive by the plug-in for every new query, filled from the
/// parameter page, read by the query's launch, saved and read with the
/// query by the model library. The active flag is the base class's (a
/// query saves the block only while it is set).
class CQueryPluginPP : public CYVQueryPlugin {
 public:
  /// The line <qpluginPP bctc="%d" bdoc="%d" bqry="%d"></qpluginPP> and a
  /// line break: the active flag is not written (reading the element makes
  /// the record active).
  void Save(CYVTextWriter& file, CYVQuery* query) override;
  /// Active, contacts, documents, queries: four 32-bit values.
  void Save(CYVBinaryWriter& file, CYVQuery* query) override;
  /// The active value; from version 17 on the three others too (older
  /// files keep the defaults). A read error reaches the caller.
  void Load(CYVBinaryReader& file, int version, CYVQuery* query) override;
  /// Active, then "bctc", "bdoc" and "bqry" as decimal numbers (absent: 0).
  void LoadXML(const CYVXmlElement& element, CYVQuery* query) override;
  ~CQueryPluginPP() override;

  /// The binary form holds the three flags from this version on.
  static constexpr int kFlagsVersion = 17;

  /// 1 or 0: contacts, documents, documents filed under queries wanted.
  std::int32_t m_bContacts = 1;
  std::int32_t m_bDocuments = 1;
  std::int32_t m_bQueries = 0;
};
