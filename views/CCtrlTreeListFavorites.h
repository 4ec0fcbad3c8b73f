/// @brief CCtrlTreeListFavorites: the tree list of the favourites folder
/// (Internet shortcuts in folders) and of the browsers' bookmarks, listed
/// one level at a time.
#pragma once

#include "views/CCtrlTreeList.h"

#include <map>

class CCtrlTreeListFavorites : public CCtrlTreeList {
  Q_OBJECT

 public:
  explicit CCtrlTreeListFavorites(QWidget* parent = nullptr);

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
};
