/// @brief The check of the identity that an incoming pipe claims for itself.
#include "net/services/IncomingClaim.h"

#include <cstring>

#include "net/base/Log.h"
#include "net/base/Pipe.h"
#include "net/base/Socket.h"
#include "net/base/User.h"
#include "net/services/DomainInfo.h"
#include "net/services/DomainLogin.h"

namespace xnf::framework {

using xnf::base::Log;
using xnf::base::String;
using xnf::base::User;

// Decides whether an incoming pipe may go on under the identity it names. withinCaps bounds the
// three texts of a login record; accept bounds the login itself, then refuses a claim that
// sameIdentity matches to the local user or to the server. No state is kept between calls: a
// refusal is a trace line and a false result, and acting on it is left to the caller.
bool IncomingClaim::sameIdentity(const User& a, const User& b) {
  if (a == b) return true;
  const String& login = a.getLogin();
  // Two empty logins do not match here, so users without a login are the same only if operator==
  // says so. The lengths are compared before memcmp, which therefore stays inside both texts.
  return login.length() > 0 && login.length() == b.getLogin().length() &&
         std::memcmp(login.data(), b.getLogin().data(), static_cast<std::size_t>(login.length())) == 0;
}

namespace {

/// False, with the refusal's trace, when the text passes the cap.
bool fits(const String& text, std::int32_t cap, const char* what, const String& traceClass, const String& method) {
  // The cap itself still passes: with a cap of 64, 64 bytes are accepted and 65 refused.
  if (text.length() <= cap) return true;
  String line = String("Refused a pipe whose ") + what + " is ";
  line += text.length();
  line += " bytes long, over the ";
  line += cap;
  line += " allowed";
  Log::trace(traceClass, method, line);
  return false;
}

}  // namespace

// The chain stops at the first text over its cap, so a refused record leaves one trace line, not
// three.
bool IncomingClaim::withinCaps(const DomainLogin& login, const String& traceClass, const String& method) {
  // The password is never traced: only its length is.
  return fits(login.getUser().getLogin(), User::kMaxLoginBytes, "login", traceClass, method) &&
         fits(login.getDomain(), DomainLogin::kMaxDomainBytes, "domain name", traceClass, method) &&
         fits(login.getPassword(), DomainLogin::kMaxPasswordBytes, "password", traceClass, method);
}

bool IncomingClaim::accept(DomainInfo& info, xnf::base::Pipe& pipe, const User& claimed, const String& traceClass,
                           const String& method) {
  // Before the login is traced or compared with anything.
  if (!fits(claimed.getLogin(), User::kMaxLoginBytes, "login", traceClass, method)) return false;
  if (sameIdentity(claimed, info.getUser())) {
    Log::trace(traceClass, method, String("Refused a pipe claiming the local user ") + claimed.toString());
    return false;
  }
  User server;
  // server counts only when getServerUser returns true; otherwise the claim is not compared with
  // it.
  if (info.getServerUser(server) && sameIdentity(claimed, server)) {
    Log::trace(traceClass, method, String("Refused a pipe claiming the server ") + claimed.toString());
    return false;
  }
  const xnf::base::Socket* const socket = pipe.getSocket();
  const xnf::base::IpAddress& claimedIp = claimed.getPeer().getIp();
  // Without a socket, or when the claim names no particular address, there is nothing to compare.
  if (socket != nullptr && !claimedIp.isAny() && claimedIp != socket->getPeer().getIp()) {
    Log::trace(traceClass, method,
               String("Claimed address of ") + claimed.toString() + " differs from the connection's " +
                   socket->getPeer().getIp().toString());
  }
  return true;
}

}  // namespace xnf::framework
