/// @brief CCtrlItemList: what the four typed item lists share: one row per
/// item of the list's type below the current item, cells drawn by the list,
/// the rows' selection kept in step with the items' marks, the sorts, and
/// the clicks that reach the application's commands.
#pragma once

#include <QIcon>
#include <QItemSelection>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CCtrlCategoryCombo;
class CWndListItems;
class CYVItem;
class CYVWorkSpace;
class IViewHost;

/// A flat list in report style whose rows keep the item they show. Qt's own
/// sorting is off: the lists sort with the rules of their columns. Abstract:
/// each typed list says which items it takes (FillFrom, AddItem), what its
/// cells hold and what its clicks do. User-interface thread only.
class CCtrlItemList : public QTreeWidget {
  Q_OBJECT

 public:
  /// type: the item type of the list's rows (1, 2, 4 or 8); the rows are
  /// items of the host's base (none without a host).
  CCtrlItemList(IViewHost* host, int type, QWidget* parent);
  ~CCtrlItemList() override;

  /// The item a row shows (null for none).
  static CYVItem* ItemOf(const QTreeWidgetItem* row);
  int Type() const { return m_nType; }

  /// Adds every visible item of the list's type below the item (null: the
  /// base's root), each once.
  virtual void FillFrom(CYVItem* item) = 0;
  /// A row for the item when it is of the list's type and has none yet.
  virtual void AddItem(CYVItem* item) = 0;
  /// Deletes the item's row; when it was selected, the row taking its place
  /// becomes selected.
  void RemoveItem(CYVItem* item);
  /// Scrolls the item's row into view.
  void EnsureItemVisible(CYVItem* item);
  bool IsRowSelected(int row) const;
  /// A cell's text read as a decimal number (atoi's rules: no number is 0).
  int GetItemInt(int row, int column) const;
  /// Selects exactly the rows whose item is marked.
  void RestoreSelection();
  /// Clears every row's selection and its item's mark, then redraws the map
  /// (unless the caller redraws it once for several lists).
  void DeselectAll(bool redrawMap = true);
  /// The rows from first to last (-1: the last row) sorted by the integer of
  /// the column; false for a column beyond the header or fewer than two rows.
  bool SortByIntColumn(int column, bool ascending, int first, int last);
  /// Sorts by similarity to the reference (marked items first); with the
  /// root as reference the keys kept from the previous sort are used.
  void SortByDistance(CYVItem* reference);
  /// The distance order: a marked item first, else the larger sort key.
  static int CompareByDistance(const CYVItem* a, const CYVItem* b);

  /// Every row deleted.
  void DeleteAllItems();
  /// The rows made again: DeleteAllItems, FillFrom (from), RestoreSelection
  /// and, with a reference, SortByDistance (reference). The distance order
  /// is given to the rows before they join the list, which ends in the same
  /// order as sorting them there.
  void Refill(CYVItem* from, CYVItem* reference);
  QTreeWidgetItem* RowOf(CYVItem* item) const;
  /// The row at a point given in the list's own coordinates (its header
  /// included), as the list pane passes them.
  QTreeWidgetItem* RowAtWidgetPoint(const QPoint& point) const;
  int RowCount() const { return topLevelItemCount(); }
  /// Lets go of every item of the base it holds: the rows and the chooser's.
  void ReleaseItems();

  // What the cells show, for the drawing.
  /// A cell's text as drawn (counts counted now, the parents' labels).
  virtual QString CellText(CYVItem* item, int column, const QTreeWidgetItem* row) const;
  /// The index of the row's icon in m_imageList.
  virtual int IconIndex(CYVItem* item) const;
  /// The name cell ends with a colour swatch (categories, queries).
  virtual bool HasSwatch() const { return false; }
  /// The column of the profile bar and of the chooser, -1 for none.
  virtual int ProfileColumn() const { return -1; }
  virtual int ChooserColumn() const { return -1; }
  /// New items get their own background (documents, contacts).
  virtual bool ShowsNew() const { return false; }
  /// The row the chooser stands on, or null.
  QTreeWidgetItem* ChooserRow() const;
  /// Whether this paint draws the items (not while the base has none).
  bool PaintsItems() const { return m_bPaintItems; }

