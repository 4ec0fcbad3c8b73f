/// @brief The connector through a SOCKS5 proxy, with an optional user name and password.
#include "net/base/Socks5Connector.h"

#include "net/base/Exception.h"
#include "net/base/Log.h"
#include "net/base/NetworkBuffer.h"
#include "net/base/ProxySetting.h"
#include "net/base/Socket.h"
#include "net/base/TcpTransport.h"

namespace xnf::base {

namespace {

/// Reads the bytes; any failure of the source counts as no answer.
void take(const ReadExactly& read, void* bytes, std::int32_t count) {
  // Only Exception and the types derived from it become ESocketSOCKS5; anything else passes
  // through unchanged. This is how readConnectReply reports a broken source and a refusal with the
  // same type.
  try {
    read(bytes, count);
  } catch (const Exception&) {
    throw ESocketSOCKS5();
  }
}

}  // namespace

const Socks5Connector& Socks5Connector::instance() {
  static const Socks5Connector connector;
  return connector;
}

String Socks5Connector::greeting() {
  const unsigned char bytes[] = {5, 2, 0, 2};
  return String(bytes, sizeof bytes);
}

String Socks5Connector::loginRequest(const String& user, const String& password) {
  if (user.length() > kMaximumCredentialLength || password.length() > kMaximumCredentialLength) {
    throw ESocketSOCKS5();
  }
  NetworkBuffer out;
  out.writeUChar(1);
  // The check above keeps this cast exact: 255 is the largest number one byte holds, while 256
  // would go out as 0.
  out.writeUChar(static_cast<std::uint8_t>(user.length()));
  out.writeString(user);
  out.writeUChar(static_cast<std::uint8_t>(password.length()));
  out.writeString(password);
  return out.getBuffer();
}

String Socks5Connector::connectRequest(const Host& target) {
  NetworkBuffer out;
  out.writeUChar(5);
  out.writeUChar(1);
  out.writeUChar(0);
  if (target.getIp() == IpAddress(255, 255, 255, 255)) {
    const String dotted = target.getIp().toString();
    out.writeUChar(3);
    out.writeUChar(static_cast<std::uint8_t>(dotted.length()));
    out.writeString(dotted);
  } else {
    out.writeUChar(1);
    out.writeDword(target.getIp().get());
  }
  out.writeWord(target.getPort().get());
  return out.getBuffer();
}

void Socks5Connector::readConnectReply(const ReadExactly& read) {
  unsigned char head[4];
  take(read, head, sizeof head);
  // The third byte is read but not checked. A refusal throws here, before the address is read, so
  // the rest of the answer may still be waiting in the source.
  if (head[0] != 5 || head[1] != 0) throw ESocketSOCKS5();
  std::int32_t rest = 0;
  switch (head[3]) {
    case 1:
      rest = 4 + 2;
      break;
    case 4:
      rest = 16 + 2;
      break;
    case 3: {
      unsigned char length = 0;
      take(read, &length, 1);
      rest = length + 2;
      break;
    }
    default:
      throw ESocketSOCKS5();
  }
  // The largest rest is 255 + 2 = 257, for a name whose length byte is 255. The address and port
  // are read only to use them up; nothing looks at them.
  unsigned char address[255 + 2];
  take(read, address, rest);
}

void Socks5Connector::connect(Socket& socket, const ProxySetting& setting) const {
  Log::trace("Socket", "connect", "Socks5 proxy");
  // These two calls stand outside the try, so a failure to create the handle or to reach the proxy
  // keeps its own exception type.
  socket.createHandle();
  socket.connectTo(setting.host, setting.timeout);
  const TcpTransport& tcp = TcpTransport::instance();
  const ReadExactly read = [&socket, &tcp](void* bytes, std::int32_t count) { tcp.receive(socket, bytes, count); };
  const auto sendAll = [&socket, &tcp](const String& bytes) { tcp.send(socket, bytes.data(), bytes.length()); };
  try {
    sendAll(greeting());
    if (!socket.waitReadable(kAnswerSeconds, 0)) throw ESocketSOCKS5();
    unsigned char answer[2];
    take(read, answer, sizeof answer);
    if (answer[0] != 5) throw ESocketSOCKS5();
    if (answer[1] == 2) {
      // The greeting offers the login even without credentials, so the proxy may choose it; the
      // attempt then ends before a login is sent.
      if (!setting.credentialsGiven) throw ESocketSOCKS5();
      sendAll(loginRequest(setting.user, setting.password));
      if (!socket.waitReadable(kLoginAnswerSeconds, 0)) throw ESocketSOCKS5();
      // The buffer is used again for the login answer, whose version byte is 1 and not 5.
      take(read, answer, sizeof answer);
      if (answer[0] != 1 || answer[1] != 0) throw ESocketSOCKS5();
    } else if (answer[1] != 0) {
      // Ends the attempt for every method but 0 and 2, such as 255, with which a SOCKS5 proxy
      // accepts none.
      throw ESocketSOCKS5();
    }
    // The target is the host of the socket's peer, not setting.host, which is the proxy.
    sendAll(connectRequest(socket.getPeer().getHost()));
    if (!socket.waitReadable(kAnswerSeconds, 0)) throw ESocketSOCKS5();
    readConnectReply(read);
  } catch (const ESocketSOCKS5&) {
    throw;
  } catch (const Exception&) {
    throw ESocketSOCKS5();
  }
}

}  // namespace xnf::base
