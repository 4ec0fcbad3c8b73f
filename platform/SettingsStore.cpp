/// @brief The settings file: its form, the cache of its contents, the locked
/// and atomic write, the copy of a damaged file.
#include "platform/SettingsStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

namespace yv {
namespace {

constexpr const char* kFileName = "user.reg";
constexpr const char* kLockName = "user.reg.lock";
constexpr const char* kDamagedName = "user.reg.damaged";
constexpr std::string_view kHeader = "YVREG 1";

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

struct Entry {
  std::string name;
  SettingsValue value;
};
struct Section {
  std::string name;
  std::vector<Entry> entries;
};
struct Contents {
  std::vector<Section> sections;
  bool damaged = false;  ///< some lines did not parse
};

Section* FindSection(Contents& contents, std::string_view name) {
  for (Section& s : contents.sections)
    if (SameSettingName(s.name, name)) return &s;
  return nullptr;
}

const Entry* FindEntry(const Section& section, std::string_view name) {
  for (const Entry& e : section.entries)
    if (SameSettingName(e.name, name)) return &e;
  return nullptr;
}

// The case first written is kept, for sections and for names.
void Put(Contents& contents, std::string_view section, std::string_view name, const SettingsValue& value) {
  Section* s = FindSection(contents, section);
  if (s == nullptr) s = &contents.sections.emplace_back(Section{std::string(section), {}});
  for (Entry& e : s->entries)
    if (SameSettingName(e.name, name)) {
      e.value = value;
      return;
    }
  s->entries.push_back(Entry{std::string(name), value});
}

// --- The text form ---------------------------------------------------------

void AppendEscaped(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u >= 0x7F) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads escaped text from line[pos] up to an unescaped '"' (when quoted) or
// the end of the line; pos ends after the closing quote.
bool ReadEscaped(std::string_view line, std::size_t& pos, bool quoted, std::string& out) {
  out.clear();
  while (pos < line.size()) {
    char c = line[pos++];
    if (c == '"') return quoted;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (pos >= line.size()) return false;
    char e = line[pos++];
    if (e == '\\' || e == '"') {
      out += e;
    } else if (e == 'x' && pos + 2 <= line.size() && HexDigit(line[pos]) >= 0 && HexDigit(line[pos + 1]) >= 0) {
      out += static_cast<char>(HexDigit(line[pos]) * 16 + HexDigit(line[pos + 1]));
      pos += 2;
    } else {
      return false;
    }
  }
  return !quoted;
}

bool ParseValue(std::string_view rest, SettingsValue& value) {
  constexpr std::string_view kSz = "=sz:\"";
  constexpr std::string_view kDWord = "=dword:";
  if (rest.substr(0, kSz.size()) == kSz) {
    std::size_t pos = kSz.size();
    value.type = SettingsValue::String;
    return ReadEscaped(rest, pos, true, value.text) && pos == rest.size();
  }
  if (rest.substr(0, kDWord.size()) == kDWord && rest.size() == kDWord.size() + 8) {
    std::uint32_t number = 0;
    for (char c : rest.substr(kDWord.size())) {
      int digit = HexDigit(c);
      if (digit < 0) return false;
      number = number * 16 + static_cast<std::uint32_t>(digit);
    }
    value.type = SettingsValue::DWord;
    value.dword = number;
    return true;
  }
  return false;
}

// One line; current is the index of the section being read, -1 before the first.
bool ParseLine(std::string_view line, Contents& contents, int& current) {
  if (line.front() == '[') {
    if (line.size() < 2 || line.back() != ']') return false;
    std::string name;
    std::size_t pos = 0;
    if (!ReadEscaped(line.substr(1, line.size() - 2), pos, false, name)) return false;
    Section* s = FindSection(contents, name);
    if (s == nullptr) s = &contents.sections.emplace_back(Section{name, {}});
    current = static_cast<int>(s - contents.sections.data());
    return true;
  }
  if (line.front() != '"' || current < 0) return false;
  std::size_t pos = 1;
  std::string name;
  SettingsValue value;
  if (!ReadEscaped(line, pos, true, name) || !ParseValue(line.substr(pos), value)) return false;
  Put(contents, contents.sections[static_cast<std::size_t>(current)].name, name, value);
  return true;
}

Contents Parse(const std::string& bytes) {
  Contents contents;
  int current = -1;
  bool first = true;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // edited with CR LF
    if (first) {
      first = false;
      if (line == kHeader) continue;
      contents.damaged = true;  // no header: still take what reads
    }
    if (line.empty()) continue;
    if (!ParseLine(line, contents, current)) contents.damaged = true;
  }
  return contents;
}

std::string Serialize(const Contents& contents) {
  std::string out(kHeader);
  out += '\n';
  for (const Section& s : contents.sections) {
    out += '[';
    AppendEscaped(out, s.name);
    out += "]\n";
    for (const Entry& e : s.entries) {
      out += '"';
      AppendEscaped(out, e.name);
      out += "\"=";
      if (e.value.type == SettingsValue::String) {
        out += "sz:\"";
        AppendEscaped(out, e.value.text);
        out += "\"\n";
      } else {
        char number[16];
        std::snprintf(number, sizeof number, "%08x", static_cast<unsigned>(e.value.dword));
        out += "dword:";
        out += number;
        out += '\n';
      }
    }
  }
  return out;
}

// --- Files -----------------------------------------------------------------

// What tells one version of the file from another.
struct FileId {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtimeSec = 0;
  std::int64_t mtimeNsec = 0;

