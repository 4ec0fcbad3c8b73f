/// @brief Helpers of the request registry tests: one request on a plain pipe and its answer, a joined node, the server as a process.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/base/Packet.h"
#include "net/base/Peer.h"
#include "net/base/Pipe.h"
#include "net/base/String.h"
#include "net/base/User.h"
#include "net/services/NodeID.h"
#include "peerseek/CYVHeader.h"
#include "peerseek/ServerKinds.h"
#include "tests/central/NodesSupport.h"
#include "tests/net/DomainTestSupport.h"
#include "tests/net/PipeTestSupport.h"

namespace registrytest {

/// What one answer said.
struct Reply {
  std::uint8_t kind = 0;
  bool echoed = false;  // the header carries the request's number
  std::string version;
  std::string server;  // the login of the header's user
  std::uint32_t uid = 0;
  std::string proof;               // REGISTERED: what the node presents on its join
  std::vector<std::string> texts;  // MY_INFOS
  std::uint32_t users = 0, online = 0, documents = 0;  // STATS
  std::string error;
  bool answered = false;
};

inline std::string bytesOf(const xnf::base::String& s) { return std::string(s.data(), static_cast<std::size_t>(s.length())); }
inline xnf::base::String wire(const std::string& s) { return xnf::base::String(s.data(), static_cast<std::int32_t>(s.size())); }

using Payload = std::function<void(xnf::base::Pipe&)>;

/// Writes dwords and texts in order; a text is any std::string.
struct Field {
  Field(std::uint32_t value) : isText(false), dword(value) {}  // NOLINT: fields read like a payload
  Field(const char* value) : isText(true), text(value) {}      // NOLINT
  Field(std::string value) : isText(true), text(std::move(value)) {}  // NOLINT
  bool isText;
  std::uint32_t dword = 0;
  std::string text;
};

inline Payload fields(std::vector<Field> list) {
  return [list](xnf::base::Pipe& pipe) {
    for (const Field& f : list) {
      if (f.isText) {
        pipe.writeString(wire(f.text));
      } else {
        pipe.writeDword(f.dword);
      }
    }
  };
}

/// One request on a plain pipe of its own, as the restore sends it: the
/// type name, a header of the kind, the payload; then its answer.
inline Reply ask(const xnf::base::Peer& server, std::uint8_t kind, const Payload& payload) {
  nettest::Recorder events;
  xnf::base::Pipe pipe(server, &events, 30, 5);
  const CYVHeader header(kind, xnf::base::Version(xnf::base::String("2.0.0.0")), xnf::base::emptyUser());
  pipe.writeString(xnf::base::String("CYVHeader"));
  pipe.writeObject(header);
  payload(pipe);
  pipe.send();
  Reply reply;
  if (!events.waitFor(nettest::Recorder::kReceived)) return reply;
  pipe.nextMessage();
  CYVHeader answer;
  pipe.readObject(answer);
  reply.answered = true;
  reply.kind = answer.getFct();
  reply.echoed = answer.getMsg() == header.getMsg();
  reply.version = answer.getVersion().toString().toCString();
  reply.server = bytesOf(answer.getId().getLogin());
  xnf::base::String text;
  switch (reply.kind) {
    case YVSRV_REGISTERED:
      pipe.readDword(reply.uid);
      pipe.readString(text);
      reply.proof = bytesOf(text);
      break;
    case YVSRV_STATS:
      pipe.readDword(reply.users);
      pipe.readDword(reply.online);
      pipe.readDword(reply.documents);
      break;
    case YVSRV_MY_INFOS:
      pipe.readDword(reply.uid);
      for (int i = 0; i < 13; ++i) {
        pipe.readString(text);
        reply.texts.push_back(bytesOf(text));
      }
      break;
    case YVSRV_ERROR:
      pipe.readString(text);
      reply.error = bytesOf(text);
      break;
    default:
      break;
  }
  pipe.close();
  return reply;
}

inline Reply restore(const xnf::base::Peer& server, const std::string& login, const std::string& password,
                     const std::string& email = "e@example.org") {
  return ask(server, YVSRV_RESTORE_ME, fields({login, 1u, email, password, 0u, "127.0.0.1"}));
}

/// The upload's 14 texts: login, e-mail, new password, previous password,
/// then the ten profile texts given (user information first).
inline Reply upload(const xnf::base::Peer& server, std::uint32_t uid, const std::string& login,
                    const std::string& password, const std::string& previous, const std::string& city = "Lyon") {
  return ask(server, YVSRV_UPDATE_MY_INFOS,
             fields({uid, login, "new@example.org", password, previous, "info", "1 rue", city, "Acme", "France",
                     "0102", "web", "69000", "Ada", "Lovelace"}));
}

/// Asks again while the server makes the address wait after a wrong
/// password (a few seconds at most in these tests).
inline Reply patiently(const std::function<Reply()>& request) {
  Reply reply = request();
  for (int i = 0; i < 200 && reply.kind == YVSRV_ERROR && reply.error.rfind("Trop d'essais", 0) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    reply = request();
  }
  return reply;
}

/// A node joined to the server under a login, for as long as it lives: the
/// greeting, the hello, the server's answer.
class Joined {
 public:
  /// The proof its wake-up's answer gave, or none.
  Joined(const xnf::base::Peer& server, const char* login, const std::string& proof = std::string())
      : m_pipe(server, &m_events, 30, 5) {
    m_pipe.writeWord(0x0304);
    m_pipe.writeObject(xnf::framework::NodeID("ServerConnection"));
    m_pipe.send();
    m_pipe.writeObject(xnf::framework::NodeID("Reconnection"));
    m_pipe.writeObject(nettest::makeUser(login, nettest::loopbackPeer(9)));
    m_pipe.writeString(wire(proof));
    m_pipe.send();
    m_joined = m_events.waitFor(nettest::Recorder::kReceived);
  }
  bool joined() const { return m_joined; }

 private:
  nettest::Recorder m_events;
  xnf::base::Pipe m_pipe;
  bool m_joined = false;
};

/// yvcentral on a free loopback port, its log in the folder.
class Central {
 public:
  Central(nettest::TempFolder& folder, const std::vector<std::string>& options = {}, const char* protocol = "tcp",
          const std::string& name = "server")
      : m_address("127.0.0.1:" + std::to_string(nettest::refusingPort()) + ":" + protocol) {
    std::vector<std::string> argv = nodetest::central(m_address);
    argv.insert(argv.end(), options.begin(), options.end());
    m_process = std::make_unique<nodetest::Process>(folder, name, argv);
    m_peer.parse(xnf::base::String(m_address.c_str()));
  }
  bool ready() const { return m_process->waitFor("user YVServer"); }
  const std::string& address() const { return m_address; }
  const xnf::base::Peer& peer() const { return m_peer; }
  std::string log() const { return m_process->log(); }
  void stop() { m_process->stop(); }

 private:
  std::string m_address;
  xnf::base::Peer m_peer;
  std::unique_ptr<nodetest::Process> m_process;
};

}  // namespace registrytest
