/// @brief CCtrlTreeList: a tree of candidate items with columns and check
/// boxes, in which the user ticks what to import into the base and chooses
/// each item's destination category; CTreeListHeader, its header.
#pragma once

#include "views/CTreeListItem.h"

#include <QFont>
#include <QHeaderView>
#include <QIcon>
#include <QMimeDatabase>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CCtrlCategoryCombo;
class CTreeListFrame;
class CYVCenterOfInterest;
class CYVContact;
class CYVItem;
class CYVWorkSpace;
class IViewHost;

/// The header of a tree list: clickable, hot-tracking, painted plainly.
class CTreeListHeader : public QHeaderView {
  Q_OBJECT

 public:
  static constexpr int ID = 337;
  explicit CTreeListHeader(QWidget* parent = nullptr);

 protected:
  /// A title wider than its column ends in "..." instead of being cut at
  /// its aligned side ("nation Category").
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

/// The small icons of files and folders, by MIME type from the icon theme,
/// standing for the system's image list. Indexes stay valid for the cache's
/// life.
class CSysImageList {
 public:
  /// The index of a theme icon (a drawn fall-back when the theme has none).
  int IndexOfIconName(const QString& name);
  /// The icon of a file name's type, by its extension.
  int IndexOfFileName(const QString& fileName);
  int FolderIndex() { return IndexOfIconName(QStringLiteral("folder")); }
  int FolderOpenIndex() { return IndexOfIconName(QStringLiteral("folder-open")); }
  QIcon Icon(int index) const;
  int Count() const { return static_cast<int>(m_icons.size()); }
  /// False when the theme gave no icon at all.
  bool HasThemeIcons() const { return m_bThemed; }

 private:
  std::vector<QIcon> m_icons;
  std::map<QString, int> m_byName;
  std::map<QString, int> m_byMime;
  std::map<QString, int> m_byExtension;
  int IndexOfType(const QString& fileName);
  QMimeDatabase m_mime;
  bool m_bThemed = false;
};

/// The index in the icon cache of the icon for an address: an Internet
/// shortcut's by default, a file type's when the address ends in an
/// extension after its host.
int GetUrlIconIndex(CSysImageList& images, const std::string& address);

class CCtrlTreeList : public QTreeWidget {
  Q_OBJECT

 public:
  /// What an import hands to the acquisition workers (the seam tests replace).
  using GoUpdateFn = std::function<void(std::vector<CYVItem*>* items, CYVWorkSpace* base, CYVItem* root, bool bRemote)>;
  static void SetGoUpdate(GoUpdateFn fn);

  /// What one row's import did beside the kind's answer.
  struct CImportResult {
    /// An item (the row's own or a replacement) entered the base.
    bool bHanded = false;
    /// The base took a replacement: the row keeps its own item.
    bool bReplaced = false;
  };

  /// The rows' items are made for the host's base (for none without a host).
  explicit CCtrlTreeList(IViewHost* host, QWidget* parent = nullptr);
  ~CCtrlTreeList() override;

  // The kinds' three operations.
  /// Fills from the kind's source: a typed address, nothing for the
  /// favourites and the history.
  virtual void Fill(const std::string& argument = {}) = 0;
  /// The peer kind's form: the public categories of a contact's user.
  virtual void Fill(CYVContact* contact);
  /// Hands one ticked row's item to the base.
  virtual bool ImportRow(CYVItem* item, CImportResult& result) = 0;
  /// Fills a row's children when it is expanded or ticked.
  virtual void OnExpandRow(QTreeWidgetItem* row);

  int InsertColumn(int index, const std::string& text, int format, int width);
  int GetColumnWidth(int index) const;
  int GetColumnFormat(int index) const;
  void CreateImageList();
  bool SetSystemImageList();
  void SetTypeMask(unsigned mask) { m_nTypeMask = mask; }

