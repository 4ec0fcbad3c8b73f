/// @brief What a wrong password costs its sender at the stand-in server: a wait that grows for its address and its login.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace yvcentral {

/// Each password check is a slow hash, so guesses sent without pause would
/// cost the server what they cost nobody else. A wrong password makes its
/// address and its login wait: for the address from kAddressFirst doubling
/// up to kAddressLongest, for the login from kLoginFirst doubling up to
/// kLoginLongest. A request that comes during its wait is answered at once
/// without a check. The login's wait stays short, since anyone can name
/// anyone's login: it slows a guesser spread over many addresses without
/// keeping the user out for long. The right password clears the login's
/// wait; the address's runs out by itself, so that nothing a stranger can
/// do (a new login registered between two guesses) clears it.
///
/// Each table keeps at most kMaxEntries, the ones whose wait ended first
/// forgotten first, so that the tables cost what they cost whoever fills
/// them.
class PasswordBackoff {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kAddressFirst{500};
  static constexpr std::chrono::milliseconds kAddressLongest{30000};
  static constexpr std::chrono::milliseconds kLoginFirst{250};
  static constexpr std::chrono::milliseconds kLoginLongest{2000};
  static constexpr std::size_t kMaxEntries = 10000;

  /// Whether a password from the address for the login may be checked now.
  bool allowed(const std::string& address, const std::string& login);
  void failed(const std::string& address, const std::string& login);
  void succeeded(const std::string& address, const std::string& login);

 private:
  struct Entry {
    std::uint32_t failures = 0;
    Clock::time_point until;
  };
  using Table = std::map<std::string, Entry>;
  static bool waiting(const Table& table, const std::string& key, Clock::time_point now);
  static void fail(Table& table, const std::string& key, Clock::time_point now, std::chrono::milliseconds first,
                   std::chrono::milliseconds longest);

  std::mutex m_lock;
  Table m_addresses;
  Table m_logins;
};

}  // namespace yvcentral
