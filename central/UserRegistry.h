/// @brief The stand-in server's register of users: identifiers, records, passwords, who is awake.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "central/RegisteredUser.h"
#include "central/RegistryFile.h"
#include "central/RegistryLock.h"

namespace yvcentral {

/// Each operation is one request of the plug-in, already read off the
/// wire, and gives the answer to send. Operations run on the requests'
/// pipe threads, one at a time; a password is checked (a slow hash) before
/// the registry's lock is taken, so that a check holds up no other
/// request. With a file, every change is written before it is answered; a
/// change that cannot be written is undone and answered with an error, so
/// that the file never falls behind what a client was told.
class UserRegistry {
 public:
  /// The error texts of the answers (Latin-1).
  static constexpr const char* kWrongPassword = "Mot de passe incorrect";
  static constexpr const char* kInvalidRequest = "Requ\xEAte invalide";
  static constexpr const char* kUnknownUser = "Utilisateur inconnu";
  static constexpr const char* kLoginTaken = "Login d\xE9j\xE0 utilis\xE9";
  static constexpr const char* kUnknownRequest = "Requ\xEAte inconnue";
  static constexpr const char* kRegistryFull = "Registre plein";
  static constexpr const char* kRegistryUnavailable = "Registre indisponible";
  /// Beyond this the registry refuses new users: a bound on the memory and
  /// on the file that anyone who reaches the server can make it fill.
  static constexpr std::size_t kMaximumUsers = RegistryFile::kMaximumUsers;

  /// The upload's texts in their wire order: login, e-mail, new password,
  /// previous password, user information, address, city, company, country,
  /// phone, web site, post code, first name, last name.
  using UploadTexts = std::array<std::string, 14>;

  /// New users join the community. Without a file the registry lives in
  /// memory only.
  UserRegistry(std::string community, std::string file);
  UserRegistry(const UserRegistry&) = delete;
  UserRegistry& operator=(const UserRegistry&) = delete;

  /// Takes the file's lock and reads the file, when there is one;
  /// RegistryError when another server holds it or it is damaged.
  void load();

  /// The record of a known login with its password; a new user for a new
  /// login. The header's user is never looked at: the restore runs before
  /// the client knows who it is. The ip is the address the request came
  /// from (the address the client names for itself proves nothing).
  RegistryAnswer restore(const std::string& login, std::uint32_t speed, const std::string& email,
                         const std::string& password, const std::string& ip);
  /// The ip as for restore, kept as the address of the last wake-up: it
  /// proves nothing (the join's proof is the answer's, JoinProofs).
  RegistryAnswer wakeUp(std::uint32_t uid, std::uint32_t speed, const std::string& password, const std::string& ip,
                        std::uint32_t documents);
  /// Whether a user holds the uid: uids are handed out in turn and never
  /// taken back. Asked for every join, so it takes no lock.
  bool isRegistered(std::uint32_t uid) const { return uid != 0 && uid < m_nextUid.load(); }
  /// isKnown tells whether the server's Router knows a peer name: a user
  /// is on line when woken and known.
  RegistryAnswer statistics(std::uint32_t uid, const std::string& password,
                            const std::function<bool(const std::string&)>& isKnown);
  RegistryAnswer asleep(std::uint32_t uid, const std::string& password);
  /// Accepted only with the previous password (the fourth text, or the
  /// third when the fourth is empty): the upload names a uid, and the uid
  /// alone must not let anyone rewrite a user.
  RegistryAnswer update(std::uint32_t uid, const UploadTexts& texts);

  std::size_t size();
  const std::string& community() const { return m_community; }

  static RegistryAnswer error(const char* text);

 private:
  /// Whether the password is the uid's, checked outside the lock; the
  /// hash it was checked against, which check compares under the lock.
  bool verify(std::uint32_t uid, const std::string& password, std::string& hash);
  /// Under the lock: the user of the uid when verify found the password its
  /// own and the hash is still the one verified; else the error.
  RegisteredUser* check(std::uint32_t uid, bool verified, const std::string& hash, RegistryAnswer& refusal);
  /// Writes the file; false when it could not (then nothing is written).
  bool persist();
  static RegistryAnswer myInfos(const RegisteredUser& user);

  const std::string m_community;
  const std::string m_file;
  RegistryLock m_fileLock;
  std::mutex m_lock;
  RegistryContents m_contents;
  std::map<std::string, std::uint32_t> m_byLogin;
  /// m_contents.nextUid, read without the lock.
  std::atomic<std::uint32_t> m_nextUid{1};
};

}  // namespace yvcentral
