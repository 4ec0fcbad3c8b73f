/// @brief CCtrlTreeListFavorites: the favourites folder, one level at a time.
#include "views/CCtrlTreeListFavorites.h"

#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"
#include "platform/CYVRegistry.h"
#include "views/CBrowserFiles.h"
#include "views/CCtrlTreeListUrls.h"
#include "views/IViewHost.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace {

// Builds rows for a favourites folder on disk and for the bookmarks of Firefox and Chromium. Fill
// lists the top disk level, reads both bookmark trees whole into memory and adds one row per
// browser that has any. A folder row carries a path and a "..." child; OnExpandRow swaps that
// child for the real level, and the start of the path decides whether ListBookmarks or ListFolder
// makes it. m_folders points into m_firefox and m_chromium, so it must be rebuilt whenever either
// tree is replaced.
constexpr std::size_t kMaxFolder = 4096;
constexpr std::size_t kMaxUrl = 2047;
constexpr off_t kMaxShortcut = 64 * 1024;
constexpr qint64 kMaxBookmarksFile = 32LL * 1024 * 1024;
// OnExpandRow tells bookmark rows from disk rows by these prefixes, which also begin the paths
// given to CategoryIsKnown.
const std::string kFirefoxKey = "firefox-bookmarks:";
const std::string kChromiumKey = "chromium-bookmarks:";

/// UTF-8 from the browsers as Latin-1.
std::string latin1(const QString& text) {
  return text.toLatin1().toStdString();
}
std::string latin1(const std::string& utf8) {
  return latin1(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool equalNoCase(const std::string& a, const char* b) {
  const std::string other = b;
  return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           // tolower is undefined for negative values other than EOF, which a plain char above
           // 0x7F may give; hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

CCtrlTreeListFavorites::CCtrlTreeListFavorites(IViewHost* host, QWidget* parent) : CCtrlTreeList(host, parent) {}

// Goes over the text once; inserted values are not scanned again, so a "$" inside a value stays.
// With NAME=abc, "$NAME/x" gives "abc/x" and "${NAME}s" gives "abcs". An unset variable leaves
// nothing behind.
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
      // For "${HOME}/f" start is 1 and end is 6, so the name is the 4 characters from index 2 and
      // the scan resumes at 7.
      const std::string name = text.substr(start + 1, end - start - 1);
      const char* value = std::getenv(name.c_str());
      if (value != nullptr) out += value;
      i = end + 1;
      continue;
    }
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) != 0 || text[end] == '_')) ++end;
    if (end == start) {
      // No name follows, so the "$" is kept as text; going on to the lookup below would drop it.
      out += '$';
      ++i;
      continue;
    }
    const char* value = std::getenv(text.substr(start, end - start).c_str());
    if (value != nullptr) out += value;
    i = end;
  }
  // A result of 4,096 bytes still passes; a longer one becomes empty rather than cut, and Fill
  // then finds no such folder.
  return out.size() > kMaxFolder ? std::string() : out;
}

std::string CCtrlTreeListFavorites::FavoritesFolder(bool& bFromSetting) {
  const std::string setting = CYVRegistry().GetString("Options", "Favorites", "");
  // Set even when the expansion below comes out empty: Fill reports a missing folder only when the
  // setting named it, and passes over a missing default in silence.
  bFromSetting = !setting.empty();
  if (bFromSetting) return ExpandVariables(setting.substr(0, kMaxFolder));
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME counts as unset, as the XDG rules ask, and HOME is used instead.
  std::string base = data != nullptr && data[0] == '/' ? data : std::string();
  if (base.empty()) {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : "") + "/.local/share";
  }
  return base + "/Kestrova/Yolvane/Favorites";
}

std::string CCtrlTreeListFavorites::ReadShortcutUrl(const std::string& path) {
  struct stat st {};
  // The type is checked before opening, because opening a FIFO could block until something writes
  // to it.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxShortcut) return {};
  std::ifstream file(path, std::ios::binary);
  std::string line;
  bool inSection = false;
  while (std::getline(file, line)) {
    line = trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[') {
      const auto close = line.find(']');
      // For "[InternetShortcut]" close is 17, so 16 characters from index 1 are compared. Any
      // other header, or one without "]", ends the section.
      inSection = close != std::string::npos && equalNoCase(trim(line.substr(1, close - 1)), "InternetShortcut");
      continue;
    }
    if (!inSection) continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos || !equalNoCase(trim(line.substr(0, equals)), "URL")) continue;
    // Only the first "=" splits the line, so an address with "=" in its query stays whole.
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
  if (isDirectory(folder))
    ListFolder(folder, nullptr);
  else if (fromSetting)
    if (Host() != nullptr) Host()->ShowMessageText("Favorites folder not found\n", 0);
  // Then the browsers' bookmarks, where there are any.
  m_folders.clear();
  // m_folders is already empty here because its pointers lead into the trees replaced next; it is
  // filled again only when both are in their members.
  const std::string profile = CBrowserFiles::FirefoxProfile();
  m_firefox = profile.empty() ? CBookmark() : ReadFirefoxBookmarks(profile + "/places.sqlite");
  m_chromium = ReadChromiumBookmarks(CBrowserFiles::ChromiumProfile() + "/Bookmarks");
  IndexFolders(m_firefox, kFirefoxKey, kFirefoxKey);
  IndexFolders(m_chromium, kChromiumKey, kChromiumKey);
  if (!m_firefox.children.empty()) AddFolderRow("Firefox", kFirefoxKey, nullptr);
  if (!m_chromium.children.empty()) AddFolderRow("Chromium", kChromiumKey, nullptr);
}

