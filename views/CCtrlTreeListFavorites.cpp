/// @brief CCtrlTreeListFavorites: the favourites folder, one level at a time.
#include "views/CCtrlTreeListFavorites.h"

#include "app/CMainFrame.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"
#include "platform/CYVRegistry.h"
#include "views/CCtrlTreeListUrls.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

constexpr std::size_t kMaxFolder = 4096;
constexpr std::size_t kMaxUrl = 2047;
constexpr off_t kMaxShortcut = 64 * 1024;

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool equalNoCase(const std::string& a, const char* b) {
  const std::string other = b;
  return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

CCtrlTreeListFavorites::CCtrlTreeListFavorites(QWidget* parent) : CCtrlTreeList(parent) {}

std::string CCtrlTreeListFavorites::ExpandVariables(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '$') {
      out += text[i++];
      continue;
    }
    std::size_t start = i + 1;
    std::size_t end = start;
    bool braces = start < text.size() && text[start] == '{';
    if (braces) {
      end = text.find('}', start + 1);
      if (end == std::string::npos) {
        out += text.substr(i);
        break;
      }
      const std::string name = text.substr(start + 1, end - start - 1);
      const char* value = std::getenv(name.c_str());
      if (value != nullptr) out += value;
      i = end + 1;
      continue;
    }
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) != 0 || text[end] == '_')) ++end;
    if (end == start) {
      out += '$';
      ++i;
      continue;
    }
    const char* value = std::getenv(text.substr(start, end - start).c_str());
    if (value != nullptr) out += value;
    i = end;
  }
  return out.size() > kMaxFolder ? std::string() : out;
}

std::string CCtrlTreeListFavorites::FavoritesFolder(bool& bFromSetting) {
  const std::string setting = CYVRegistry().GetString("Options", "Favorites", "");
  bFromSetting = !setting.empty();
  if (bFromSetting) return ExpandVariables(setting.substr(0, kMaxFolder));
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base = data != nullptr && data[0] == '/' ? data : std::string();
  if (base.empty()) {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : "") + "/.local/share";
  }
  return base + "/Kestrova/Yolvane/Favorites";
}

std::string CCtrlTreeListFavorites::ReadShortcutUrl(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxShortcut) return {};
  std::ifstream file(path, std::ios::binary);
  std::string line;
  bool inSection = false;
  while (std::getline(file, line)) {
    line = trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[') {
      const auto close = line.find(']');
      inSection = close != std::string::npos && equalNoCase(trim(line.substr(1, close - 1)), "InternetShortcut");
      continue;
    }
    if (!inSection) continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos || !equalNoCase(trim(line.substr(0, equals)), "URL")) continue;
    std::string url = trim(line.substr(equals + 1));
    if (url.size() > kMaxUrl) url.resize(kMaxUrl);
    return url;
  }
  return {};
}

void CCtrlTreeListFavorites::Fill(const std::string&) {
  SetSystemImageList();
  bool fromSetting = false;
  const std::string folder = FavoritesFolder(fromSetting);
  if (!isDirectory(folder)) {
    if (fromSetting) CMainFrame::ShowMessageText("Favorites folder not found\n", 0);
    return;
  }
  ListFolder(folder, nullptr);
}

void CCtrlTreeListFavorites::ListFolder(const std::string& path, QTreeWidgetItem* parent) {
  if (path.empty()) return;
  CYVWorkSpace* base = Base();
  if (base == nullptr) return;
  std::string folder = path;
  if (folder.back() != '/') folder += '/';
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  // Shortcuts first, then folders, as the folder search gives them.
  std::vector<std::string> folders;
  const int urlIcon = m_sysImageList.IndexOfFileName(QStringLiteral("test.url"));
  for (const std::string& name : names) {
    if (name == "." || name == "..") continue;
    const std::string full = folder + name;
    struct stat st {};
    if (::lstat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      folders.push_back(name);
      continue;
    }
    if (!S_ISREG(st.st_mode) || name[0] == '.') continue;
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".url") != 0) continue;
    const std::string address = ReadShortcutUrl(full);
    const std::string label = name.substr(0, name.size() - 4);
    QTreeWidgetItem* row = InsertRow(label, urlIcon, urlIcon, parent);
    if (!address.empty() && base->DocumentIsKnown(address) != nullptr) {
      SetImported(row, true);
      continue;
    }
    auto* document = new CYVDocument(base);
    document->m_strName = label;
    document->SetURL(address.c_str());
    document->m_strComment = full;
    document->m_strFrom = LocalLogin();
    SetRowItem(row, document);
  }
  const int closed = m_sysImageList.FolderIndex();
  const int open = m_sysImageList.FolderOpenIndex();
  for (const std::string& name : folders) {
    const std::string full = folder + name;
    QTreeWidgetItem* row = InsertRow(name, closed, open, parent);
    if (CYVCenterOfInterest* known = base->CategoryIsKnown(full)) {
      SetImported(row, true);
      RecordOf(row)->m_pKnownItem = known;
    } else {
      auto* category = new CYVCenterOfInterest(base);
      category->m_strName = name;
      category->m_strPath = full;
      SetRowItem(row, category);
    }
    InsertRow("...", row);
    SetRowPath(row, full);
  }
}

void CCtrlTreeListFavorites::OnExpandRow(QTreeWidgetItem* row) {
  if (row == nullptr || row->childCount() == 0) return;
  QTreeWidgetItem* first = row->child(0);
  if (!IsPlaceholder(first)) return;  // listed already
  while (row->childCount() > 0) DeleteRow(row->child(0));
  ListFolder(GetRowPath(row), row);
  CheckChildren(row, row->checkState(0) == Qt::Checked || IsImported(row));
}

bool CCtrlTreeListFavorites::ImportRow(CYVItem* item, CImportResult& result) {
  return LocalImportRow(*this, item, result);
}
