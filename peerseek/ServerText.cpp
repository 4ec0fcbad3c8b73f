/// @brief Texts between the user record and the server's wire: record text to String and back, the local address.
#include "peerseek/ServerText.h"

#include "net/base/SharedLockGuard.h"
#include "net/base/Socket.h"

xnf::base::String ToWire(const std::string& text) {
  return xnf::base::String(text.data(), static_cast<std::int32_t>(text.size()));
}

std::string FromWire(const xnf::base::String& text) {
  return std::string(text.data(), static_cast<std::size_t>(text.length()));
}

xnf::base::String LocalIpText() {
  xnf::base::String ip;
  xnf::base::SharedLockGuard guard(xnf::base::Socket::getMutex());
  xnf::base::Socket::getLocalIp(ip);
  return ip;
}
