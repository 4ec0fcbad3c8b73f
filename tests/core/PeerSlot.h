/// @brief A query plug-in slot object shaped like the peer plug-in's: its
/// block of the base file is the one line of three flags.
#pragma once

#include "core/CYVQuery.h"
#include "core/CYVQueryPlugin.h"

namespace yvtest {

class PeerSlot : public CYVQueryPlugin {
 public:
  void Save(CYVTextWriter& file, CYVQuery*) override {
    file.Printf("<qpluginPP bctc=\"%d\" bdoc=\"%d\" bqry=\"%d\"></qpluginPP>\n", m_bContacts, m_bDocuments, m_bQueries);
  }
  void Save(CYVBinaryWriter& file, CYVQuery*) override { file.WriteInt32(m_bActive ? 1 : 0); }
  void Load(CYVBinaryReader& file, int version, CYVQuery*) override {
    m_bActive = file.ReadInt32() != 0;
    if (version < 17) return;
    m_bContacts = file.ReadInt32();
    m_bDocuments = file.ReadInt32();
    m_bQueries = file.ReadInt32();
  }
  void LoadXML(const CYVXmlElement& element, CYVQuery*) override {
    m_bActive = element.IsNamed("qpluginpp");
    m_bContacts = element.GetAttributeInt("bctc");
    m_bDocuments = element.GetAttributeInt("bdoc");
    m_bQueries = element.GetAttributeInt("bqry");
  }
  int m_bContacts = 1, m_bDocuments = 1, m_bQueries = 0;
};

}  // namespace yvtest
