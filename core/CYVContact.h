/// @brief CYVContact: another user of the peer network as the base knows
/// them, or one of that user's public categories.
#pragma once

#include "core/CYVItem.h"

#include <array>
#include <cstdint>
#include <string>

class CYVContact : public CYVItem {
 public:
  /// Number of further profile texts of the peer user.
  static constexpr int INFO_TEXTS = 10;

  explicit CYVContact(CYVWorkSpace* base);
  ~CYVContact() override;

  /// With bRemote, asks the program to fetch a fresh copy from the peer
  /// (WM_YV_ITEM_UPDATE_REMOTE) and gives true; otherwise false.
  bool Update(bool bRemote, bool bThread) override;

  /// The "contact" element: label, user, flags, address, category at the
  /// peer, e-mail, pseudonym and summary, then the item part. The user and
  /// category identifiers are written as signed numbers, which read back
  /// as the same 32 bits.
  void Save(CYVTextWriter& file) override;
  void LoadXML(const CYVXmlElement& element) override;

  std::string m_strPseudo;
  std::string m_strEmail;
  /// The user's presentation text.
  std::string m_strResume;
  /// The peer user identifier.
  std::uint32_t m_nUID = 0;
  std::int32_t m_bAnonymous = 1;
  /// Kept only by the legacy binary form.
  std::int32_t m_nLegacyFlag = 1;
  /// The peer's address as a number.
  std::int32_t m_nIP = 0;
  /// Identifier, at the peer, of the public category this entry stands for.
  std::uint32_t m_nCIID = 0;
  std::string m_strLabel;
  /// On line (set by the base); not saved.
  std::int32_t m_bOnline = 0;
  /// First name, last name, company, address, post code, city, country,
  /// phone, web site, group; copied from peer records, not saved.
  std::array<std::string, INFO_TEXTS> m_strInfo;
};
