/// @brief CCtrlTreeList: rows, import, freeing, painting and clicks of the
/// tree lists; the icon cache of files and folders.
#include "views/CCtrlTreeList.h"

#include "core/CAddDocuments.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "core/CYVWorkSpace.h"
#include "pluginapi/CInfosClient.h"
#include "views/CCtrlCategoryCombo.h"
#include "views/CCtrlTreeListUrls.h"
#include "views/CCtrlWorkspaceTree.h"
#include "views/CTreeHit.h"
#include "views/CTreeListFrame.h"
#include "views/IViewHost.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeaderV2>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

// The lists now alive: the constructor enters each one and the destructor takes it out, which lets
// FindRowOwner search across them. There is no lock, so it belongs to one thread.
std::set<CCtrlTreeList*>& openLists() {
  static std::set<CCtrlTreeList*> lists;
  return lists;
}

// The imported items entered the base unread: one whose page is refused as
// not text leaves it again, as a dropped one would never have entered it.
CCtrlTreeList::GoUpdateFn& goUpdate() {
  static CCtrlTreeList::GoUpdateFn fn = [](std::vector<CYVItem*>* items, CYVWorkSpace* base, CYVItem* root,
                                           bool bRemote) {
    CAddDocuments::GoUpdate(items, base, root, nullptr, false, 0, bRemote, true);
  };
  return fn;
}

// One byte becomes one character, so text can be cut at any byte, as the fitting of column text
// does, without splitting a character.
QString latin1(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr QRgb kGrey = qRgb(0xC0, 0xC0, 0xC0);

/// A row of a tree list: the tree item and its record.
class CTreeListRow : public QTreeWidgetItem {
 public:
  // The record lives and dies with its row, but m_pItem is a bare pointer that the row does not
  // delete. Rows therefore go through FreeRecords before they are deleted.
  CTreeListItem m_record;
};

}  // namespace

/// Draws the columns of the rows over the tree's own drawing of lines,
/// boxes and icons.
class CTreeListDelegate : public QStyledItemDelegate {
 public:
  explicit CTreeListDelegate(CCtrlTreeList* list) : QStyledItemDelegate(list), m_list(list) {}

  // The background comes first (yellow once imported, else grey), then the highlight over it.
  // Column 0 lets the style draw box and icon, column 1 is the profile bar, column 2 the
  // destination; without an item, columns 1 and 2 fall back to the record's text.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QTreeWidgetItem* row = m_list->itemFromIndex(index);
    CTreeListItem* record = CCtrlTreeList::RecordOf(row);
    if (record == nullptr) return;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const QPalette& palette = option.palette;
    QRect cell = option.rect;
    painter->save();
    painter->fillRect(cell, record->m_bImported ? QColor(255, 255, 0) : QColor(kGrey));
    if (selected) painter->fillRect(cell, palette.color(QPalette::Highlight));
    QFont font = painter->font();
    if (record->m_bBold) font.setWeight(QFont::Weight(700));
    painter->setFont(font);
    painter->setPen(selected ? palette.color(QPalette::HighlightedText) : record->m_crText);
    CYVItem* item = record->m_pItem;
    const int column = index.column();
    std::string text;
    if (column == 0) {
      // The style is used for the box and icon alone: with the text, background and selected state
      // taken out, it does not paint over the fill above or write the text a second time.
      QStyleOptionViewItem box = option;
      initStyleOption(&box, index);
      box.text.clear();
      box.backgroundBrush = Qt::NoBrush;
      box.state &= ~QStyle::State_Selected;
      QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
      style->drawControl(QStyle::CE_ItemViewItem, &box, painter, option.widget);
      const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &box, option.widget);
      cell.setLeft(textRect.left() + 2);
      text = record->GetColumnText(0);
    } else if (column == 1 && item != nullptr) {
      if (item != m_list->m_pHiddenRoot) DrawProfile(*painter, cell, *item);
      // This early exit must undo the save() above itself, or the painter's state would leak into
      // the next cell.
      painter->restore();
      return;
    } else if (column == 2 && item != nullptr) {
      if (record->m_bImported) {
        // An imported row that still holds its item shows the parents the item has; a row not
        // imported shows where it would go. ValidBestCategory may reset that destination while the
        // row is being painted.
        text = item->GetParentLabels();
      } else if (CYVItem* best = m_list->ValidBestCategory(item)) {
        if (item != m_list->m_pHiddenRoot) text = best->m_strName;
      }
    } else {
      text = record->GetColumnText(column);
    }
    const QFontMetrics metrics(font);
    const std::string fitted = treelist::FitText(
        text, cell.width(), [&](const std::string& t) { return metrics.horizontalAdvance(latin1(t)); });
    if (!fitted.empty()) {
      QRect target = cell;
      // Keeps right-aligned text off the next column: a cell starting at 0 and 100 wide ends at 96
      // instead of 99.
      target.setRight(cell.left() + cell.width() - 4);
      const int format = m_list->GetColumnFormat(column);
      const int align = format == 1 ? Qt::AlignRight : (format == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
      painter->drawText(target, align | Qt::AlignVCenter | Qt::TextSingleLine, latin1(fitted));
    }
    painter->restore();
  }

  /// The profile bar: the scores' segments, or the progress of a running step.
  void DrawProfile(QPainter& painter, QRect cell, CYVItem& item) const {
    cell.adjust(1, 1, -1, -1);
    painter.setPen(QColor(128, 128, 128));
    // A one-pixel outline from drawRect reaches one pixel beyond the rectangle's width and height,
    // hence the trimmed right and bottom. The next adjust keeps the fill inside the frame.
    painter.drawRect(cell.adjusted(0, 0, -1, -1));
    cell.adjust(1, 1, -1, -1);
    const bool words = CCtrlTreeList::ProfileHasWords(&item);
    painter.fillRect(cell, words ? QColor(Qt::black) : QColor(kGrey));
    // A total of 0 means no step is running, so the scores are drawn; the test also keeps the
    // division further down from dividing by zero.
    if (item.m_nStepTotal == 0) {
      CYVWorkSpace* base = m_list->Base();
      // The scale is the base's highest score, not the item's own, so bars of different rows can
      // be compared. Without a base, or with a maximum of 0, the bar stays empty.
      const std::int64_t max = base != nullptr ? base->m_nMaxDocScore : 0;
      if (max == 0) return;
      // The lock covers the walk over m_lstScores. The loop leaves by break, not return, so that
      // Unlock is reached.
      item.Lock();
      int x = cell.left();
      for (const CYVScore& score : item.m_lstScores) {
        if (x > cell.right() || score.pCategory == nullptr) break;
        // A score of 30 with a maximum of 120 in a cell 200 wide gives 30 * 200 / 120 = 50 pixels.
        // The product is taken in 64 bits so that a large score does not overflow; the next line
        // cuts the segment at the cell's edge.
        const auto width = static_cast<int>(static_cast<std::int64_t>(score.nScore) * cell.width() / max);
        const int right = std::min(x + width, cell.right() + 1);
        const cRgbColor c = score.pCategory->m_color;
        painter.fillRect(QRect(x, cell.top(), right - x, cell.height()), QColor(c.r, c.g, c.b));
        x = right;
      }
      item.Unlock();
      return;
    }
    // Step 3 of 8 is 0.375: a cell 80 wide is green for 30 pixels and the text reads 37%, as the
    // cast drops the fraction.
    const double done = static_cast<double>(item.m_nStep) / static_cast<double>(item.m_nStepTotal);
    painter.fillRect(QRect(cell.left(), cell.top(), static_cast<int>(done * cell.width()), cell.height()),
                     QColor(0, 255, 0));
    char text[16];
    std::snprintf(text, sizeof text, "%i%c", static_cast<int>(done * 100), '%');
    painter.setPen(Qt::black);
    painter.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, QString::fromLatin1(text));
  }

 private:
  CCtrlTreeList* m_list;
};

