/// @brief CCtrlItemTree: drawing, clicks, the drag, the menus, renaming.
#include "views/CCtrlItemTree.h"

#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVWorkSpace.h"
#include "views/CListMenu.h"
#include "views/CPanePalette.h"
#include "views/CTreeHit.h"
#include "views/CWndInfoMap.h"
#include "views/CWndListItems.h"
#include "views/IViewHost.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <set>

namespace {

/// The main tree's delegate: every row 16 pixels high, boxes left to the
/// tree, renames ended through the tree.
class CItemTreeDelegate : public QStyledItemDelegate {
 public:
  explicit CItemTreeDelegate(CCtrlItemTree* tree) : QStyledItemDelegate(tree), m_pTree(tree) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
  }
  bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override {
    return false;
  }
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (edit != nullptr) m_pTree->OnEndLabelEdit(m_pTree->itemFromIndex(index), edit->text());
  }
  static constexpr int kRowHeight = 16;

 private:
  CCtrlItemTree* m_pTree;
};

CWndListItems* listPane(IViewHost* host) {
  return host != nullptr ? host->GetListItems() : nullptr;
}

CWndInfoMap* map(IViewHost* host) {
  return host != nullptr ? host->GetInfoMap() : nullptr;
}

QString latin1(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CCtrlItemTree::CCtrlItemTree(IViewHost* host, QWidget* parent)
    : CCtrlWorkspaceTree(host != nullptr ? &host->WorkSpace() : nullptr, parent), m_pHost(host) {
  setItemDelegate(new CItemTreeDelegate(this));
  setIconSize(QSize(16, 16));
  CPanePalette::ApplyColors(this);
  // In-place renaming and tool tips with the label.
  setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  setMouseTracking(false);
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    m_nHScroll = value;
    viewport()->update();
  });
  connect(this, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* node) {
    if (CYVItem* item = ItemOf(node)) item->m_bExpanded = 1;
  });
  connect(this, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* node) {
    if (CYVItem* item = ItemOf(node)) item->m_bExpanded = 0;
  });
}

CCtrlItemTree::~CCtrlItemTree() {
  EndDrag();
}

Qt::ItemFlags CCtrlItemTree::NodeFlags() const {
  return CCtrlWorkspaceTree::NodeFlags() | Qt::ItemIsEditable;
}

void CCtrlItemTree::InitFilters() {
  const bool reader = m_pHost != nullptr && m_pHost->IsReaderMode();
  m_bShowDocuments = 0;
  m_bShowContacts = reader ? 0 : 1;
  m_bShowQueries = reader ? 0 : 1;
}

// Nodes ------------------------------------------------------------------------------------------

std::vector<QTreeWidgetItem*> CCtrlItemTree::NodesBelow(CYVItem* item, QTreeWidgetItem* start) const {
  std::vector<QTreeWidgetItem*> nodes = NodesOf(item);
  if (start == nullptr || start == invisibleRootItem()) return nodes;
  auto outside = [start](QTreeWidgetItem* node) {
    for (QTreeWidgetItem* up = node; up != nullptr; up = up->parent())
      if (up == start) return false;
    return true;
  };
  nodes.erase(std::remove_if(nodes.begin(), nodes.end(), outside), nodes.end());
  return nodes;
}

std::vector<QTreeWidgetItem*> CCtrlItemTree::AddItem(CYVItem* parent, CYVItem* item, QTreeWidgetItem* start) {
  std::vector<QTreeWidgetItem*> added;
  if (parent == nullptr) {
    if (QTreeWidgetItem* node = InsertItem(item, nullptr)) added.push_back(node);
    return added;
  }
  for (QTreeWidgetItem* under : NodesBelow(parent, start))
    if (QTreeWidgetItem* node = InsertItem(item, under)) {
      added.push_back(node);
      // A node opens as the user left it once it has a son to show (a load
      // builds the tree one son at a time).
      if (parent->m_bExpanded != 0 && !under->isExpanded()) under->setExpanded(true);
    }
  return added;
}

