/// @brief CQueryPluginPP: the peer search's record in a query's slot, with its blocks of the base file.
#include "peerseek/CQueryPluginPP.h"

// Stores a query's peer search choices as a text element or as a block of 32-bit values. Only the
// binary form carries the active flag, and its values must be read in the order they were written.
void CQueryPluginPP::Save(CYVTextWriter& file, CYVQuery*) {
  file.Printf("<qpluginPP bctc=\"%d\" bdoc=\"%d\" bqry=\"%d\"></qpluginPP>\n", m_bContacts, m_bDocuments, m_bQueries);
}

void CQueryPluginPP::Save(CYVBinaryWriter& file, CYVQuery*) {
  file.WriteInt32(m_bActive ? 1 : 0);
  file.WriteInt32(m_bContacts);
  file.WriteInt32(m_bDocuments);
  file.WriteInt32(m_bQueries);
}

void CQueryPluginPP::Load(CYVBinaryReader& file, int version, CYVQuery*) {
  m_bActive = file.ReadInt32() != 0;
  // A version 16 block holds the active value alone; reading on would consume whatever follows it.
  if (version < kFlagsVersion) return;
  m_bContacts = file.ReadInt32();
  m_bDocuments = file.ReadInt32();
  m_bQueries = file.ReadInt32();
}

void CQueryPluginPP::LoadXML(const CYVXmlElement& element, CYVQuery*) {
  m_bActive = true;
  m_bContacts = element.GetAttributeInt("bctc");
  m_bDocuments = element.GetAttributeInt("bdoc");
  m_bQueries = element.GetAttributeInt("bqry");
}

CQueryPluginPP::~CQueryPluginPP() = default;