// Header and icons ----------------------------------------------------------------------------

CTreeListHeader::CTreeListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setObjectName(QStringLiteral("ctl_%1").arg(ID));
  setSectionsClickable(true);
  setHighlightSections(true);
  setStretchLastSection(false);
  setSectionResizeMode(QHeaderView::Interactive);
}

void CTreeListHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  if (!rect.isValid()) return;
  QStyleOptionHeaderV2 option;
  initStyleOption(&option);
  initStyleOptionForIndex(&option, logicalIndex);
  option.rect = rect;
  const int margins = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, &option, this);
  // The text may use the section less a margin on both sides: 60 wide with a margin of 4 leaves
  // 52. The floor of 0 covers a section narrower than its margins.
  option.text = option.fontMetrics.elidedText(option.text, Qt::ElideRight, std::max(0, rect.width() - margins));
  painter->save();
  style()->drawControl(QStyle::CE_Header, &option, painter, this);
  painter->restore();
}

// Icons are appended and found again by name, so an index handed out earlier, or kept in the
// extension and type look-ups, still means the same icon.
int CSysImageList::IndexOfIconName(const QString& name) {
  auto it = m_byName.find(name);
  if (it != m_byName.end()) return it->second;
  QIcon icon = QIcon::fromTheme(name);
  if (!icon.isNull()) {
    m_bThemed = true;
  } else {
    // A drawn fall-back: a folder's or a page's outline.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const bool folder = name.startsWith(QStringLiteral("folder"));
    painter.setPen(Qt::black);
    painter.setBrush(folder ? QColor(230, 200, 90) : QColor(Qt::white));
    painter.drawRect(folder ? QRect(1, 4, 14, 10) : QRect(3, 1, 10, 14));
    // Painting must end before the pixmap is handed to the icon.
    painter.end();
    icon = QIcon(pixmap);
  }
  m_icons.push_back(icon);
  const int index = static_cast<int>(m_icons.size()) - 1;
  m_byName.emplace(name, index);
  return index;
}

int CSysImageList::IndexOfFileName(const QString& fileName) {
  // By the name's extension: the type database is asked once per extension.
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  const qsizetype slash = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
  // The dot counts only after the last separator: "dir.d/readme" has no extension, while
  // "C:\x\Page.HTM" gives ".htm". Names without one share the empty key, so the first of them
  // decides the icon of the others.
  const QString extension = dot > slash ? fileName.mid(dot).toLower() : QString();
  auto cached = m_byExtension.find(extension);
  if (cached != m_byExtension.end()) return cached->second;
  const int index = IndexOfType(fileName);
  m_byExtension.emplace(extension, index);
  return index;
}

