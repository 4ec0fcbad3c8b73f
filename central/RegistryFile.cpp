/// @brief The registry's file: a versioned text file, one user a line, replaced whole after each change.
#include "central/RegistryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "central/RegistryText.h"

namespace yvcentral {

namespace {

// Turns a registry into text and back, and moves that text to and from disk. On the way out write
// calls format, which calls userLine for each user; on the way in read calls parse, which calls
// parseUser for each line. Both directions take the position of a text field from textField, so
// they agree on the layout. Parsing is strict: the first thing wrong throws through damaged and no
// partial registry is returned.
constexpr const char* kHeader = "yvcentral-registry 1";
constexpr const char* kNext = "next ";
// Counts the uid at position 0 up to the woken flag at position 18. A change here or in textField
// changes the format, and files already written would no longer parse.
constexpr std::size_t kUserFields = 19;
/// A file larger than the largest registry can be is not one of ours;
/// refused before it is read into memory.
constexpr off_t kMaximumFileBytes = 1024L * 1024 * 1024;

/// The text field at a position of a user line, or null for the others.
std::string RegisteredUser::*textField(std::size_t index) {
  switch (index) {
    case 1: return &RegisteredUser::login;
    case 2: return &RegisteredUser::email;
    case 5: return &RegisteredUser::firstName;
    case 6: return &RegisteredUser::lastName;
    case 7: return &RegisteredUser::company;
    case 8: return &RegisteredUser::address;
    case 9: return &RegisteredUser::zip;
    case 10: return &RegisteredUser::city;
    case 11: return &RegisteredUser::country;
    case 12: return &RegisteredUser::web;
    case 13: return &RegisteredUser::phone;
    case 14: return &RegisteredUser::userInfo;
    case 15: return &RegisteredUser::group;
    case 16: return &RegisteredUser::ip;
    default: return nullptr;
  }
}

std::string userLine(const RegisteredUser& user) {
  std::string line = std::to_string(user.uid);
  for (std::size_t i = 1; i < kUserFields; ++i) {
    line += '\t';
    if (std::string RegisteredUser::*text = textField(i)) {
      line += escapeField(user.*text);
    } else if (i == 3) {
      // Needs no escaping: the hash text consists of the scheme name, digits, hexadecimal and "$",
      // so it holds no tab or line feed.
      line += user.password.toText();
    } else if (i == 4) {
      line += std::to_string(user.speed);
    } else if (i == 17) {
      line += std::to_string(user.documents);
    } else {
      // Position 18 is the only one left for this branch.
      line += user.woken ? "1" : "0";
    }
  }
  return line + "\n";
}

// The line number counts from 1. Being noreturn, it lets the parsers go on after a failed test
// without a return of their own.
[[noreturn]] void damaged(std::size_t line, const std::string& why) {
  throw RegistryError("line " + std::to_string(line) + ": " + why);
}

RegisteredUser parseUser(const std::string& line, std::size_t number) {
  const std::vector<std::string> fields = splitFields(line, '\t');
  if (fields.size() != kUserFields) damaged(number, "a user line has " + std::to_string(kUserFields) + " fields");
  RegisteredUser user;
  // Read as a number first, so that a value such as 2 is refused rather than taken for true.
  std::uint32_t woken = 0;
  if (!parseNumber(fields[0], user.uid) || user.uid == 0) damaged(number, "bad uid");
  if (!user.password.fromText(fields[3])) damaged(number, "bad password hash");
  if (!parseNumber(fields[4], user.speed)) damaged(number, "bad speed");
  if (!parseNumber(fields[17], user.documents)) damaged(number, "bad document count");
  if (!parseNumber(fields[18], woken) || woken > 1) damaged(number, "bad woken flag");
  user.woken = woken == 1;
  for (std::size_t i = 1; i < kUserFields; ++i) {
    std::string RegisteredUser::*text = textField(i);
    if (text == nullptr) continue;
    if (!unescapeField(fields[i], user.*text)) damaged(number, "badly escaped text");
    // The limit counts bytes after unescaping: 1023 control bytes take 4092 characters in the file
    // and still pass.
    if ((user.*text).size() > RegistryFile::kMaximumText) damaged(number, "text too long");
  }
  if (user.login.empty()) damaged(number, "empty login");
  return user;
}

}  // namespace

std::string RegistryFile::format(const RegistryContents& contents) {
  std::string text = std::string(kHeader) + "\n" + kNext + std::to_string(contents.nextUid) + "\n";
  for (const auto& [uid, user] : contents.users) text += userLine(user);
  return text;
}

RegistryContents RegistryFile::parse(const std::string& text) {
  // Each line feed ends a line, so an empty registry, "header LF next LF", splits into 3 parts
  // with the last one empty. A file cut off inside a line has a last part that is not empty and is
  // refused below.
  const std::vector<std::string> lines = splitFields(text, '\n');
  if (lines[0] != kHeader) damaged(1, "not a registry file of this version");
  // The last line ends with its line feed: the part after it is empty.
  if (lines.size() < 3 || !lines.back().empty()) damaged(lines.size(), "the file does not end with a whole line");
  RegistryContents contents;
  // The rfind from position 0 tests for the prefix. It must come first: once it holds, the line is
  // at least as long as kNext and substr cannot throw.
  if (lines[1].rfind(kNext, 0) != 0 || !parseNumber(lines[1].substr(std::strlen(kNext)), contents.nextUid) ||
      contents.nextUid == 0) {
    damaged(2, "bad next uid");
  }
  // The users are keyed by uid, so a login given twice needs a set of its own to show.
  std::set<std::string> logins;
  for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
    RegisteredUser user = parseUser(lines[i], i + 1);
    if (contents.users.size() >= kMaximumUsers) damaged(i + 1, "more users than a registry holds");
    // Keeps the next uid above each uid in use; otherwise a new user could be given the uid of an
    // existing one.
    if (user.uid >= contents.nextUid) damaged(i + 1, "uid not below the next uid");
    if (!logins.insert(user.login).second) damaged(i + 1, "login given twice");
    // Copied beforehand, so that the key does not depend on the object being moved from.
    const std::uint32_t uid = user.uid;
    if (!contents.users.emplace(uid, std::move(user)).second) damaged(i + 1, "uid given twice");
  }
  return contents;
}