void CCtrlItemTree::RemoveItem(CYVItem* parent, CYVItem* item, QTreeWidgetItem* start) {
  for (QTreeWidgetItem* node : NodesBelow(item, start)) {
    if (ItemOf(node->parent()) != parent) continue;
    if (node == m_hDropHilite) m_hDropHilite = nullptr;
    if (node == m_hPressed) m_hPressed = nullptr;
    DeleteNode(node);
  }
  if (NodesOf(item).empty()) {
    // The item may be on its way out of the base.
    if (m_pDragItem == item) m_pDragItem = nullptr;
    if (m_pMenuItem == item) m_pMenuItem = nullptr;
  }
}

void CCtrlItemTree::SelectItem(CYVItem* item, QTreeWidgetItem* start) {
  const std::vector<QTreeWidgetItem*> nodes = NodesBelow(item, start);
  if (nodes.empty()) return;
  clearSelection();
  for (QTreeWidgetItem* node : nodes) {
    node->setSelected(true);
    scrollToItem(node);
  }
  selectionModel()->setCurrentIndex(indexFromItem(nodes.back()), QItemSelectionModel::NoUpdate);
}

void CCtrlItemTree::UpdateLabels(QTreeWidgetItem* start) {
  if (start == nullptr) start = invisibleRootItem();
  if (CYVItem* item = ItemOf(start)) start->setText(0, latin1(item->m_strName));
  for (int i = 0; i < start->childCount(); ++i) UpdateLabels(start->child(i));
}

void CCtrlItemTree::DeleteAllItems() {
  EndDrag();
  m_pDragItem = nullptr;
  m_pMenuItem = nullptr;
  m_pDropTarget = nullptr;
  m_hDropHilite = nullptr;
  m_hPressed = nullptr;
  CCtrlWorkspaceTree::DeleteAllItems();
}

// Drawing ----------------------------------------------------------------------------------------

void CCtrlItemTree::paintEvent(QPaintEvent* event) {
  m_bPaintItems = false;
  if (m_pWorkSpace != nullptr) {
    m_pWorkSpace->Lock();
    m_bPaintItems = !m_pWorkSpace->m_arItems.empty();
    m_pWorkSpace->Unlock();
  }
  CCtrlWorkspaceTree::paintEvent(event);
}

void CCtrlItemTree::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  CCtrlWorkspaceTree::drawRow(painter, option, index);
  if (!m_bPaintItems) return;
  QTreeWidgetItem* node = itemFromIndex(index);
  CYVItem* item = ItemOf(node);
  if (item == nullptr) return;
  const QRect row = option.rect;
  const CTreeHit::Parts parts = CTreeHit::PartsOf(*this, node);
  // 2. The label's rectangle to the row's right edge: white under a drag,
  //    light yellow for a marked item, else the tree's own grey.
  QRect label(parts.text.left(), row.top(), std::max(0, viewport()->width() - parts.text.left()), row.height());
  QColor fill = CPanePalette::Background();
  if (node == m_hDropHover || node == m_hDropHilite) {
    fill = Qt::white;
  } else if (item->m_bSelected != 0) {
    fill = CPanePalette::SelectedRow();
  }
  painter->fillRect(label, fill);
  // 3. The name again, vertically centred.
  painter->setFont(font());
  painter->setPen(Qt::black);
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  painter->drawText(label.adjusted(margin, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    latin1(item->m_strName));
  // 4. The colour swatch at the row's left edge, which scrolls with it.
  if (m_pWorkSpace == nullptr || item != static_cast<CYVItem*>(m_pWorkSpace->m_pRoot)) {
    QRect swatch(-m_nHScroll, row.top(), 18, row.height());
    swatch.adjust(2, 2, -2, -2);
    CPanePalette::SunkenInnerEdge(*painter, swatch);
    swatch.adjust(1, 1, -1, -1);
    painter->fillRect(swatch, QColor(item->m_color.r, item->m_color.g, item->m_color.b));
  }
  // 5. The progress of a long operation at the row's right end.
  if (item->m_nStepTotal != 0) {
    QRect bar(viewport()->width() - 40, row.top(), 40, row.height());
    CPanePalette::SunkenInnerEdge(*painter, bar);
    QRect inside = bar.adjusted(1, 1, -1, -1);
    painter->fillRect(inside, QColor(0x96, 0x96, 0x96));
    const int done = static_cast<int>((item->m_nStep + 1) / static_cast<double>(item->m_nStepTotal) * 40.0);
    const int right = std::min(inside.right(), bar.left() + done);
    if (right >= inside.left())
      painter->fillRect(QRect(QPoint(inside.left(), inside.top()), QPoint(right, inside.bottom())), QColor(0, 255, 0));
  }
}

