/// @brief The stand-in server's register of users: identifiers, records, passwords, who is awake.
#include "central/UserRegistry.h"

#include <cstdio>
#include <utility>

#include "central/RegistryText.h"
#include "peerseek/ServerKinds.h"

namespace yvcentral {

// Keeps the users in memory, answers requests about them and writes the whole registry to its file
// after a change. Requests that carry a password go through two steps: verify computes the slow
// hash without holding m_lock, then check, under m_lock, confirms that the user still exists with
// the same hash. A change is made in memory first and undone if persist fails, so memory and file
// keep telling the same story. m_byLogin is the index from login to uid and has to follow each
// change of m_contents.
UserRegistry::UserRegistry(std::string community, std::string file)
    : m_community(std::move(community)), m_file(std::move(file)) {}

void UserRegistry::load() {
  if (m_file.empty()) return;
  // Locked before reading, so that no other server can replace the file between the read and this
  // server's first write. A RegistryError from here or from the read leaves the users in memory
  // untouched.
  m_fileLock.take(m_file);
  RegistryContents contents = RegistryFile::read(m_file);
  std::lock_guard<std::mutex> guard(m_lock);
  m_contents = std::move(contents);
  m_byLogin.clear();
  for (const auto& [uid, user] : m_contents.users) m_byLogin[user.login] = uid;
  m_nextUid = m_contents.nextUid;
}

std::size_t UserRegistry::size() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_contents.users.size();
}

RegistryAnswer UserRegistry::error(const char* text) {
  RegistryAnswer answer;
  answer.kind = YVSRV_ERROR;
  answer.error = text;
  return answer;
}

RegistryAnswer UserRegistry::myInfos(const RegisteredUser& user) {
  RegistryAnswer answer;
  answer.kind = YVSRV_MY_INFOS;
  answer.uid = user.uid;
  // A copy of the record, password hash included, so the answer stays usable after the caller
  // releases m_lock.
  answer.record = user;
  return answer;
}

// The caller holds m_lock, as the contents are read here, and must undo its change when this
// returns false. Without a file name the registry lives in memory only and this succeeds.
bool UserRegistry::persist() {
  if (m_file.empty()) return true;
  std::string reason;
  if (RegistryFile::write(m_file, m_contents, reason)) return true;
  std::fprintf(stderr, "yvcentral: the registry file %s cannot be written: %s\n", m_file.c_str(), reason.c_str());
  return false;
}

// Copies the stored hash under m_lock and does the slow work after releasing it, so that other
// requests need not wait. The hash text handed back tells check which password was tested; for an
// unknown uid it stays as it was.
bool UserRegistry::verify(std::uint32_t uid, const std::string& password, std::string& hash) {
  PasswordHash stored;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_contents.users.find(uid);
    if (found == m_contents.users.end()) return false;
    stored = found->second.password;
  }
  hash = stored.toText();
  return stored.matches(password);
}

// The caller holds m_lock and may use the returned pointer only while it does. On null, the
// refusal holds the answer to send.
RegisteredUser* UserRegistry::check(std::uint32_t uid, bool verified, const std::string& hash,
                                    RegistryAnswer& refusal) {
  const auto found = m_contents.users.find(uid);
  if (found == m_contents.users.end()) {
    refusal = error(kUnknownUser);
    return nullptr;
  }
  // A password changed since the check is checked against the new one
  // next time.
  if (!verified || found->second.password.toText() != hash) {
    refusal = error(kWrongPassword);
    return nullptr;
  }
  return &found->second;
}

RegistryAnswer UserRegistry::restore(const std::string& login, std::uint32_t speed, const std::string& email,
                                     const std::string& password, const std::string& ip) {
  if (login.empty() || password.empty()) return error(kInvalidRequest);
  // 0 stands for an unknown login, since no user has uid 0.
  std::uint32_t knownUid = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto known = m_byLogin.find(login);
    if (known != m_byLogin.end()) knownUid = known->second;
  }
  if (knownUid != 0) {
    std::string hash;
    const bool verified = verify(knownUid, password, hash);
    std::lock_guard<std::mutex> guard(m_lock);
    RegistryAnswer refusal;
    // Looked up again by uid, because the lock was released while the password was being hashed.
    const RegisteredUser* user = check(knownUid, verified, hash, refusal);
    if (user == nullptr) return refusal;
    return myInfos(*user);
  }
  // A new login: hashed before the lock, as a check would be.
  const PasswordHash hashed = PasswordHash::make(password);
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_byLogin.count(login) != 0) {
    // Registered meanwhile by a request of the same moment: the password
    // is checked against that one's next time.
    return error(kLoginTaken);
  }
  // The last uid handed out is 0xFFFFFFFE: the next uid then reaches 0xFFFFFFFF and stays there,
  // instead of wrapping to 0, which the file's parser refuses.
  if (m_contents.users.size() >= kMaximumUsers || m_contents.nextUid == 0xFFFFFFFFu) return error(kRegistryFull);
  RegisteredUser user;
  user.uid = m_contents.nextUid;
  user.login = login;
  user.email = email;
  user.password = hashed;
  user.speed = speed;
  user.group = m_community;
  user.ip = ip;
  const std::uint32_t uid = user.uid;
  m_contents.users.emplace(uid, user);
  // Raised before the write, because the file must name a next uid above that of its newest user.
  ++m_contents.nextUid;
  if (!persist()) {
    m_contents.users.erase(uid);
    --m_contents.nextUid;
    return error(kRegistryUnavailable);
  }
  // Index and m_nextUid are set only after the write has succeeded, so the failure path above has
  // nothing to undo in them.
  m_byLogin[login] = uid;
  m_nextUid = m_contents.nextUid;
  return myInfos(user);
}

