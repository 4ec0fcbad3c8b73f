/// @brief CBrowserFiles: the browsers' files, read without touching them.
#include "views/CBrowserFiles.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// std::getenv returns null when HOME is unset, and a std::string must not be built from null.
std::string home() {
  const char* value = std::getenv("HOME");
  return value != nullptr ? value : "";
}

// True for folders as well as files, so it serves both the profile folder and the databases; links
// are followed.
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

/// A temporary folder of our own (mode 0700), removed on destruction.
class CPrivateFolder {
 public:
  CPrivateFolder() {
    // mkdtemp writes the final name over the six X's, so it needs a writable buffer. m_path is set
    // on success alone: an empty path tells Query that there is no folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "yolvane-browser-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  }
  ~CPrivateFolder() {
    if (m_path.empty()) return;
    std::error_code error;
    // The overload with an error code reports a failure instead of throwing out of the destructor.
    std::filesystem::remove_all(m_path, error);
  }
  // A copy would remove the same folder a second time, or while the other object still uses it.
  CPrivateFolder(const CPrivateFolder&) = delete;
  CPrivateFolder& operator=(const CPrivateFolder&) = delete;
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

bool copyFile(const std::string& from, const std::string& to) {
  std::error_code error;
  return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
}

}  // namespace

// Goes through profiles.ini section by section and prefers, in this order, an install section's
// default that exists on disk, the first profile with Default=1, then the first profile listed.
// With Path=a in one section and Path=b, Default=1 in the next, the answer is the folder b unless
// an install section names another existing one.
std::string CBrowserFiles::FirefoxProfile() {
  const std::string root = home() + "/.mozilla/firefox/";
  std::ifstream ini(root + "profiles.ini");
  if (!ini) return {};
  std::string line;
  std::string path;
  bool relative = true;
  bool isDefault = false;
  std::string chosen;
  std::string first;
  std::string installDefault;
  // Closes a section: its keys may come in any order, so the path can be judged only once the next
  // header or the end of the file is reached. Sections without a Path add nothing.
  auto finish = [&] {
    if (path.empty()) return;
    const std::string full = relative ? root + path : path;
    if (first.empty()) first = full;
    if (isDefault && chosen.empty()) chosen = full;
  };
  bool inInstall = false;
  while (std::getline(ini, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      finish();
      path.clear();
      relative = true;
      isDefault = false;
      inInstall = line.rfind("[Install", 0) == 0;
      continue;
    }
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (inInstall) {
      // Here Default holds a folder relative to the root, while in a profile's section it is the
      // flag "1".
      if (key == "Default" && installDefault.empty()) installDefault = root + value;
      continue;
    }
    if (key == "Path") path = value;
    if (key == "IsRelative") relative = value != "0";
    if (key == "Default") isDefault = value == "1";
  }
  // No header follows the last section, so it is closed here.
  finish();
  if (!installDefault.empty() && exists(installDefault)) return installDefault;
  return !chosen.empty() ? chosen : first;
}

std::string CBrowserFiles::ChromiumProfile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as an unset one is.
  const std::string base = config != nullptr && config[0] == '/' ? config : home() + "/.config";
  return base + "/chromium/Default";
}

bool CBrowserFiles::Query(const std::string& database, const char* sql, const std::vector<std::string>& parameters,
                          const std::function<void(const CRow&)>& row) {
  if (!exists(database)) return false;
  // Declared before the database handle is opened, so on each return the folder is removed after
  // the connection is closed.
  CPrivateFolder folder;
  if (folder.Path().empty()) return false;
  const std::string copy = folder.Path() + "/copy.sqlite";
  if (!copyFile(database, copy)) return false;
  // SQLite finds the log by the database's name plus "-wal"; without it, changes not yet written
  // back to the main file would be missing from the rows.
  if (exists(database + "-wal")) copyFile(database + "-wal", copy + "-wal");
  sqlite3* db = nullptr;
  // Opened read-only, the copy's write-ahead log is still read.
  if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // A failed open can still hand back a handle, which has to be closed.
    sqlite3_close(db);
    return false;
  }
  sqlite3_stmt* statement = nullptr;
  bool ok = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK;
  // SQLite counts parameters from 1: parameters[0] is bound to number 1.
  for (std::size_t i = 0; ok && i < parameters.size(); ++i)
    ok = sqlite3_bind_text(statement, static_cast<int>(i + 1), parameters[i].c_str(),
                           static_cast<int>(parameters[i].size()), SQLITE_TRANSIENT) == SQLITE_OK;
  if (ok) {
    // Reused from row to row, so a callback must copy what it wants to keep.
    CRow current;
    int step = 0;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      const auto columns = static_cast<std::size_t>(sqlite3_column_count(statement));
      current.texts.resize(columns);
      current.numbers.resize(columns);
      for (std::size_t c = 0; c < columns; ++c) {
        const int column = static_cast<int>(c);
        // The text is fetched before its byte count, which then measures the UTF-8 form. A NULL
        // column gives a null pointer and ends as an empty text.
        const unsigned char* text = sqlite3_column_text(statement, column);
        if (text != nullptr)
          current.texts[c].assign(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
        else
          current.texts[c].clear();
        current.numbers[c] = sqlite3_column_int64(statement, column);
      }
      row(current);
    }
    // The loop also ends on an error; SQLITE_DONE alone means that the rows are complete.
    ok = step == SQLITE_DONE;
  }
  // Finalized before the close, which refuses a connection with a statement still open. A null
  // statement is accepted.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return ok;
}
