/// @brief The stand-in server's register of users: identifiers, records, passwords, who is awake.
#pragma once

#include <array>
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
/// pipe threads, one at a time. With a file, every change is written
/// before it is answered; a change that cannot be written is undone and
/// answered with an error, so that the file never falls behind what a
/// client was told.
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

  /// Where a login stands for a join from an address: a peer name of no
  /// registered user has nothing to be proven against; a registered user's
  /// is proven from the address its last wake-up came from, while it is
  /// awake.
  enum class JoinStanding { unregistered, proven, unproven };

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
  /// The ip as for restore: it becomes the address the user's login is
  /// proven from.
  RegistryAnswer wakeUp(std::uint32_t uid, std::uint32_t speed, const std::string& password, const std::string& ip,
                        std::uint32_t documents);
  /// How the peer name (the login of a user's node) stands for a join from
  /// the address.
  JoinStanding standing(const std::string& peerName, const std::string& ip);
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
  /// The user of the uid when the password is its own; else the error.
  RegisteredUser* check(std::uint32_t uid, const std::string& password, RegistryAnswer& refusal);
  /// Writes the file; false when it could not (then nothing is written).
  bool persist();
  static RegistryAnswer myInfos(const RegisteredUser& user);

  const std::string m_community;
  const std::string m_file;
  RegistryLock m_fileLock;
  std::mutex m_lock;
  RegistryContents m_contents;
  std::map<std::string, std::uint32_t> m_byLogin;
};

}  // namespace yvcentral
