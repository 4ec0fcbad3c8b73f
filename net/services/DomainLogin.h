/// @brief The login record of a node: its user, password, domain name and protocol version.
#pragma once

#include "net/base/Serialisable.h"
#include "net/base/String.h"
#include "net/base/User.h"
#include "net/base/Version.h"

namespace xnf::framework {

/// Binary form: domain (writeString), my-version (writeObject), user-id
/// (writeObject), password (writeString). Text form: children "domain",
/// "my-version", "user-id" and "password", in this order. The record
/// holds the password: it is never traced.
class DomainLogin : public xnf::base::Serialisable {
 public:
  /// The longest domain name and password an incoming login may carry, in
  /// bytes (the login's own cap is the User's): both are short words that
  /// every node of a domain shares (today both empty); a longer one is no
  /// login but memory the node would be made to hold.
  static constexpr std::int32_t kMaxDomainBytes = 1024;
  static constexpr std::int32_t kMaxPasswordBytes = 1024;

  DomainLogin() = default;
  DomainLogin(const DomainLogin&) = default;
  DomainLogin& operator=(const DomainLogin&) = default;

  xnf::base::User& getUser() { return m_user; }
  const xnf::base::User& getUser() const { return m_user; }
  void setUser(const xnf::base::User& user) { m_user = user; }
  const xnf::base::String& getPassword() const { return m_password; }
  void setPassword(const xnf::base::String& password) { m_password = password; }
  const xnf::base::String& getDomain() const { return m_domain; }
  void setDomain(const xnf::base::String& domain) { m_domain = domain; }
  const xnf::base::Version& getVersion() const { return m_version; }
  void setVersion(const xnf::base::Version& version) { m_version = version; }

  void writeText(xnf::base::TextWriter& out) const override;
  void writeBinary(xnf::base::Writer& out) const override;
  void readText(xnf::base::TextReader& in) override;
  void readBinary(xnf::base::Reader& in) override;

 private:
  xnf::base::User m_user;
  xnf::base::String m_password;
  xnf::base::String m_domain;
  xnf::base::Version m_version;
};

}  // namespace xnf::framework