RegistryContents RegistryFile::read(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is a first start and gives no users and next uid 1. Other errors must throw:
    // taken for an empty registry, they would let the next write replace the real one.
    if (errno == ENOENT) return RegistryContents();
    throw RegistryError(std::string("cannot be read: ") + std::strerror(errno));
  }
  struct stat status {};
  std::string text;
  // Tested on the open descriptor, not on the path, so that it concerns the very file read below.
  bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= kMaximumFileBytes;
  if (ok) {
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) ok = false;
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  if (!ok) throw RegistryError("cannot be read: not a regular file of a registry's size");
  return parse(text);
}

bool RegistryFile::write(const std::string& path, const RegistryContents& contents, std::string& reason) {
  const std::string text = format(contents);
  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  // Whatever the umask, and also for a temporary file left by a crash.
  bool ok = ::fchmod(fd, 0600) == 0;
  // A write may take only part of the text; done counts the bytes written so far and the next
  // round goes on from there.
  std::size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) ok = false;
    if (put > 0) done += static_cast<std::size_t>(put);
  }
  // Must precede the rename: otherwise a crash could leave the registry's name on a file whose
  // contents had not reached the disk.
  ok = ok && ::fsync(fd) == 0;
  // Taken before close, which may change errno.
  if (!ok) reason = std::strerror(errno);
  ::close(fd);
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
    reason = std::strerror(errno);
    ok = false;
  }
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

}  // namespace yvcentral
