/// @brief The check of the identity that an incoming pipe claims for itself.
#pragma once

#include "net/base/String.h"

namespace xnf::base {
class Pipe;
class User;
}  // namespace xnf::base

namespace xnf::framework {

class DomainInfo;
class DomainLogin;

/// An incoming pipe names its own user, and nothing in the login proves it
/// (every node shares the empty domain name and password). Whoever accepts
/// such a pipe and is about to treat it as that user asks here first.
class IncomingClaim {
 public:
  /// False, with a trace, when the pipe claims to be the local user or the
  /// server the node is joined to: no other node can honestly be either,
  /// and taking the claim would hand the impostor their traffic. A claimed
  /// address other than the one the connection comes from is only traced:
  /// a node behind an address translation or with several interfaces
  /// claims an address that is not its socket's.
  /// A login longer than its cap (User::kMaxLoginBytes) is refused first,
  /// with a trace, before anything keeps a copy of it.
  static bool accept(DomainInfo& info, xnf::base::Pipe& pipe, const xnf::base::User& claimed,
                     const xnf::base::String& traceClass, const xnf::base::String& method);
  /// False, with a trace, when a text of the login record passes its cap
  /// (the login's, the domain name's, the password's). Asked as soon as the
  /// record is read, before its domain name is compared.
  static bool withinCaps(const DomainLogin& login, const xnf::base::String& traceClass,
                         const xnf::base::String& method);

  /// The same identity: equal users, or the same non-empty login (a login
  /// names one user wherever it claims to be).
  static bool sameIdentity(const xnf::base::User& a, const xnf::base::User& b);
};

}  // namespace xnf::framework
