/// @brief The central server's answers and requests as the tests write and read them.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "net/base/Packet.h"
#include "net/base/String.h"
#include "net/base/User.h"
#include "net/base/Version.h"
#include "peerseek/CYVHeader.h"
#include "tests/net/DomainTestSupport.h"
#include "tests/net/PipeTestSupport.h"

namespace peertest {

/// The bytes of an answer: the header (version 2.0.0.0, the server's user,
/// the number, the kind), then what the payload writes.
inline std::string answerBytes(std::uint8_t kind, const std::function<void(xnf::base::Packet&)>& payload = {},
                               std::uint32_t msg = 0) {
  CYVHeader header;
  header.setVersion(xnf::base::Version(xnf::base::String("2.0.0.0")));
  header.setId(nettest::makeUser("YVServer", nettest::loopbackPeer(5466)));
  header.setMsg(msg);
  header.setFct(kind);
  xnf::base::Packet packet;
  packet.writeObject(header);
  if (payload) payload(packet);
  return nettest::wireBytes(packet);
}

inline std::function<void(xnf::base::Packet&)> dwords(std::initializer_list<std::uint32_t> values) {
  return [values](xnf::base::Packet& p) {
    for (std::uint32_t v : values) p.writeDword(v);
  };
}

/// A user record answer: the uid, then the texts "t1" to "t13".
inline std::function<void(xnf::base::Packet&)> numberedInfos(std::uint32_t uid) {
  return [uid](xnf::base::Packet& p) {
    p.writeDword(uid);
    for (int i = 1; i <= 13; ++i) p.writeString(xnf::base::String(("t" + std::to_string(i)).c_str()));
  };
}

inline std::string text(const xnf::base::String& s) { return std::string(s.data(), static_cast<std::size_t>(s.length())); }

}  // namespace peertest