int CSysImageList::IndexOfType(const QString& fileName) {
  // Matching by extension never opens the file, so names that do not exist on disk, such as
  // "test.url" or a web address, work as well.
  const QMimeType type = m_mime.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  // The theme is searched once per type (each search reads the disk).
  auto known = m_byMime.find(type.name());
  if (known != m_byMime.end()) return known->second;
  const QString name = type.iconName();
  // The generic icon is taken only when the theme lacks the type's own and has the generic one.
  // With neither, IndexOfIconName draws a fall-back under the type's own name.
  const int index = !QIcon::hasThemeIcon(name) && QIcon::hasThemeIcon(type.genericIconName())
                        ? IndexOfIconName(type.genericIconName())
                        : IndexOfIconName(name);
  m_byMime.emplace(type.name(), index);
  return index;
}

QIcon CSysImageList::Icon(int index) const {
  return index >= 0 && index < Count() ? m_icons[static_cast<std::size_t>(index)] : QIcon();
}

int GetUrlIconIndex(CSysImageList& images, const std::string& address) {
  int index = images.IndexOfFileName(QStringLiteral("test.url"));
  for (char separator : {'/', '\\'}) {
    const std::size_t first = address.find(separator);
    if (first == std::string::npos) continue;
    const std::size_t second = address.find(separator, first + 2);
    if (second == std::string::npos) continue;
    std::string rest = address.substr(second + 1);
    if (rest.size() > 4) rest = rest.substr(rest.size() - 4);
    if (!rest.empty() && rest[0] == '.') index = images.IndexOfFileName(latin1(address));
  }
  return index;
}

// The list ------------------------------------------------------------------------------------

void CCtrlTreeList::SetGoUpdate(GoUpdateFn fn) {
  // An empty function puts the default back, because ImportCheckedItems calls goUpdate() without
  // testing it. The setting is shared by all lists.
  if (!fn)
    goUpdate() = [](std::vector<CYVItem*>* items, CYVWorkSpace* base, CYVItem* root, bool bRemote) {
      CAddDocuments::GoUpdate(items, base, root, nullptr, false, 0, bRemote, true);
    };
  else
    goUpdate() = std::move(fn);
}

CYVWorkSpace* CCtrlTreeList::Base() const {
  return m_pHost != nullptr ? &m_pHost->WorkSpace() : nullptr;
}

std::string CCtrlTreeList::LocalLogin() const {
  return m_pHost != nullptr ? m_pHost->User().m_strLogin : std::string();
}

// The profile is locked just for the test, so the answer describes that moment and may be outdated
// once it is returned.
bool CCtrlTreeList::ProfileHasWords(CYVItem* item) {
  if (item == nullptr || item->m_pProfile == nullptr) return false;
  item->m_pProfile->Lock();
  const bool words = !item->m_pProfile->m_map.IsEmpty();
  item->m_pProfile->Unlock();
  return words;
}

CCtrlTreeList::CCtrlTreeList(IViewHost* host, QWidget* parent)
    : QTreeWidget(parent), m_header(new CTreeListHeader(this)), m_pHost(host) {
  setObjectName(QStringLiteral("ctl_373"));
  setHeader(m_header);
  setColumnCount(0);
  setRootIsDecorated(true);
  setIconSize(QSize(16, 16));
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setItemDelegate(new CTreeListDelegate(this));
  // Marks placeholder rows: a row whose item is this very pointer is one. The list owns it, many
  // rows may share it, and FreeRowItem therefore passes over it.
  m_pHiddenRoot = new CYVCenterOfInterest(Base());
  m_pHiddenRoot->m_nOriginUID = 0xFFFFFFFFU;
  m_pHiddenRoot->m_nOriginID = 0xFFFFFFFFU;
  // One chooser serves all rows; PlaceChooser moves it over column 2 of the current row. As a
  // child of the viewport it uses the same coordinates as visualItemRect.
  m_combo = new CCtrlCategoryCombo(m_pHost, nullptr, viewport());
  m_combo->setObjectName(QStringLiteral("ctl_148"));
  m_combo->m_bMoveMode = false;
  m_combo->CreateDropDown(0, 0);
  m_combo->hide();
  QPalette p = palette();
  p.setColor(QPalette::Base, QColor(kGrey));
  setPalette(p);
  connect(m_header, &QHeaderView::sectionClicked, this, &CCtrlTreeList::SortByColumn);
  connect(m_header, &QHeaderView::sectionResized, this, [this] {
    m_nTotalWidth = 0;
    for (int i = 0; i < m_nColumns; ++i) m_nTotalWidth += GetColumnWidth(i);
    if (m_pFrame != nullptr) m_pFrame->RecalcLayout();
  });
  connect(this, &QTreeWidget::currentItemChanged, this, [this] { PlaceChooser(); });
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* row) { OnExpandRow(row); });
  openLists().insert(this);
}

CCtrlTreeList::~CCtrlTreeList() {
  // Out of the register first, so that FindRowOwner no longer finds a list being taken apart. The
  // rows' items go while the chooser and m_pHiddenRoot still exist, since FreeRowItem uses both.
  openLists().erase(this);
  for (int i = 0; i < topLevelItemCount(); ++i) FreeRecords(topLevelItem(i));
  m_combo->ReleaseItems();
  delete m_pHiddenRoot;
}

// Called before a row is opened and again through itemExpanded, so code that loads children here
// must cope with two calls for one opening.
void CCtrlTreeList::OnExpandRow(QTreeWidgetItem*) {}

void CCtrlTreeList::Fill(CYVContact*) {}

void CCtrlTreeList::WithdrawRequest(const CYVItem* item) {
  if (m_pHost != nullptr) m_pHost->WithdrawItemRequest(item);
}