  /// A row with its text in column 0, last under parent (null: the top
  /// level); image -1 (or 17) shows no icon.
  QTreeWidgetItem* InsertRow(const std::string& text, int image, int selectedImage, QTreeWidgetItem* parent,
                             QTreeWidgetItem* after = nullptr);
  QTreeWidgetItem* InsertRow(const std::string& text, QTreeWidgetItem* parent, QTreeWidgetItem* after = nullptr);
  /// A row with its record, in no tree yet (a source that makes many rows
  /// builds them apart and hands them to the tree at once).
  QTreeWidgetItem* MakeRow(const std::string& text, int image, int selectedImage);
  void SetRowItem(QTreeWidgetItem* row, CYVItem* item);
  CYVItem* GetRowItem(QTreeWidgetItem* row) const;
  void SetImported(QTreeWidgetItem* row, bool flag);
  bool IsImported(QTreeWidgetItem* row) const;
  std::string GetRowColumnText(QTreeWidgetItem* row, int column) const;
  std::string GetRowPath(QTreeWidgetItem* row) const;
  void SetRowPath(QTreeWidgetItem* row, const std::string& text);
  /// The row's record (null for null).
  static CTreeListItem* RecordOf(QTreeWidgetItem* row);
  /// Frees the row's and its subtree's items, then the rows.
  void DeleteRow(QTreeWidgetItem* row);
  /// The row lets go of its item, which goes to DeleteItem unless it is the
  /// hidden root; the row stays, without an item.
  void FreeRowItem(QTreeWidgetItem* row);
  /// The first row below start (null: the top level), depth first, whose
  /// item has the origin pair; only start's children unless recursive.
  QTreeWidgetItem* FindRow(std::uint32_t originUID, std::uint32_t originID, QTreeWidgetItem* start,
                           bool recursive) const;
  QTreeWidgetItem* FindRowByName(const std::string& name, QTreeWidgetItem* start, bool recursive) const;
  /// A row for a peer's item; null when a row with that pair exists.
  QTreeWidgetItem* AddRemoteItem(std::uint32_t originUID, std::uint32_t parentID, const std::string& name,
                                 std::uint32_t ident, int type);
  /// The children take the row's state; ticked ones its item (or the
  /// root) as destination, unticked ones the root.
  void CheckChildren(QTreeWidgetItem* row, bool flag);
  /// One unticked row per address no row shows yet, for a row without children.
  void AddLinkRows(QTreeWidgetItem* row, const std::vector<std::string>& addresses);
  void ReplaceDestination(QTreeWidgetItem* start, CYVItem* oldCategory, CYVItem* newCategory);
  /// Hands the ticked rows' items to the base, parents first; true when
  /// any entered it.
  bool ImportCheckedItems();
  /// Frees every row; the items that did not enter the base go to DeleteItem.
  void DeleteAllItems();
  /// The row placeholder: its item is the hidden root.
  bool IsPlaceholder(QTreeWidgetItem* row) const;
  /// Sorts by a column, descending in natural order, each level.
  void SortByColumn(int column);
  /// The tree list that owns a row whose item is this one (pointer
  /// comparison over the open tree lists; null when none).
  static CCtrlTreeList* FindRowOwner(const CYVItem* item);
  /// The row whose item is this one (null when none).
  QTreeWidgetItem* FindRowOfItem(const CYVItem* item) const;
  /// The row item's best category, or the root when it names an item that
  /// is neither in the base nor a row's item any more.
  CYVItem* ValidBestCategory(CYVItem* item) const;
  /// The base rows are made for.
  CYVWorkSpace* Base() const;
  IViewHost* Host() const { return m_pHost; }
  /// The login of the local user, the origin of the documents the sources make.
  std::string LocalLogin() const;
  /// The item's own profile holds a word (under the profile's lock).
  static bool ProfileHasWords(CYVItem* item);

  int m_nColumns = 0;
  int m_nTotalWidth = 0;
  CYVCenterOfInterest* m_pHiddenRoot = nullptr;
  unsigned m_nTypeMask = 15;
  CCtrlCategoryCombo* m_combo = nullptr;
  CSysImageList m_sysImageList;
  std::vector<CYVItem*> m_lstImport;
  CTreeListHeader* m_header;
  QFont m_font;
  std::vector<QIcon> m_imageList;
  int m_nHOffset = 0;
  bool m_bNoPaint = false;
  bool m_bRemote = false;
  /// The frame that holds the list (null outside one).
  CTreeListFrame* m_pFrame = nullptr;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;
  /// A row was clicked on its text: its item refreshed (the kinds may run
  /// it on a worker), then its links listed.
  virtual void OnRowClicked(QTreeWidgetItem* row);
  /// A change of a row's item was made elsewhere: the chooser follows.
  void PlaceChooser();

 private:
  /// The row's children asked for (OnExpandRow), then the row opened or closed.
  void ToggleRow(QTreeWidgetItem* row);
  friend class CTreeListDelegate;
  void FreeRecords(QTreeWidgetItem* row);
  void WithdrawRequest(const CYVItem* item);
  QTreeWidgetItem* FindIn(QTreeWidgetItem* start, bool recursive,
                          const std::function<bool(const CYVItem*)>& match) const;
  bool ItemOfAnyRow(const CYVItem* item) const;
  void ImportWalk(QTreeWidgetItem* row, bool& handed);
  void ApplyImage(QTreeWidgetItem* row, int image, int selectedImage);
  std::vector<int> m_formats;
  bool m_bSettingChecks = false;
  IViewHost* m_pHost;
};