  /// The 16x16 icons of the rows.
  std::vector<QIcon> m_imageList;
  /// The category chooser of the documents and contacts lists (move mode).
  CCtrlCategoryCombo* m_pChooser = nullptr;
  /// The number of selected rows, taken at the start of every paint.
  int m_nSelectedRows = 0;

 protected:
  /// The texts the row stores (what the sorts read).
  virtual void SetRowTexts(QTreeWidgetItem* row, CYVItem* item) = 0;
  /// A left click on a header.
  virtual void OnHeaderClick(int column) = 0;
  /// The context menu at the global point.
  virtual void OnContextMenu(const QPoint& point) = 0;
  virtual void OnDoubleClick() = 0;
  /// Rows kept in the ascending order of their names (the document list).
  virtual bool KeepsNameOrder() const { return false; }

  /// FillFrom's walk: the sons of the item, then theirs, under the base lock;
  /// with onlyNew only the new ones join when the application asks for it.
  void FillFromSons(CYVItem* item, bool onlyNew);
  /// AddItem's work: the type, the look-up, the row.
  void AddRow(CYVItem* item);
  /// Sorts the rows (stable) by the items with less, the base locked.
  void SortRows(const std::function<bool(const CYVItem*, const CYVItem*)>& less);
  /// Names in order, lower-cased first, or as they stand.
  static bool NameLess(const std::string& a, const std::string& b, bool lowerCase = true);
  /// The chooser of the list (documents and contacts), made hidden.
  void MakeChooser();

  /// The items of the selected rows, in row order; their number.
  std::vector<CYVItem*> SelectedItems() const;
  int SelectedCount() const;
  CWndListItems* Pane() const;
  CYVWorkSpace* Base() const;
  /// "Sélectionner un item" and its like.
  void Tell(const char* text);
  /// The direct sons of the item of that type (under the base lock).
  static int DirectSons(CYVItem* item, int type);
  /// The name of the item's first parent, empty for none.
  static std::string FirstParentName(CYVItem* item);
  /// The item's parents' labels.
  static std::string ParentLabels(CYVItem* item);
  /// The double click of the documents and queries lists: with one row
  /// selected, its item opened by its type; else "Sélectionner un seul item".
  void OpenSelected();
  /// Sets the columns' titles, each 200 wide.
  void SetColumns(const std::vector<const char*>& titles);

  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  /// A cell whose text does not fit shows it whole in a tool tip.
  bool viewportEvent(QEvent* event) override;

  IViewHost* m_pHost;

 private:
  void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
  void PlaceChooser();
  int NamePosition(CYVItem* item) const;
  /// SortByDistance's keys: the similarities to the reference (kept for the root).
  void ComputeSortKeys(CYVItem* reference, const std::vector<CYVItem*>& items) const;

  /// The row of an item, or null: one binary search, not a scan of the list.
  QTreeWidgetItem* Find(const CYVItem* item) const;

  int m_nType;
  /// The rows by item, in the order of the items' addresses. A fill adds its
  /// rows at the end and orders them once.
  std::vector<std::pair<CYVItem*, QTreeWidgetItem*>> m_rows;
  /// The items with several parents a fill has met (the only ones it can
  /// meet twice).
  std::unordered_set<CYVItem*> m_metTwice;
  bool m_bFillFromEmpty = false;
  /// FillFrom collects its rows and adds them at once, in the order of
  /// their names when the list keeps one, then by distance to the refill's
  /// reference when it has one.
  bool m_bBatch = false;
  CYVItem* m_pFillReference = nullptr;
  std::vector<QTreeWidgetItem*> m_pending;
  /// Selection changes made by the list itself leave the marks alone.
  bool m_bSilent = false;
  bool m_bPaintItems = false;
};