// An index out of range is moved to the nearest end, and the index actually used is returned.
int CCtrlTreeList::InsertColumn(int index, const std::string& text, int format, int width) {
  index = std::clamp(index, 0, m_nColumns);
  ++m_nColumns;
  setColumnCount(m_nColumns);
  m_formats.insert(m_formats.begin() + index, format == 1 || format == 2 ? format : 0);
  QTreeWidgetItem* labels = headerItem();
  // setColumnCount added the new column at the right end, so the labels move one place right,
  // starting from the last: with A, B and an insertion at 1, B goes to 2 before 1 is overwritten.
  for (int i = m_nColumns - 1; i > index; --i) labels->setText(i, labels->text(i - 1));
  labels->setText(index, latin1(text));
  labels->setTextAlignment(index, format == 1 ? Qt::AlignRight : (format == 2 ? Qt::AlignHCenter : Qt::AlignLeft));
  if (width != -1) m_header->resizeSection(index, width);
  m_nTotalWidth = 0;
  for (int i = 0; i < m_nColumns; ++i) m_nTotalWidth += GetColumnWidth(i);
  return index;
}

int CCtrlTreeList::GetColumnWidth(int index) const {
  return index >= 0 && index < m_nColumns ? m_header->sectionSize(index) : 0;
}

int CCtrlTreeList::GetColumnFormat(int index) const {
  return index >= 0 && index < static_cast<int>(m_formats.size()) ? m_formats[static_cast<std::size_t>(index)] : 0;
}

void CCtrlTreeList::CreateImageList() {
  m_imageList = CCtrlWorkspaceTree::MakeImageList();
}

bool CCtrlTreeList::SetSystemImageList() {
  // The folder icons are asked for here for the sake of the look-up, so that the theme has been
  // searched before HasThemeIcons is read; the indexes themselves are not needed.
  m_sysImageList.FolderIndex();
  m_sysImageList.FolderOpenIndex();
  if (!m_sysImageList.HasThemeIcons()) {
    // Rows then show the drawn fall-backs.
    if (m_pHost != nullptr) m_pHost->ShowMessageText("Cannot retrieve the Handle of SystemImageList!", 0);
    return false;
  }
  return true;
}

void CCtrlTreeList::ApplyImage(QTreeWidgetItem* row, int image, int selectedImage) {
  // The item icons when the list made them, else the file icons.
  const bool own = !m_imageList.empty();
  const int count = own ? static_cast<int>(m_imageList.size()) : m_sysImageList.Count();
  auto icon = [&](int index) {
    return own ? m_imageList[static_cast<std::size_t>(index)] : m_sysImageList.Icon(index);
  };
  // An index outside the images in use leaves the row's icon as it was.
  if (image < 0 || image >= count) return;
  // A copy: adding the selected pixmap to it does not alter the icon kept in the shared image
  // list.
  QIcon shown = icon(image);
  if (selectedImage >= 0 && selectedImage < count && selectedImage != image)
    shown.addPixmap(icon(selectedImage).pixmap(16, 16), QIcon::Selected);
  row->setIcon(0, shown);
}

// The text goes into the record, from which the delegate draws, and not into the tree item. The
// row is in no tree yet, so setting its box sends no itemChanged.
QTreeWidgetItem* CCtrlTreeList::MakeRow(const std::string& text, int image, int selectedImage) {
  auto* row = new CTreeListRow;
  row->m_record.SetColumnText(0, text);
  row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  row->setCheckState(0, Qt::Unchecked);
  ApplyImage(row, image, selectedImage);
  return row;
}

QTreeWidgetItem* CCtrlTreeList::InsertRow(const std::string& text, int image, int selectedImage,
                                          QTreeWidgetItem* parent, QTreeWidgetItem* after) {
  QTreeWidgetItem* row = MakeRow(text, image, selectedImage);
  QTreeWidgetItem* holder = parent != nullptr ? parent : invisibleRootItem();
  // The row goes right behind after, or at the end when after is null. If after is not a child of
  // the holder, indexOfChild gives -1, the sum is 0, and the row goes to the end as well.
  const int at = after != nullptr ? holder->indexOfChild(after) + 1 : holder->childCount();
  holder->insertChild(at > 0 ? at : holder->childCount(), row);
  if (m_pFrame != nullptr) m_pFrame->RecalcLayout();
  return row;
}

QTreeWidgetItem* CCtrlTreeList::InsertRow(const std::string& text, QTreeWidgetItem* parent, QTreeWidgetItem* after) {
  return InsertRow(text, 17, 17, parent, after);
}

// Null for a null row and for a row not made by MakeRow, which is why the accessors below can take
// either.
CTreeListItem* CCtrlTreeList::RecordOf(QTreeWidgetItem* row) {
  auto* own = dynamic_cast<CTreeListRow*>(row);
  return own != nullptr ? &own->m_record : nullptr;
}

// From here on the row is answerable for the item: FreeRowItem deletes it unless an import hands
// it over first. An item the row held before is not freed.
void CCtrlTreeList::SetRowItem(QTreeWidgetItem* row, CYVItem* item) {
  if (CTreeListItem* record = RecordOf(row)) record->m_pItem = item;
}

CYVItem* CCtrlTreeList::GetRowItem(QTreeWidgetItem* row) const {
  CTreeListItem* record = RecordOf(row);
  return record != nullptr ? record->m_pItem : nullptr;
}

