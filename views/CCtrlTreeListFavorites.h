/// @brief CCtrlTreeListFavorites: the tree list of the favourites folder
/// (Internet shortcuts in folders) and of the browsers' bookmarks, listed
/// one level at a time.
#pragma once

#include "views/CCtrlTreeList.h"

#include <map>

class CCtrlTreeListFavorites : public CCtrlTreeList {
  Q_OBJECT

 public:
  explicit CCtrlTreeListFavorites(IViewHost* host, QWidget* parent = nullptr);

  using CCtrlTreeList::Fill;
  /// argument: unused. The folder of the "Options" "Favorites" setting.
  void Fill(const std::string& argument) override;
  /// One level of the folder under the parent (null: the top level).
  void ListFolder(const std::string& path, QTreeWidgetItem* parent);
  bool ImportRow(CYVItem* item, CImportResult& result) override;
  void OnExpandRow(QTreeWidgetItem* row) override;

  /// The folder the setting names, its variables expanded (at most 4,096 bytes).
  static std::string FavoritesFolder(bool& bFromSetting);
  /// "$NAME" and "${NAME}" replaced by the environment's values.
  static std::string ExpandVariables(const std::string& text);
  /// The "URL" of section "InternetShortcut" of a shortcut file; empty when
  /// missing or when the file is above 64 KB.
  static std::string ReadShortcutUrl(const std::string& path);

  /// A browser's bookmark or bookmark folder.
  struct CBookmark {
    std::string strTitle;
    std::string strUrl;
    bool bFolder = false;
    std::vector<CBookmark> children;
  };
  /// The bookmarks of Firefox's places.sqlite, of Chromium's Bookmarks file
  /// (JSON, not read above 32 MB): the root folder, empty when unreadable.
  static CBookmark ReadFirefoxBookmarks(const std::string& places);
  static CBookmark ReadChromiumBookmarks(const std::string& file);
  /// The category path of a bookmark folder: the browser's key and the
  /// folder titles joined by "/".
  static std::string BookmarkPath(const std::string& key, const std::string& parentPath, const std::string& title);

 private:
  /// One level of a bookmark folder under its row.
  void ListBookmarks(const std::string& path, QTreeWidgetItem* parent);
  /// A folder row: its category (or the known one) and its placeholder.
  QTreeWidgetItem* AddFolderRow(const std::string& label, const std::string& path, QTreeWidgetItem* parent);
  CBookmark m_firefox;
  CBookmark m_chromium;
  /// The folders by category path.
  std::map<std::string, const CBookmark*> m_folders;
  void IndexFolders(const CBookmark& folder, const std::string& key, const std::string& path);
};