bool CCtrlItemTree::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (QTreeWidgetItem* node = itemAt(help->pos())) {
      QToolTip::showText(help->globalPos(), node->text(0), viewport());
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return CCtrlWorkspaceTree::viewportEvent(event);
}

// Clicks ------------------------------------------------------------------------------------------

void CCtrlItemTree::OnCheckBoxClick(QTreeWidgetItem* node, bool checked) {
  SetCheck(node, checked);
  CYVItem* item = ItemOf(node);
  if (item == nullptr || m_pHost == nullptr) return;
  // 4. The follow-up box.
  item->m_bChecked = checked;
  if (CWndListItems* list = listPane(m_pHost)) {
    if (!m_pHost->IsItemVisible(item)) {
      list->RemoveItem(item);
    } else {
      CYVItem* current = m_pWorkSpace != nullptr ? m_pWorkSpace->m_pSelected : nullptr;
      if (current != nullptr && item->IsSonOf(current)) list->AddItem(item);
    }
  }
  if (CWndInfoMap* m = map(m_pHost)) m->ComputeLayout();
}

void CCtrlItemTree::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    OnRightPress(event);
    return;
  }
  if (event->button() != Qt::LeftButton) {
    CCtrlWorkspaceTree::mousePressEvent(event);
    return;
  }
  // 1. The control's own handling first (selection, expanding).
  const QPoint point = event->position().toPoint();
  const CTreeHit hit = CTreeHit::At(*this, point);
  if (hit.where != CTreeHit::CheckBox || !m_bCheckBoxes) QTreeWidget::mousePressEvent(event);
  // 2. and 3. The node under the cursor is the drag candidate.
  if (hit.node == nullptr) return;
  CYVItem* item = ItemOf(hit.node);
  m_pDragItem = item;
  m_hPressed = hit.node;
  m_ptPress = point;
  if (hit.where == CTreeHit::CheckBox && m_bCheckBoxes) {
    OnCheckBoxClick(hit.node, hit.node->checkState(0) != Qt::Checked);
  } else if ((hit.where == CTreeHit::Icon || hit.where == CTreeHit::Label) && m_pHost != nullptr) {
    // 5. The item becomes the current item of every view.
    m_pHost->UpdateViews(item);
  }
  // 6.
  viewport()->update();
}

void CCtrlItemTree::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (m_bDragging) {
    if (m_pDragImage != nullptr)
      m_pDragImage->move(event->globalPosition().toPoint() + QPoint(kDragHotSpot, kDragHotSpot));
    QTreeWidgetItem* node = itemAt(point);
    if (node != m_hDropHilite) {
      m_hDropHilite = node;
      viewport()->update();
    }
    return;
  }
  // A drag starts only from a recorded candidate, on the node pressed.
  if ((event->buttons() & Qt::LeftButton) && m_pDragItem != nullptr && m_hPressed != nullptr &&
      (point - m_ptPress).manhattanLength() >= QApplication::startDragDistance()) {
    BeginDrag(m_hPressed, event->globalPosition().toPoint());
    return;
  }
  CCtrlWorkspaceTree::mouseMoveEvent(event);
}

void CCtrlItemTree::BeginDrag(QTreeWidgetItem* node, const QPoint& global) {
  // 1. The drag image from the dragged node, a frameless window over the
  //    whole screen; the tree captures the mouse.
  const QRect rect = visualItemRect(node);
  const QPixmap image = viewport()->grab(rect);
  m_pDragImage = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
  m_pDragImage->setObjectName(QStringLiteral("dragImage"));
  m_pDragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_pDragImage->setAttribute(Qt::WA_ShowWithoutActivating);
  m_pDragImage->setPixmap(image);
  m_pDragImage->resize(image.size() / std::max<qreal>(1.0, image.devicePixelRatio()));
  m_pDragImage->move(global + QPoint(kDragHotSpot, kDragHotSpot));
  m_pDragImage->show();
  grabMouse();
  m_bDragging = 1;
}