void CCtrlTreeList::SetImported(QTreeWidgetItem* row, bool flag) {
  CTreeListItem* record = RecordOf(row);
  if (record == nullptr) return;
  record->m_bImported = flag;
  // The flag is up just while the box changes, so that code run by the change can tell it from a
  // click by the user.
  m_bSettingChecks = true;
  row->setCheckState(0, flag ? Qt::Checked : Qt::Unchecked);
  m_bSettingChecks = false;
}

bool CCtrlTreeList::IsImported(QTreeWidgetItem* row) const {
  CTreeListItem* record = RecordOf(row);
  return record != nullptr && record->m_bImported;
}

std::string CCtrlTreeList::GetRowColumnText(QTreeWidgetItem* row, int column) const {
  CTreeListItem* record = RecordOf(row);
  return record != nullptr ? record->GetColumnText(column) : std::string();
}

std::string CCtrlTreeList::GetRowPath(QTreeWidgetItem* row) const {
  CTreeListItem* record = RecordOf(row);
  return record != nullptr ? record->m_strPath : std::string();
}

void CCtrlTreeList::SetRowPath(QTreeWidgetItem* row, const std::string& text) {
  if (CTreeListItem* record = RecordOf(row)) record->m_strPath = text;
}

bool CCtrlTreeList::IsPlaceholder(QTreeWidgetItem* row) const {
  const CYVItem* item = GetRowItem(row);
  // A null row or one without a record gives false, since the record is tested before the row is
  // used.
  CTreeListItem* record = RecordOf(row);
  // The favourites' placeholder has no item: a "..." row without one.
  return item == m_pHiddenRoot || (item == nullptr && record != nullptr && record->m_pKnownItem == nullptr &&
                                   record->GetColumnText(0) == "..." && row->childCount() == 0 && !record->m_bImported);
}

// Children come before their row, so a category's item is deleted after those of the rows below
// it. The rows themselves stay, with no item, for the caller to delete.
void CCtrlTreeList::FreeRecords(QTreeWidgetItem* row) {
  for (int i = 0; i < row->childCount(); ++i) FreeRecords(row->child(i));
  FreeRowItem(row);
}

void CCtrlTreeList::FreeRowItem(QTreeWidgetItem* row) {
  CTreeListItem* record = RecordOf(row);
  if (record == nullptr || record->m_pItem == nullptr) return;
  CYVItem* item = record->m_pItem;
  // The row and the chooser let go of the item before it is deleted, so nothing that runs during
  // the deletion can reach it through them.
  record->m_pItem = nullptr;
  if (m_combo->m_pItem == item) m_combo->m_pItem = nullptr;
  if (item == m_pHiddenRoot) return;
  // The request must be withdrawn while the item still exists, as the pointer is what identifies
  // it.
  WithdrawRequest(item);
  if (CYVWorkSpace* base = Base()) {
    base->DeleteItem(item, 0);
  } else {
    delete item;
  }
}

void CCtrlTreeList::DeleteRow(QTreeWidgetItem* row) {
  if (row == nullptr || RecordOf(row) == nullptr) return;
  // The chooser lies over the current row and would otherwise stay on screen after the row has
  // gone.
  if (currentItem() == row) m_combo->hide();
  FreeRecords(row);
  delete row;
}

void CCtrlTreeList::DeleteAllItems() {
  m_combo->hide();
  // Painting is off until the rows are gone, so no row is drawn while its item is being deleted.
  setUpdatesEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Before clear(), which deletes the rows and with them the only pointers the list has to their
  // items.
  for (int i = 0; i < topLevelItemCount(); ++i) FreeRecords(topLevelItem(i));
  m_combo->m_pItem = nullptr;
  clear();
  QApplication::restoreOverrideCursor();
  setUpdatesEnabled(true);
}

// Searches from the top down, a row before its children, and returns the first match. The start
// row itself is not tested; a row without an item is skipped, but its children are still searched.
QTreeWidgetItem* CCtrlTreeList::FindIn(QTreeWidgetItem* start, bool recursive,
                                       const std::function<bool(const CYVItem*)>& match) const {
  QTreeWidgetItem* holder = start != nullptr ? start : invisibleRootItem();
  for (int i = 0; i < holder->childCount(); ++i) {
    QTreeWidgetItem* child = holder->child(i);
    const CYVItem* item = GetRowItem(child);
    if (item != nullptr && match(item)) return child;
    if (recursive)
      if (QTreeWidgetItem* found = FindIn(child, true, match)) return found;
  }
  return nullptr;
}

QTreeWidgetItem* CCtrlTreeList::FindRow(std::uint32_t originUID, std::uint32_t originID, QTreeWidgetItem* start,
                                        bool recursive) const {
  return FindIn(start, recursive,
                [&](const CYVItem* item) { return item->m_nOriginUID == originUID && item->m_nOriginID == originID; });
}

QTreeWidgetItem* CCtrlTreeList::FindRowByName(const std::string& name, QTreeWidgetItem* start, bool recursive) const {
  return FindIn(start, recursive, [&](const CYVItem* item) { return item->m_strName == name; });
}

// The pointer is compared and never followed, so even the address of an item deleted meanwhile can
// be asked about.
bool CCtrlTreeList::ItemOfAnyRow(const CYVItem* item) const {
  return item == m_pHiddenRoot || FindIn(nullptr, true, [item](const CYVItem* i) { return i == item; }) != nullptr;
}

QTreeWidgetItem* CCtrlTreeList::FindRowOfItem(const CYVItem* item) const {
  if (item == nullptr) return nullptr;
  return FindIn(nullptr, true, [item](const CYVItem* i) { return i == item; });
}

