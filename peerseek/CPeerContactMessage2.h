/// @brief CPeerContactMessage2: a contact card with the owner's ten profile texts (kind 44).
#pragma once

#include <array>
#include <string>

#include "peerseek/CPeerContactMessage.h"

/// Body: the fields of a first card up to the summary, then ten TEXT:
/// first name, last name, company, address, post code, city, country,
/// phone, web site, group (the community); then the words.
class CPeerContactMessage2 : public CPeerContactMessage {
 public:
  static constexpr int kProfileTexts = 10;

  explicit CPeerContactMessage2(std::int32_t kind = YVMSG_CONTACT_INFO2, std::int32_t mode = YVMODE_DEFAULT)
      : CPeerContactMessage(kind, mode) {}
  CPeerContactMessage2(std::uint32_t serial, std::int32_t kind, std::int32_t mode)
      : CPeerContactMessage(serial, kind, mode) {}

  std::array<std::string, kProfileTexts> m_strInfo;

 protected:
  void writeProfileTexts(CPeerBodyWriter& out) override;
  bool readProfileTexts(CPeerBodyReader& in) override;
  /// Into CYVContact::m_strInfo, in order.
  void copyProfileTexts(CYVContact& contact) const override;
};