// Under the key "chromium-bookmarks:" a top folder "A" gets "chromium-bookmarks:A" and its
// subfolder "B" gets "chromium-bookmarks:A/B"; no "/" follows the key itself.
std::string CCtrlTreeListFavorites::BookmarkPath(const std::string& key, const std::string& parentPath,
                                                 const std::string& title) {
  return parentPath == key ? key + title : parentPath + "/" + title;
}

// Files folders under the path their rows will carry, the root under the bare key. ListBookmarks
// looks folders up by that path, so both sides must go on using BookmarkPath.
void CCtrlTreeListFavorites::IndexFolders(const CBookmark& folder, const std::string& key, const std::string& path) {
  m_folders.emplace(path, &folder);
  for (const CBookmark& child : folder.children)
    if (child.bFolder) IndexFolders(child, key, BookmarkPath(key, path, child.strTitle));
}

CCtrlTreeListFavorites::CBookmark CCtrlTreeListFavorites::ReadFirefoxBookmarks(const std::string& places) {
  struct CFlat {
    std::int64_t id;
    std::int64_t parent;
    CBookmark mark;
  };
  std::vector<CFlat> flat;
  CBrowserFiles::Query(places,
                       "SELECT b.id, b.parent, b.type, COALESCE(b.title, ''), COALESCE(p.url, '') "
                       "FROM moz_bookmarks b LEFT JOIN moz_places p ON p.id = b.fk ORDER BY b.parent, b.position",
                       {}, [&](const CBrowserFiles::CRow& row) {
                         CFlat entry{row.numbers[0], row.numbers[1], {}};
                         entry.mark.bFolder = row.numbers[2] == 2;
                         entry.mark.strTitle = latin1(row.texts[3]);
                         entry.mark.strUrl = latin1(row.texts[4]);
                         // Type 1 is a bookmark and 2 a folder; other types, such as separators,
                         // are left out.
                         if (row.numbers[2] == 1 || entry.mark.bFolder) flat.push_back(std::move(entry));
                       });
  // The tree from the parent links, from the root (the folder without parent).
  std::map<std::int64_t, std::vector<std::size_t>> byParent;
  std::int64_t root = -1;
  for (std::size_t i = 0; i < flat.size(); ++i) {
    byParent[flat[i].parent].push_back(i);
    // The first folder with parent 0 is the root; if there is none, root stays -1 and the tree
    // returned is empty.
    if (flat[i].parent == 0 && flat[i].mark.bFolder && root < 0) root = flat[i].id;
  }
  CBookmark tree;
  tree.bFolder = true;
  std::set<std::int64_t> seen;
  std::function<void(std::int64_t, CBookmark&)> build = [&](std::int64_t id, CBookmark& into) {
    if (!seen.insert(id).second) return;  // a loop in a damaged file
    // byParent[id] may add an empty entry during the recursion; std::map leaves the other entries
    // in place, so the lists being walked further up stay valid.
    for (std::size_t i : byParent[id]) {
      CBookmark child = flat[i].mark;
      if (child.bFolder) build(flat[i].id, child);
      into.children.push_back(std::move(child));
    }
  };
  if (root >= 0) build(root, tree);
  return tree;
}