CCtrlTreeList* CCtrlTreeList::FindRowOwner(const CYVItem* item) {
  if (item == nullptr) return nullptr;
  for (CCtrlTreeList* list : openLists())
    if (list->FindIn(nullptr, true, [item](const CYVItem* i) { return i == item; }) != nullptr) return list;
  return nullptr;
}

// A destination counts as valid if the base knows it or a row of this list holds it, as with a
// category not imported yet. Without a base it is returned unchecked.
CYVItem* CCtrlTreeList::ValidBestCategory(CYVItem* item) const {
  if (item == nullptr) return nullptr;
  CYVItem* best = item->m_pBestCI;
  CYVWorkSpace* base = Base();
  if (best == nullptr || base == nullptr) return best;
  // A category deleted while the rows were shown falls back to the root.
  if (!base->IsKnownItem(best) && !ItemOfAnyRow(best)) {
    // Written back into the item, so that callers which then read m_pBestCI directly, as
    // PlaceChooser does, get the root too.
    item->m_pBestCI = base->m_pRoot;
    return base->m_pRoot;
  }
  return best;
}

QTreeWidgetItem* CCtrlTreeList::AddRemoteItem(std::uint32_t originUID, std::uint32_t parentID, const std::string& name,
                                              std::uint32_t ident, int type) {
  // The pair of origin identifiers stands for one remote item: a second arrival adds no row and
  // gives null.
  if (FindRow(originUID, ident, nullptr, true) != nullptr) return nullptr;
  // With no row for parentID the new row goes to the top level.
  QTreeWidgetItem* parent = FindRow(originUID, parentID, nullptr, true);
  if (parent != nullptr) {
    // Real children replace the placeholder. The loop runs backwards because DeleteRow shifts the
    // indexes of the rows behind it.
    for (int i = parent->childCount() - 1; i >= 0; --i)
      if (GetRowItem(parent->child(i)) == m_pHiddenRoot) DeleteRow(parent->child(i));
  }
  CYVWorkSpace* base = Base();
  CYVItem* item = nullptr;
  int image = 0;
  int selected = 0;
  switch (type) {
    case YVITEM_DOCUMENT:
      item = new CYVDocument(base);
      image = selected = 5;
      break;
    case YVITEM_CATEGORY:
      item = new CYVCenterOfInterest(base);
      image = 0;
      selected = 1;
      break;
    case YVITEM_QUERY:
      // A query is made by the base itself, so without one there is no row.
      if (base == nullptr) return nullptr;
      item = base->NewQuery();
      image = selected = 9;
      break;
    case YVITEM_CONTACT:
      item = new CYVContact(base);
      image = selected = 7;
      break;
    default:
      return nullptr;
  }
  item->m_nOriginUID = originUID;
  item->m_nOriginID = ident;
  item->m_strName = name;
  QTreeWidgetItem* row = InsertRow(name, image, selected, parent);
  SetRowItem(row, item);
  if (parent != nullptr) {
    m_bSettingChecks = true;
    // A son that arrives after its category was ticked takes over the tick, so it is imported
    // along with it.
    row->setCheckState(0, parent->checkState(0));
    m_bSettingChecks = false;
  }
  return row;
}

void CCtrlTreeList::CheckChildren(QTreeWidgetItem* row, bool flag) {
  if (row == nullptr) return;
  CYVWorkSpace* base = Base();
  CYVItem* root = base != nullptr ? base->m_pRoot : nullptr;
  CTreeListItem* record = RecordOf(row);
  // Where ticked children will go: to the row's own item while the row holds it, then to the item
  // it handed over at an import, otherwise to the root.
  CYVItem* destination = record != nullptr && record->m_pItem != nullptr && record->m_pItem != m_pHiddenRoot
                             ? record->m_pItem
                             : (record != nullptr && record->m_pKnownItem != nullptr ? record->m_pKnownItem : root);
  for (int i = 0; i < row->childCount(); ++i) {
    QTreeWidgetItem* child = row->child(i);
    CTreeListItem* childRecord = RecordOf(child);
    if (childRecord == nullptr) continue;
    // Imported children and placeholders keep their boxes, yet the walk still goes on below them.
    if (!childRecord->m_bImported && !IsPlaceholder(child)) {
      m_bSettingChecks = true;
      child->setCheckState(0, flag ? Qt::Checked : Qt::Unchecked);
      m_bSettingChecks = false;
      if (flag) {
        OnExpandRow(child);
        child = row->child(i);  // the kind may have rebuilt it
        child->setExpanded(true);
        if (childRecord->m_pItem != nullptr)
          childRecord->m_pItem->m_pBestCI = static_cast<CYVCenterOfInterest*>(destination);
      } else if (childRecord->m_pItem != nullptr) {
        // Unticking takes back the destination set by ticking: the item would go to the root
        // again.
        childRecord->m_pItem->m_pBestCI = static_cast<CYVCenterOfInterest*>(root);
      }
    }
    if (child->childCount() > 0) CheckChildren(child, flag);
  }
}

void CCtrlTreeList::AddLinkRows(QTreeWidgetItem* row, const std::vector<std::string>& addresses) {
  // A row that has children is left alone, so clicking a document twice does not add its links
  // twice.
  if (row == nullptr || row->childCount() > 0) return;
  for (const std::string& address : addresses) {
    // An address shown anywhere in the list is skipped. Since each link gets its item, named after
    // the address, before the next one is tested, repeats within the addresses are caught too.
    if (FindRowByName(address, nullptr, true) != nullptr) continue;
    auto* document = new CYVDocument(Base());
    document->SetURL(address.c_str());
    document->m_strName = address;
    QTreeWidgetItem* link = InsertRow(address, row);
    SetRowItem(link, document);
  }
}

