/// @brief The payload of the server's user record answer, read whole before any of it reaches the record.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class CInfosClient;

namespace xnf::base {
class Reader;
}  // namespace xnf::base

/// The uid, then 13 texts: login, e-mail, first name, last name, company,
/// address, post code, city, country, web site, phone, user information,
/// group (not the order of the upload).
struct CMyInfosAnswer {
  std::uint32_t m_nUID = 0;
  std::array<std::string, 13> m_arTexts;

  /// A short payload throws (the framework's exception) and leaves the
  /// answer partly read: nothing has reached a record yet.
  void Read(xnf::base::Reader& in);
  /// A refusal (uid 0) sets the status to 0 and leaves the rest of the
  /// record as it was; otherwise status 1, the uid and the 13 texts. True
  /// for a record that was restored.
  bool ApplyTo(CInfosClient& record) const;
};