void CCtrlItemTree::EndDrag() {
  if (m_pDragImage != nullptr) {
    m_pDragImage->hide();
    delete m_pDragImage;
    m_pDragImage = nullptr;
  }
  if (m_bDragging) releaseMouse();
  m_hDropHilite = nullptr;
  m_bDragging = 0;
}

void CCtrlItemTree::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    CCtrlWorkspaceTree::mouseReleaseEvent(event);
    return;
  }
  // 5. Every release ends the drag and forgets the candidate first.
  CYVItem* dragged = m_pDragItem;
  const bool dragging = m_bDragging != 0;
  QTreeWidgetItem* node = itemAt(event->position().toPoint());
  CYVItem* target = ItemOf(node);
  m_pDragItem = nullptr;
  m_hPressed = nullptr;
  if (dragging) {
    EndDrag();
    // 3. Onto a category other than the dragged item: moved there and out
    //    of its other parents. A cycle is refused by the move.
    if (dragged != nullptr && target != nullptr && target->m_nType == YVITEM_CATEGORY && target != dragged) {
      m_pDropTarget = static_cast<CYVCenterOfInterest*>(target);
      if (dragged->Move(target, true) && m_pWorkSpace != nullptr) {
        m_pWorkSpace->UpdateCIProfile();
        if (CWndInfoMap* m = map(m_pHost)) m->ComputeLayout();
      }
      m_pDropTarget = nullptr;
    }
    // 4. The list pane is refilled, wherever the button went up.
    if (m_pHost != nullptr) m_pHost->Refresh();
    return;
  }
  CCtrlWorkspaceTree::mouseReleaseEvent(event);
}

void CCtrlItemTree::OnRightPress(QMouseEvent* event) {
  // 1. The node under the cursor; the drag candidate is cleared.
  const QPoint point = event->position().toPoint();
  QTreeWidgetItem* node = itemAt(point);
  m_pDragItem = nullptr;
  m_hPressed = nullptr;
  CYVItem* item = ItemOf(node);
  if (item == nullptr || m_pHost == nullptr) return;
  // 2. Every mark of the base cleared, under its lock: workers add items
  //    meanwhile.
  if (m_pWorkSpace != nullptr) {
    m_pWorkSpace->Lock();
    for (CYVItem* each : m_pWorkSpace->m_arItems) each->m_bSelected = 0;
    m_pWorkSpace->Unlock();
  }
  // 3. The node selected and its item marked; the lists and the map follow.
  clearSelection();
  setCurrentItem(node);
  item->m_bSelected = 1;
  m_pHost->Refresh();
  if (CWndInfoMap* m = map(m_pHost)) m->ZoomToItem(item);
  viewport()->update();
  // 4. The popup of the item's type.
  m_pMenuItem = item;
  int popup = CListMenu::kCategories;
  std::set<UINT> disabled = {CListMenu::ID_ONLISTCI_SORTITEMS};
  switch (item->m_nType) {
    case YVITEM_CATEGORY:
      popup = CListMenu::kCategories;
      disabled.insert(CListMenu::ID_ONLISTCI_MERGECATEGORIES);
      // The root is never deleted.
      if (m_pWorkSpace != nullptr && item == static_cast<CYVItem*>(m_pWorkSpace->m_pRoot))
        disabled.insert(CListMenu::ID_ONLISTCI_DELETE);
      break;
    case YVITEM_DOCUMENT:
      popup = CListMenu::kDocuments;
      disabled.insert(CListMenu::ID_ONLISTDOC_SHARE);
      break;
    case YVITEM_CONTACT:
      popup = CListMenu::kContacts;
      if (static_cast<CYVContact*>(item)->m_bOnline == 0)
        disabled.insert({CListMenu::ID_ONLISTCONTACT_CHAT, CListMenu::ID_ONLISTCONTACT_EMAIL,
                         CListMenu::ID_ONLISTCONTACT_GETITEMSFROMCONTACT,
                         CListMenu::ID_ONLISTCONTACT_PUSHITEMSTOCONTACT});
      break;
    case YVITEM_QUERY:
      popup = CListMenu::kQueries;
      break;
    default:
      return;
  }
  const UINT command = CListMenu::Track(popup, disabled, event->globalPosition().toPoint(), this);
  if (command != 0) OnContextCommand(command);
  // A menu left without a choice lets go of the item too.
  m_pMenuItem = nullptr;
}