// Walks the whole subtree below start, or the whole list for null, and changes just the items that
// pointed to the old category.
void CCtrlTreeList::ReplaceDestination(QTreeWidgetItem* start, CYVItem* oldCategory, CYVItem* newCategory) {
  QTreeWidgetItem* holder = start != nullptr ? start : invisibleRootItem();
  for (int i = 0; i < holder->childCount(); ++i) {
    QTreeWidgetItem* child = holder->child(i);
    CYVItem* item = GetRowItem(child);
    if (item != nullptr && item->m_pBestCI == oldCategory)
      item->m_pBestCI = static_cast<CYVCenterOfInterest*>(newCategory);
    ReplaceDestination(child, oldCategory, newCategory);
  }
}

void CCtrlTreeList::ImportWalk(QTreeWidgetItem* row, bool& handed) {
  CTreeListItem* record = RecordOf(row);
  if (record != nullptr && row->checkState(0) == Qt::Checked && record->m_pItem != nullptr && !record->m_bImported &&
      !IsPlaceholder(row)) {
    CYVItem* item = record->m_pItem;
    // Set before ImportRow, so that the item is already marked when it is handed over.
    item->m_bNew = true;
    // Only a category of the base can take the item: one that stayed with
    // an unimported row gives the root.
    CYVWorkSpace* base = Base();
    if (item->m_pBestCI != nullptr && base != nullptr && !base->IsKnownItem(item->m_pBestCI))
      item->m_pBestCI = base->m_pRoot;
    CImportResult result;
    ImportRow(item, result);
    if (result.bHanded) {
      handed = true;
      // The import's refresh asks again, as an item of the base.
      WithdrawRequest(item);
      // The row gives up an item it handed over, or FreeRowItem would later delete it. With
      // bReplaced set the row keeps m_pItem, and the chooser keeps its item.
      if (!result.bReplaced) record->m_pItem = nullptr;
      if (m_combo->m_pItem == item && !result.bReplaced) m_combo->m_pItem = nullptr;
      SetImported(row, true);
      // Remembered without ownership, so that CheckChildren can still send children ticked later
      // into this category.
      if (!result.bReplaced && record->m_pKnownItem == nullptr) record->m_pKnownItem = item;
    }
  }
  // The children come after their row: their destination is often the row's own category, which
  // the base must know by then, or the test above would send them to the root.
  for (int i = 0; i < row->childCount(); ++i) ImportWalk(row->child(i), handed);
}

bool CCtrlTreeList::ImportCheckedItems() {
  // Emptied first, so that the update below works on the items of this import and not on those of
  // an earlier one.
  m_lstImport.clear();
  m_combo->hide();
  bool handed = false;
  for (int i = 0; i < topLevelItemCount(); ++i) ImportWalk(topLevelItem(i), handed);
  CYVWorkSpace* base = Base();
  // Whenever a row was imported, also when every item brought its words
  // (a typed page is read when its row is made, so it never joins the list):
  // the update's end is what gives the categories that took the items their
  // profiles, words and colours.
  if (handed && base != nullptr) goUpdate()(&m_lstImport, base, base->m_pRoot, m_bRemote);
  return handed;
}

void CCtrlTreeList::SortByColumn(int column) {
  // A lambda has no name inside its own body, so it is passed to itself as self in order to
  // recurse.
  auto sortLevel = [&](QTreeWidgetItem* holder, auto& self) -> void {
    std::vector<QTreeWidgetItem*> children;
    while (holder->childCount() > 0) children.push_back(holder->takeChild(0));
    // The sort is stable: rows with equal text in the column keep their order, so sorting by one
    // column and then by another leaves the first order within equal rows.
    std::stable_sort(children.begin(), children.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
      return treelist::NaturalCompare(GetRowColumnText(a, column), GetRowColumnText(b, column), true) < 0;
    });
    for (QTreeWidgetItem* child : children) holder->addChild(child);
    for (QTreeWidgetItem* child : children)
      if (child->childCount() > 0) self(child, self);
  };
  m_combo->hide();
  sortLevel(invisibleRootItem(), sortLevel);
}

void CCtrlTreeList::PlaceChooser() {
  QTreeWidgetItem* row = currentItem();
  CTreeListItem* record = RecordOf(row);
  CYVItem* item = record != nullptr ? record->m_pItem : nullptr;
  // The chooser is hidden unless the row holds a real item not yet imported and column 2 exists. A
  // non-null item implies a record, so m_bImported can be read here.
  if (item == nullptr || item == m_pHiddenRoot || record->m_bImported || m_nColumns < 3 ||
      ValidBestCategory(item) == nullptr) {
    m_combo->hide();
    return;
  }
  const QRect cell = visualItemRect(row);
  const int left = header()->sectionViewportPosition(2);
  m_combo->setGeometry(left, cell.top(), GetColumnWidth(2), cell.height());
  // The chooser has no item while it is refilled and its selection set; the row's item is attached
  // once the right category is selected, so these steps act on neither the old item nor the new
  // one.
  m_combo->m_pItem = nullptr;
  m_combo->Refill();
  m_combo->SelectCategory(item->m_pBestCI);
  m_combo->m_pItem = item;
  m_combo->SetDropWidth(GetColumnWidth(2));
  m_combo->show();
}

