/// @brief The check of the identity that an incoming pipe claims for itself.
#include "net/services/IncomingClaim.h"

#include <cstring>

#include "net/base/Log.h"
#include "net/base/Pipe.h"
#include "net/base/Socket.h"
#include "net/base/User.h"
#include "net/services/DomainInfo.h"

namespace xnf::framework {

using xnf::base::Log;
using xnf::base::String;
using xnf::base::User;

bool IncomingClaim::sameIdentity(const User& a, const User& b) {
  if (a == b) return true;
  const String& login = a.getLogin();
  return login.length() > 0 && login.length() == b.getLogin().length() &&
         std::memcmp(login.data(), b.getLogin().data(), static_cast<std::size_t>(login.length())) == 0;
}

bool IncomingClaim::accept(DomainInfo& info, xnf::base::Pipe& pipe, const User& claimed, const String& traceClass,
                           const String& method) {
  if (sameIdentity(claimed, info.getUser())) {
    Log::trace(traceClass, method, String("Refused a pipe claiming the local user ") + claimed.toString());
    return false;
  }
  User server;
  if (info.getServerUser(server) && sameIdentity(claimed, server)) {
    Log::trace(traceClass, method, String("Refused a pipe claiming the server ") + claimed.toString());
    return false;
  }
  const xnf::base::Socket* const socket = pipe.getSocket();
  const xnf::base::IpAddress& claimedIp = claimed.getPeer().getIp();
  if (socket != nullptr && !claimedIp.isAny() && claimedIp != socket->getPeer().getIp()) {
    Log::trace(traceClass, method,
               String("Claimed address of ") + claimed.toString() + " differs from the connection's " +
                   socket->getPeer().getIp().toString());
  }
  return true;
}

}  // namespace xnf::framework