void CCtrlItemTree::OnContextCommand(UINT id) {
  CYVItem* item = m_pMenuItem;
  if (m_pHost == nullptr) return;
  switch (id) {
    case CListMenu::ID_ONLISTCI_OPEN:
    case CListMenu::ID_ONLISTDOC_OPEN:
    case CListMenu::ID_ONLISTQUERY_OPEN:
      m_pHost->UpdateViews(item);
      break;
    case CListMenu::ID_ONLISTCI_PROPERTIES:
    case CListMenu::ID_ONLISTDOC_PROPERTIES:
    case CListMenu::ID_ONLISTCONTACT_PROPERTIES:
    case CListMenu::ID_ONLISTQUERY_PROPERTIES:
      m_pHost->OnProperties(item);
      break;
    case CListMenu::ID_ONLISTCI_MOVE:
    case CListMenu::ID_ONLISTDOC_MOVE:
    case CListMenu::ID_ONLISTCONTACT_MOVE:
    case CListMenu::ID_ONLISTQUERY_MOVE:
      m_pHost->OnMoveItem(item);
      break;
    case CListMenu::ID_ONLISTCI_DELETE:
    case CListMenu::ID_ONLISTDOC_DELETE:
    case CListMenu::ID_ONLISTCONTACT_DELETE:
    case CListMenu::ID_ONLISTQUERY_DELETE:
      // The root is never deleted: its sons would be filed under nothing.
      if (m_pWorkSpace == nullptr || item != static_cast<CYVItem*>(m_pWorkSpace->m_pRoot)) m_pHost->OnDeleteItem(item);
      break;
    case CListMenu::ID_ONLISTCI_CATEGORYCOLOR:
    case CListMenu::ID_ONLISTQUERY_QUERYCOLOR:
      m_pHost->OnCategoryColor(item);
      break;
    case CListMenu::ID_ONLISTDOC_CREATECATEGORY:
      m_pHost->OnNewCategory(item);
      break;
    case CListMenu::ID_ONLISTDOC_SHARE:
      m_pHost->OnShare(item);
      break;
    case CListMenu::ID_ONLISTCONTACT_CHAT:
      m_pHost->OnChatToContacts(item);
      break;
    case CListMenu::ID_ONLISTCONTACT_EMAIL:
      m_pHost->OnSendEmail(item);
      break;
    case CListMenu::ID_ONLISTQUERY_LAUNCH:
      m_pHost->OnLaunchQuery(item);
      break;
    // The selected contacts, which the right click reduced to this one.
    case CListMenu::ID_ONLISTCONTACT_GETITEMSFROMCONTACT:
      m_pHost->OnImportItems();
      break;
    case CListMenu::ID_ONLISTCONTACT_PUSHITEMSTOCONTACT:
      m_pHost->OnExportItems();
      break;
    default:
      break;  // "Sort Items" and "Merge Categories" do nothing in the tree
  }
  m_pMenuItem = nullptr;
}

// Renaming ------------------------------------------------------------------------------------------

void CCtrlItemTree::OnEndLabelEdit(QTreeWidgetItem* node, const QString& text) {
  CYVItem* item = ItemOf(node);
  if (item == nullptr) return;
  const QByteArray name = text.toLatin1();
  // An empty text keeps the name; only a real change is the base's to save.
  if (name.isEmpty() || name.toStdString() == item->m_strName) return;
  item->m_strName = name.toStdString();
  for (QTreeWidgetItem* each : NodesOf(item)) each->setText(0, latin1(item->m_strName));
  if (m_pWorkSpace != nullptr) {
    m_pWorkSpace->Lock();
    m_pWorkSpace->m_bModified = true;
    m_pWorkSpace->Unlock();
  }
  if (CWndInfoMap* m = map(m_pHost)) m->ComputeLayout();
  if (CWndListItems* list = listPane(m_pHost)) list->update();
}