void CCtrlTreeList::OnRowClicked(QTreeWidgetItem* row) {
  CYVItem* item = GetRowItem(row);
  if (item == nullptr || item == m_pHiddenRoot) return;
  // These are updated in place, so a remote document's links are there on the next line.
  if (m_bRemote || item->m_nType != YVITEM_DOCUMENT) {
    item->Update(m_bRemote, false);
    if (item->m_nType == YVITEM_DOCUMENT) AddLinkRows(row, static_cast<CYVDocument*>(item)->m_lstLinks);
    return;
  }
  // A local document is read again on a worker; its links come when it ends.
  auto* document = static_cast<CYVDocument*>(item);
  RefreshOnWorker(this, document, false, [document](CCtrlTreeList* list, const std::string& failure) {
    // The row may have been deleted or imported while the worker ran. The search only compares
    // addresses, and the document is read only if a row still holds it.
    QTreeWidgetItem* found = list->FindRowOfItem(document);
    if (found != nullptr && !failure.empty()) {
      // Refused as a typed address would be: nothing left to tick.
      ShowRowFailure(*list, found, document->m_strURL, failure);
      return;
    }
    if (found != nullptr) list->AddLinkRows(found, document->m_lstLinks);
    list->viewport()->update();
  });
}

void CCtrlTreeList::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QTreeWidget::mousePressEvent(event);
    return;
  }
  const CTreeHit hit = CTreeHit::At(*this, event->position().toPoint());
  QTreeWidgetItem* row = hit.node;
  if (row == nullptr) return;
  // Tested before the imported rows are turned away, so that those can still be opened and closed.
  if (hit.where == CTreeHit::Button) {
    ToggleRow(row);
    m_combo->hide();
  } else if (IsImported(row)) {
    return;
  } else if (hit.where == CTreeHit::CheckBox) {
    // The order matters: the row's box changes first, so that children fetched by OnExpandRow can
    // take it over, and CheckChildren comes last, when those children exist.
    const bool ticking = row->checkState(0) != Qt::Checked;
    m_bSettingChecks = true;
    row->setCheckState(0, ticking ? Qt::Checked : Qt::Unchecked);
    m_bSettingChecks = false;
    OnExpandRow(row);
    row->setExpanded(true);
    CheckChildren(row, ticking);
  } else {
    // Making the row current also runs PlaceChooser, through currentItemChanged.
    setCurrentItem(row);
    OnRowClicked(row);
  }
  setFocus();
  if (m_pFrame != nullptr) m_pFrame->RecalcLayout();
}

void CCtrlTreeList::ToggleRow(QTreeWidgetItem* row) {
  // Its children may come with OnExpandRow: asked for before it opens.
  OnExpandRow(row);
  row->setExpanded(!row->isExpanded());
}

void CCtrlTreeList::mouseDoubleClickEvent(QMouseEvent* event) {
  const CTreeHit hit = CTreeHit::At(*this, event->position().toPoint());
  // A double click to the right of column 0 only takes the focus: with the column at 0 and 180
  // wide, that is from beyond 180.
  if (m_nColumns > 0 && event->position().x() > header()->sectionViewportPosition(0) + GetColumnWidth(0)) {
    setFocus();
    return;
  }
  if (hit.node != nullptr) {
    // The tree's own handling of a double click on a row: it opens or
    // closes. Not on its button or its box, whose press did its own work.
    if (hit.where == CTreeHit::Button || hit.where == CTreeHit::CheckBox)
      OnExpandRow(hit.node);
    else
      ToggleRow(hit.node);
    CYVItem* item = GetRowItem(hit.node);
    // A row that handed its item to the base has none left, so its document is not opened from
    // here.
    if (item != nullptr && item != m_pHiddenRoot && item->m_nType == YVITEM_DOCUMENT && m_pHost != nullptr)
      m_pHost->OpenDocument(static_cast<CYVDocument*>(item));
  }
  if (m_pFrame != nullptr) m_pFrame->RecalcLayout();
  setFocus();
}

void CCtrlTreeList::keyPressEvent(QKeyEvent* event) {
  // The base class goes first, because a key can open or close rows and the frame's layout must
  // follow the result.
  QTreeWidget::keyPressEvent(event);
  if (m_pFrame != nullptr) m_pFrame->RecalcLayout();
}

void CCtrlTreeList::paintEvent(QPaintEvent* event) {
  // Leaves out the delegate as well, so no row's item is read for drawing while the flag is set.
  if (m_bNoPaint) return;
  QTreeWidget::paintEvent(event);
}

void CCtrlTreeList::scrollContentsBy(int dx, int dy) {
  // The chooser was placed for its row's old position. It stays hidden until PlaceChooser runs
  // again, as when another row becomes current.
  if (dy != 0) m_combo->hide();
  QTreeWidget::scrollContentsBy(dx, dy);
}

void CCtrlTreeList::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  // Column 0 takes what columns 1 and 2 leave of the client width.
  if (m_nColumns >= 3) {
    // With a viewport of 400 and columns 1 and 2 at 100 and 120, column 0 gets 180. If nothing is
    // left it keeps its width. The resize sends sectionResized, which renews m_nTotalWidth and the
    // frame's layout.
    const int rest = viewport()->width() - GetColumnWidth(1) - GetColumnWidth(2);
    if (rest > 0) m_header->resizeSection(0, rest);
  }
}