  static FileId Of(const struct stat& st) {
    return FileId{true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  }
  bool operator==(const FileId&) const = default;
};

std::string FilePath(const std::string& folder, const char* name) {
  return folder + "/" + name;
}

// The file's identity; a missing file is a valid answer (exists false).
bool StatFile(const std::string& path, FileId& id) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    id = FileId::Of(st);
    return true;
  }
  id = FileId{};
  return errno == ENOENT || errno == ENOTDIR;
}

bool ReadAll(const std::string& path, std::string& bytes, FileId& id) {
  bytes.clear();
  id = FileId{};
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) id = FileId::Of(st);
  char buffer[65536];
  while (ok) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ok = false;
    }
  }
  ::close(fd);
  return ok;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Each missing folder of the path is made private to the user.
bool MakeFolders(const std::string& folder) {
  struct stat st;
  for (std::size_t slash = 0; slash != std::string::npos;) {
    slash = folder.find('/', slash + 1);
    std::string part = folder.substr(0, slash);
    if (::stat(part.c_str(), &st) == 0) continue;
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes a temporary file beside the target, syncs it and renames it over the
// target, then syncs the folder: a crash leaves the old file or the new one,
// never half of one. id receives the new file's identity.
bool ReplaceFile(const std::string& folder, const char* name, const std::string& bytes, FileId& id) {
  std::string target = FilePath(folder, name);
  std::string temp = target + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0 && ::fstat(fd, &st) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  id = FileId::Of(st);
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// --- The cache ---------------------------------------------------------------

// What was last read from or written to the file, so that a read parses the
// file again only when it changed on disk. One per process; the mutex also
// keeps the threads' writes apart (the flock keeps the processes' apart).
struct Cache {
  std::mutex mutex;
  std::string folder;
  bool valid = false;
  FileId id;
  Contents contents;
};

Cache& cache() {
  static Cache* c = new Cache;  // never destroyed: settings may be read at exit
  return *c;
}

bool Refresh(Cache& c, const std::string& folder) {
  if (c.folder != folder) {
    c.folder = folder;
    c.valid = false;
  }
  std::string path = FilePath(folder, kFileName);
  FileId id;
  if (!StatFile(path, id)) return false;
  if (c.valid && id == c.id) return true;
  std::string bytes;
  if (!ReadAll(path, bytes, c.id)) {
    c.valid = false;
    return false;
  }
  c.contents = Parse(bytes);
  c.valid = true;
  return true;
}

class FileLock {
 public:
  explicit FileLock(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      ::close(m_fd);
      m_fd = -1;
    }
  }
  ~FileLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing releases the flock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return m_fd >= 0; }

 private:
  int m_fd;
};

}  // namespace

bool SameSettingName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

std::string SettingsFolder() {
  auto trimmed = [](std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  };
  const char* own = std::getenv("YV_CONFIG_DIR");
  if (own != nullptr && *own != '\0') return trimmed(own);
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') {  // a relative one is invalid and ignored
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    std::string homeFolder = home != nullptr ? home : "";
    if (homeFolder.empty()) {
      struct passwd pw;
      struct passwd* found = nullptr;
      char buffer[4096];
      if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
          found->pw_dir != nullptr)
        homeFolder = found->pw_dir;
    }
    if (homeFolder.empty()) return std::string();
    base = trimmed(homeFolder) + "/.config";
  }
  return trimmed(base) + "/Kestrova/Yolvane";
}

bool ReadSetting(const std::string& section, const std::string& name, SettingsValue& out) {
  std::string folder = SettingsFolder();
  if (folder.empty()) return false;
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  if (!Refresh(c, folder)) return false;
  Section* s = FindSection(c.contents, section);
  const Entry* e = s != nullptr ? FindEntry(*s, name) : nullptr;
  if (e == nullptr) return false;
  out = e->value;
  return true;
}

bool WriteSetting(const std::string& section, const std::string& name, const SettingsValue& value) {
  std::string folder = SettingsFolder();
  if (folder.empty() || !MakeFolders(folder)) return false;
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  c.valid = false;  // until the new file is known
  FileLock fileLock(FilePath(folder, kLockName));
  if (!fileLock.Held()) return false;
  // Another process may have written since this one last read.
  std::string bytes;
  FileId id;
  if (!ReadAll(FilePath(folder, kFileName), bytes, id)) return false;
  Contents contents = Parse(bytes);
  if (contents.damaged) {
    // What does not parse would be lost by the rewrite: keep a copy first.
    FileId copyId;
    if (!ReplaceFile(folder, kDamagedName, bytes, copyId)) return false;
    std::fprintf(stderr, "Settings file %s has lines that cannot be read; it was copied to %s\n",
                 FilePath(folder, kFileName).c_str(), FilePath(folder, kDamagedName).c_str());
    contents.damaged = false;
  }
  Put(contents, section, name, value);
  if (!ReplaceFile(folder, kFileName, Serialize(contents), id)) return false;
  c.folder = folder;
  c.contents = std::move(contents);
  c.id = id;
  c.valid = true;
  return true;
}

}  // namespace yv
