/// @brief The proofs the stand-in server hands out in answer to a password-checked wake-up, which a node presents on its join.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace yvcentral {

/// A join carries no password, and the address it comes from is shared by
/// every node behind it (one NAT, one host), so neither proves who joins.
/// A wake-up does carry the password: its answer gives the node a proof,
/// random bytes of this server's making that only that node holds, and the
/// node presents it on its join to this server alone.
///
/// A proof lives while a pipe that presented it is held, and for kGrace
/// after the last one ended (or after it was handed out, until a pipe
/// presents it), so that a node whose connection broke or whose address
/// changed joins again with it; it ends with the user's going to sleep.
/// Proofs live in memory only: a server that restarts knows none, and its
/// users wake up again. Each user holds at most kMaxPerUser (its nodes),
/// the oldest given up for a new one.
///
/// Every operation takes this store's own lock only, briefly: never the
/// registry's, never during a password check or a file write.
class JoinProofs {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kMaxPerUser = 8;
  static constexpr std::chrono::milliseconds kGrace{60000};
  /// Random bytes of a proof (written as twice as many hexadecimal digits).
  static constexpr std::size_t kProofBytes = 16;

  explicit JoinProofs(std::chrono::milliseconds grace = kGrace) : m_grace(grace) {}

  /// A new proof for the user. Throws std::runtime_error when the system
  /// gives no random bytes.
  std::string issue(std::uint32_t uid);
  /// Whether the proof is the user's and alive.
  bool holds(std::uint32_t uid, const std::string& proof);
  /// A pipe that presented the proof is held from now on / no longer.
  void joined(const std::string& proof);
  void left(const std::string& proof);
  /// The user's proofs end (all of them when proof is empty, else that one).
  void revoke(std::uint32_t uid, const std::string& proof = std::string());

  /// Proofs kept (for tests).
  std::size_t size();

 private:
  struct Entry {
    std::uint32_t uid = 0;
    std::int32_t pipes = 0;
    /// When it was handed out, or when its last pipe ended.
    Clock::time_point since;
  };
  bool alive(const Entry& entry, Clock::time_point now) const;
  /// Forgets the user's proofs that ended, and the oldest beyond the cap
  /// less room for one more.
  void prune(std::uint32_t uid, Clock::time_point now);

  const std::chrono::milliseconds m_grace;
  std::mutex m_lock;
  std::map<std::string, Entry> m_proofs;
  std::map<std::uint32_t, std::deque<std::string>> m_byUser;
};

}  // namespace yvcentral