CCtrlTreeListFavorites::CBookmark CCtrlTreeListFavorites::ReadChromiumBookmarks(const std::string& path) {
  CBookmark tree;
  tree.bFolder = true;
  QFile file(QString::fromLocal8Bit(path.c_str()));
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBookmarksFile) return tree;
  const QJsonDocument json = QJsonDocument::fromJson(file.read(kMaxBookmarksFile));
  const QJsonObject roots = json.object().value(QStringLiteral("roots")).toObject();
  std::function<void(const QJsonObject&, CBookmark&, int)> build = [&](const QJsonObject& node, CBookmark& into,
                                                                       int depth) {
    // Limits the recursion on deeply nested files. The roots are depth 1; a folder at depth 65 is
    // kept but without its children.
    if (depth > 64) return;
    for (const QJsonValue& value : node.value(QStringLiteral("children")).toArray()) {
      const QJsonObject child = value.toObject();
      CBookmark mark;
      mark.strTitle = latin1(child.value(QStringLiteral("name")).toString());
      const QString type = child.value(QStringLiteral("type")).toString();
      if (type == QStringLiteral("folder")) {
        mark.bFolder = true;
        build(child, mark, depth + 1);
      } else if (type == QStringLiteral("url")) {
        mark.strUrl = latin1(child.value(QStringLiteral("url")).toString());
      } else {
        continue;
      }
      into.children.push_back(std::move(mark));
    }
  };
  // Read by name, so the order of the rows is fixed and other members of "roots" are ignored. A
  // root that is present is added even when it holds no bookmarks.
  for (const char* name : {"bookmark_bar", "other", "synced"}) {
    const QJsonObject root = roots.value(QLatin1String(name)).toObject();
    if (root.isEmpty()) continue;
    CBookmark folder;
    folder.bFolder = true;
    folder.strTitle = latin1(root.value(QStringLiteral("name")).toString());
    build(root, folder, 1);
    tree.children.push_back(std::move(folder));
  }
  return tree;
}

QTreeWidgetItem* CCtrlTreeListFavorites::AddFolderRow(const std::string& label, const std::string& path,
                                                      QTreeWidgetItem* parent) {
  CYVWorkSpace* base = Base();
  QTreeWidgetItem* row = InsertRow(label, m_sysImageList.FolderIndex(), m_sysImageList.FolderOpenIndex(), parent);
  // A category already in the workspace is linked, not created again, and its row is marked as
  // imported.
  if (CYVCenterOfInterest* known = base->CategoryIsKnown(path)) {
    SetImported(row, true);
    RecordOf(row)->m_pKnownItem = known;
  } else {
    auto* category = new CYVCenterOfInterest(base);
    category->m_strName = label;
    category->m_strPath = path;
    SetRowItem(row, category);
  }
  // Gives the row a child so that it can be expanded; OnExpandRow does nothing for a row without
  // children.
  InsertRow("...", row);
  SetRowPath(row, path);
  return row;
}

void CCtrlTreeListFavorites::ListBookmarks(const std::string& path, QTreeWidgetItem* parent) {
  auto it = m_folders.find(path);
  CYVWorkSpace* base = Base();
  if (it == m_folders.end() || base == nullptr) return;
  const std::string key = path.compare(0, kFirefoxKey.size(), kFirefoxKey) == 0 ? kFirefoxKey : kChromiumKey;
  const int urlIcon = m_sysImageList.IndexOfFileName(QStringLiteral("test.url"));
  const std::string login = LocalLogin();
  for (const CBookmark& mark : it->second->children) {
    if (mark.bFolder) continue;
    QTreeWidgetItem* row = InsertRow(mark.strTitle.empty() ? mark.strUrl : mark.strTitle, urlIcon, urlIcon, parent);
    if (!mark.strUrl.empty() && base->DocumentIsKnown(mark.strUrl) != nullptr) {
      SetImported(row, true);
      continue;
    }
    auto* document = new CYVDocument(base);
    document->m_strName = mark.strTitle.empty() ? mark.strUrl : mark.strTitle;
    document->SetURL(mark.strUrl.c_str());
    document->m_strFrom = login;
    SetRowItem(row, document);
  }
  for (const CBookmark& mark : it->second->children)
    if (mark.bFolder) AddFolderRow(mark.strTitle, BookmarkPath(key, path, mark.strTitle), parent);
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
    // lstat does not follow links, so a symbolic link is neither a folder nor a file here and is
    // skipped; a link back to a parent cannot make endless levels.
    if (::lstat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      folders.push_back(name);
      continue;
    }
    if (!S_ISREG(st.st_mode) || name[0] == '.') continue;
    // The size test must come first, because size() - 4 would wrap for shorter names. "a.url" is
    // compared from index 1 and gives the label "a".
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
  for (const std::string& name : folders) AddFolderRow(name, folder + name, parent);
}

// Lists a level on its first expansion only: the placeholder marks a row not yet listed, and it is
// removed before the real rows come in.
void CCtrlTreeListFavorites::OnExpandRow(QTreeWidgetItem* row) {
  if (row == nullptr || row->childCount() == 0) return;
  QTreeWidgetItem* first = row->child(0);
  if (!IsPlaceholder(first)) return;  // listed already
  while (row->childCount() > 0) DeleteRow(row->child(0));
  const std::string path = GetRowPath(row);
  if (path.rfind(kFirefoxKey, 0) == 0 || path.rfind(kChromiumKey, 0) == 0)
    ListBookmarks(path, row);
  else
    ListFolder(path, row);
  // Runs last, since the children it is to check exist only now.
  CheckChildren(row, row->checkState(0) == Qt::Checked || IsImported(row));
}

bool CCtrlTreeListFavorites::ImportRow(CYVItem* item, CImportResult& result) {
  return LocalImportRow(*this, item, result);
}
