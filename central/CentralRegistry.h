/// @brief The stand-in server's answering side of the plug-in's requests: the user registry on the wire.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "central/JoinProofs.h"
#include "central/PasswordBackoff.h"
#include "central/UserRegistry.h"
#include "net/base/EventReceiver.h"
#include "net/base/ServiceTimer.h"
#include "net/base/String.h"
#include "net/services/DomainComponent.h"
#include "net/services/JoinCheck.h"

class CYVHeader;

namespace yvcentral {

/// Takes every pipe whose first message begins with the String
/// "CYVHeader": after a login pipe's greeting (the server connection offers
/// the pipe again) as well as on a plain pipe (the restore). Any other first
/// message is left to the other analyzers.
///
/// A request is [String "CYVHeader"][CYVHeader][payload]; it is answered on
/// its pipe with [CYVHeader: version 2.0.0.0, the server's user, the
/// request's number, the answer's kind][payload], on the pipe's own thread.
/// A pipe its client leaves open is closed kIdleCloseMs after its last
/// answer. One trace line per request: its kind, the uid or the login, the
/// answer's kind; never a password.
///
/// A user counts as on line while woken and known to the server's Router
/// under its peer name; the Router's user notices keep that list.
///
/// It is the server Router's join check too: the login of a node is its
/// user's peer name, spelled as PeerName has it, and a registered user's
/// join is proven by the proof the answer to its wake-up gave (JoinProofs;
/// the wake-up carries the password, the join presents the proof). The
/// check takes no lock that a password check or a file write holds.
///
/// A password check costs its sender: a wrong one makes its address and
/// its login wait (PasswordBackoff), and no more than kMaxChecksAtOnce run
/// at once, a request beyond them answered at once that the server is
/// busy, so that guesses hold neither the registry nor the threads.
class CentralRegistry : public xnf::framework::DomainComponent, public xnf::framework::JoinCheck {
 public:
  /// How long a request pipe may stay open after its answer.
  static constexpr std::uint32_t kIdleCloseMs = 30000;
  /// A request text longer than this is refused: the plug-in's texts are
  /// fields of a record, and this bounds what one request makes the server
  /// store.
  static constexpr std::int32_t kMaximumText = 1023;
  /// Password checks at once; each is a slow hash on its request's thread.
  static constexpr std::int32_t kMaxChecksAtOnce = 4;
  static constexpr const char* kTooManyTries = "Trop d'essais : r\xE9""essayez plus tard";
  static constexpr const char* kBusy = "Serveur occup\xE9"" : r\xE9""essayez plus tard";

  /// The registry is the caller's and outlives the component. A shorter
  /// idle period is for tests.
  explicit CentralRegistry(UserRegistry& registry, std::uint32_t idleCloseMs = kIdleCloseMs);
  ~CentralRegistry() override;

  /// Starts the idle check.
  void open() override;
  /// Stops it, waits for the requests being answered and closes every
  /// request pipe.
  void close() override;

  bool analyze(xnf::base::Pipe* pipe) override;
  void onReceived(xnf::base::Pipe* pipe) override;
  void onClose(xnf::base::Pipe* pipe) override;
  void onCantConnect(xnf::base::Pipe* pipe) override;
  void onNewUser(const xnf::base::User& user) override;
  void onRemoveUser(const xnf::base::User& user) override;

  /// Request pipes still open (for tests).
  std::size_t openPipes();

  Proof prove(const xnf::base::User& claimed, const xnf::base::String& proof, const char*& why) override;
  void joined(const xnf::base::User& claimed, const xnf::base::String& proof) override;
  void left(const xnf::base::User& claimed, const xnf::base::String& proof) override;

  JoinProofs& proofs() { return m_proofs; }

 private:
  using Clock = std::chrono::steady_clock;

  /// Answers the current message, read past its type name.
  void serve(xnf::base::Pipe* pipe);
  /// Reads the payload of the request's kind and asks the registry; who
  /// names the requester for the trace.
  RegistryAnswer answer(const CYVHeader& request, xnf::base::Pipe& pipe, std::string& who);
  void writeAnswer(xnf::base::Pipe& pipe, const CYVHeader& request, const RegistryAnswer& answer);
  /// Forgets the pipe and recycles it, unless another thread did first.
  void drop(xnf::base::Pipe* pipe);
  bool isKnown(const std::string& login);
  /// Runs the registry's operation that checks a password, within the
  /// back-off and the bound on checks at once; key names the login.
  RegistryAnswer checked(const std::string& address, const std::string& key,
                         const std::function<RegistryAnswer()>& operation);

  /// Marks a handler at work on a pipe thread; false once closing.
  bool enter();
  void leave();

  void tick();
  void threadCloseIdle();

  UserRegistry& m_registry;
  const std::uint32_t m_idleCloseMs;
  xnf::base::EventReceiver<CentralRegistry> m_receiver;
  xnf::base::ServiceTimer m_timer;

  /// The request pipes and when each is closed.
  std::mutex m_pipesLock;
  std::map<xnf::base::Pipe*, Clock::time_point> m_pipes;
  bool m_closing = false;
  std::int32_t m_busy = 0;
  std::condition_variable m_idle;

  JoinProofs m_proofs;
  PasswordBackoff m_backoff;
  std::atomic<std::int32_t> m_checks{0};

  /// The logins the Router knows, with how many of its users bear each.
  std::mutex m_knownLock;
  std::map<std::string, std::int32_t> m_known;
};

}  // namespace yvcentral