RegistryAnswer UserRegistry::wakeUp(std::uint32_t uid, std::uint32_t speed, const std::string& password,
                                    const std::string& ip, std::uint32_t documents) {
  std::string hash;
  const bool verified = verify(uid, password, hash);
  std::lock_guard<std::mutex> guard(m_lock);
  RegistryAnswer answer;
  RegisteredUser* user = check(uid, verified, hash, answer);
  if (user == nullptr) return answer;
  // A copy of the whole record, put back if the file cannot be written.
  const RegisteredUser before = *user;
  user->woken = true;
  user->speed = speed;
  user->ip = ip;
  user->documents = documents;
  if (!persist()) {
    *user = before;
    return error(kRegistryUnavailable);
  }
  // The proof is not filled in here.
  answer.kind = YVSRV_REGISTERED;
  answer.uid = uid;
  return answer;
}

RegistryAnswer UserRegistry::statistics(std::uint32_t uid, const std::string& password,
                                        const std::function<bool(const std::string&)>& isKnown) {
  std::string hash;
  const bool verified = verify(uid, password, hash);
  std::lock_guard<std::mutex> guard(m_lock);
  RegistryAnswer answer;
  if (check(uid, verified, hash, answer) == nullptr) return answer;
  answer.kind = YVSRV_STATS;
  answer.users = static_cast<std::uint32_t>(m_contents.users.size());
  for (const auto& [id, user] : m_contents.users) {
    // The woken flag is stored in the file and so outlasts a restart; a user counts as online only
    // if isKnown confirms the peer name too. The callback runs under m_lock, which is not
    // recursive, so it must not call back into this registry.
    if (user.woken && isKnown(user.peerName())) ++answer.online;
    // Sums over all users, asleep or not.
    answer.documents += user.documents;
  }
  return answer;
}

RegistryAnswer UserRegistry::asleep(std::uint32_t uid, const std::string& password) {
  std::string hash;
  const bool verified = verify(uid, password, hash);
  std::lock_guard<std::mutex> guard(m_lock);
  RegistryAnswer answer;
  RegisteredUser* user = check(uid, verified, hash, answer);
  if (user == nullptr) return answer;
  // A user already asleep gets the same answer without a rewrite of the file.
  if (user->woken) {
    user->woken = false;
    if (!persist()) {
      user->woken = true;
      return error(kRegistryUnavailable);
    }
  }
  answer.kind = YVSRV_OK;
  return answer;
}

RegistryAnswer UserRegistry::update(std::uint32_t uid, const UploadTexts& texts) {
  const std::string& login = texts[0];
  const std::string& newPassword = texts[2];
  // With no previous password given, the new one must itself be the current password: that is an
  // update which keeps it.
  const std::string& previous = texts[3].empty() ? texts[2] : texts[3];
  std::string hash;
  const bool verified = verify(uid, previous, hash);
  // Made before m_lock is taken, as this is a second slow hash, and only after a correct password,
  // so that a wrong one costs a single derivation.
  const PasswordHash hashed = verified && !newPassword.empty() ? PasswordHash::make(newPassword) : PasswordHash();
  std::lock_guard<std::mutex> guard(m_lock);
  RegistryAnswer answer;
  RegisteredUser* user = check(uid, verified, hash, answer);
  if (user == nullptr) return answer;
  // A record without a login or a password could never be restored.
  if (login.empty() || newPassword.empty()) return error(kInvalidRequest);
  const auto owner = m_byLogin.find(login);
  // Finding the user's own uid is fine: the login is simply unchanged.
  if (owner != m_byLogin.end() && owner->second != uid) return error(kLoginTaken);
  const RegisteredUser before = *user;
  // Only what the upload carries is replaced; uid, group, speed, ip, documents and the woken flag
  // stay.
  user->login = login;
  user->email = texts[1];
  user->password = hashed;
  user->userInfo = texts[4];
  user->address = texts[5];
  user->city = texts[6];
  user->company = texts[7];
  user->country = texts[8];
  user->phone = texts[9];
  user->web = texts[10];
  user->zip = texts[11];
  user->firstName = texts[12];
  user->lastName = texts[13];
  if (!persist()) {
    *user = before;
    return error(kRegistryUnavailable);
  }
  // Left until the write has succeeded. The old login is dropped from the index, which frees it
  // for others and stops it leading to this user.
  if (before.login != login) {
    m_byLogin.erase(before.login);
    m_byLogin[login] = uid;
  }
  answer.kind = YVSRV_OK;
  return answer;
}

}  // namespace yvcentral
