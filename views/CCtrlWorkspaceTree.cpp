/// @brief CCtrlWorkspaceTree: nodes, filters and check boxes.
#include "views/CCtrlWorkspaceTree.h"

#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "core/CYVWorkSpace.h"
#include "views/CNameOrder.h"
#include "views/CTreeHit.h"
#include "widgets/CIconRegistry.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

/// A node with the item it shows.
class CItemNode : public QTreeWidgetItem {
 public:
  // Values below UserType are reserved by Qt. The offset of one gives these nodes a type of their
  // own, which ItemOf tests before its cast.
  static constexpr int kType = QTreeWidgetItem::UserType + 1;
  explicit CItemNode(CYVItem* item) : QTreeWidgetItem(kType), m_pItem(item) {}
  // The item is not owned: deleting a node leaves its item alone. Several nodes may point to the
  // same item.
  CYVItem* m_pItem;
};

// Tells the leading group of siblings from the ordered one. It must agree with the types for which
// MakeNode sets first, since SortedPosition's binary search relies on that split.
bool sortedFirst(const CYVItem* item) {
  return item->m_nType == YVITEM_CATEGORY || item->m_nType == YVITEM_QUERY;
}

/// The trees toggle their boxes themselves (on the press, as the program's
/// trees did), never the item delegate.
class CNoToggleDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The nodes are user-checkable, so the stock delegate would also toggle a box on the mouse
  // release or on Space, undoing what mousePressEvent or keyPressEvent had just set.
  bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override {
    return false;
  }
};

}  // namespace

std::vector<QIcon> CCtrlWorkspaceTree::MakeImageList() {
  std::vector<QIcon> images;
  for (int id : kImageIcons) images.push_back(CIconRegistry::Icon(id));
  // The category's selected image.
  images[0].addPixmap(CIconRegistry::IconImage(373), QIcon::Selected);
  return images;
}

CCtrlWorkspaceTree::CCtrlWorkspaceTree(CYVWorkSpace* base, QWidget* parent)
    : QTreeWidget(parent), m_imageList(MakeImageList()), m_pWorkSpace(base) {
  setHeaderHidden(true);
  setColumnCount(1);
  setIconSize(QSize(16, 16));
  setItemDelegate(new CNoToggleDelegate(this));
  // Every node holds one line: the rows need no measuring.
  setUniformRowHeights(true);
}

CCtrlWorkspaceTree::~CCtrlWorkspaceTree() = default;

// The type test makes the static cast valid. A node of another type, such as the invisible root,
// gives null like a null node.
CYVItem* CCtrlWorkspaceTree::ItemOf(const QTreeWidgetItem* node) {
  if (node == nullptr || node->type() != CItemNode::kType) return nullptr;
  return static_cast<const CItemNode*>(node)->m_pItem;
}

Qt::ItemFlags CCtrlWorkspaceTree::NodeFlags() const {
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
}

// Returns the index after any sibling with an equal label, so equal names keep their order of
// insertion. Every child of parent must be a CItemNode, because ItemOf's result is used untested.
// With the children category, query, "a", "c" and the new label "b", the first search stops at 2
// and the second, over 2 to 4, returns 3.
int CCtrlWorkspaceTree::SortedPosition(QTreeWidgetItem* parent, CYVItem* item) const {
  // The siblings are the categories and queries, then the documents and
  // contacts in order: both searches are binary.
  int low = 0, high = parent->childCount();
  while (low < high) {
    const int middle = (low + high) / 2;
    if (sortedFirst(ItemOf(parent->child(middle)))) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // low now stands on the first document or contact and is kept as the lower bound. Only high is
  // reset, so the labels of categories and queries are never compared.
  high = parent->childCount();
  while (low < high) {
    const int middle = (low + high) / 2;
    if (CNameOrder::Compare(ItemOf(parent->child(middle))->m_strName, item->m_strName) <= 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

// Every filter test comes before the node is created, so a null result leaves nothing to free and
// no entry in m_nodes. The caller owns the returned node until Place gives it a parent. m_nType
// must match the item's real class, since the casts below rest on it.
QTreeWidgetItem* CCtrlWorkspaceTree::MakeNode(CYVItem* item, bool& first) {
  if (item == nullptr) return nullptr;
  // 1. The image and the place by type.
  int image = -1;
  first = false;
  switch (item->m_nType) {
    case YVITEM_CATEGORY:
      image = 0;
      first = true;
      break;
    case YVITEM_DOCUMENT:
      if (!m_bShowDocuments) return nullptr;
      switch (static_cast<CYVDocument*>(item)->m_nDocType) {
        case YVDOC_HTML:
          image = 2;
          break;
        case YVDOC_PDF:
          image = 3;
          break;
        case YVDOC_WORD:
          image = 4;
          break;
        case YVDOC_TEXT:
          image = 5;
          break;
        default:
          // A document of another type still gets its node: image stays at -1 and the icon is
          // skipped.
          break;  // no image
      }
      break;
    case YVITEM_QUERY:
      if (!m_bShowQueries) return nullptr;
      image = static_cast<CYVQuery*>(item)->m_nStatus == YVQUERY_STOPPED ? 10 : 9;
      first = true;
      break;
    case YVITEM_CONTACT:
      if (!m_bShowContacts) return nullptr;
      image = 7;
      break;
    default:
      return nullptr;
  }
  // 2. The label and the item.
  auto* node = new CItemNode(item);
  node->setText(0, QString::fromLatin1(item->m_strName.data(), static_cast<qsizetype>(item->m_strName.size())));
  if (image >= 0) node->setIcon(0, m_imageList[static_cast<std::size_t>(image)]);
  node->setFlags(NodeFlags());
  // Setting a state is what makes the box appear. Without boxes the node holds no check state at
  // all.
  if (m_bCheckBoxes) node->setCheckState(0, Qt::Unchecked);
  // Indexed while still detached, so each node made here must be placed, and must later leave
  // through Forget or DeleteAllItems, or the index would keep a dangling pointer.
  m_nodes[item].push_back(node);
  return node;
}

// Position 0 puts a newer category or query above the older ones: sons A then B, both categories,
// show as B, A.
void CCtrlWorkspaceTree::Place(QTreeWidgetItem* under, QTreeWidgetItem* node, bool first) {
  under->insertChild(first ? 0 : SortedPosition(under, ItemOf(node)), node);
}

QTreeWidgetItem* CCtrlWorkspaceTree::InsertItem(CYVItem* item, QTreeWidgetItem* parent) {
  bool first = false;
  QTreeWidgetItem* node = MakeNode(item, first);
  if (node == nullptr) return nullptr;
  Place(parent != nullptr ? parent : invisibleRootItem(), node, first);
  // 3. Redrawn once control is back in the event loop.
  viewport()->update();
  return node;
}

void CCtrlWorkspaceTree::InsertItems(CYVItem* item, bool clear, QTreeWidgetItem* parent) {
  // Emptied even when there is no base to refill from.
  if (clear && parent == nullptr) DeleteAllItems();
  if (m_pWorkSpace == nullptr) return;
  // The sons lists are walked under the base lock: workers file documents
  // meanwhile. The subtree is built before it joins the tree, which then
  // hears of it once.
  m_pWorkSpace->Lock();
  // The root is read under the lock too. There must be no return between here and Unlock.
  if (item == nullptr) item = m_pWorkSpace->m_pRoot;
  bool first = false;
  QTreeWidgetItem* node = MakeNode(item, first);
  if (node != nullptr) {
    InsertSubtree(item, node);
    Place(parent != nullptr ? parent : invisibleRootItem(), node, first);
    // Only after Place: Qt ignores setExpanded on a node that is not yet in a tree.
    Expand(node);
    viewport()->update();
  }
  m_pWorkSpace->Unlock();
}

// Each son's subtree is complete before the son is placed. A filtered son yields no node, so the
// recursion never reaches what lies below it.
void CCtrlWorkspaceTree::InsertSubtree(CYVItem* item, QTreeWidgetItem* parent) {
  for (CYVItem* son : item->m_lstSons) {
    bool first = false;
    if (QTreeWidgetItem* node = MakeNode(son, first)) {
      InsertSubtree(son, node);
      Place(parent, node, first);
    }
  }
}

// Goes on below closed nodes as well, so that a branch shows its saved state once the user opens
// its parent. Leaves are skipped, having nothing to open.
void CCtrlWorkspaceTree::Expand(QTreeWidgetItem* node) {
  // The nodes open as the user left them (the base keeps each item's state).
  if (ItemOf(node) != nullptr && ItemOf(node)->m_bExpanded != 0) node->setExpanded(true);
  for (int i = 0; i < node->childCount(); ++i)
    if (node->child(i)->childCount() > 0) Expand(node->child(i));
}

void CCtrlWorkspaceTree::ShowDocuments(bool show) {
  m_bShowDocuments = show ? 1 : 0;
  // The two-argument call is the virtual one, so a derived tree refills in its own way. The null
  // item stands for the base's root.
  InsertItems(nullptr, true);
}

void CCtrlWorkspaceTree::ShowContacts(bool show) {
  m_bShowContacts = show ? 1 : 0;
  InsertItems(nullptr, true);
}

void CCtrlWorkspaceTree::ShowQueries(bool show) {
  m_bShowQueries = show ? 1 : 0;
  InsertItems(nullptr, true);
}

// Switching on only adds boxes to the existing nodes, which keeps selection and open branches.
// Switching off rebuilds, as an unticked state would still draw a box; the ticks are lost with the
// old nodes.
bool CCtrlWorkspaceTree::ToggleCheckBoxes() {
  const bool previous = m_bCheckBoxes;
  m_bCheckBoxes = !m_bCheckBoxes;
  if (m_bCheckBoxes) {
    for (auto& [item, nodes] : m_nodes)
      for (QTreeWidgetItem* node : nodes) node->setCheckState(0, Qt::Unchecked);
  } else {
    InsertItems(nullptr, true);
  }
  return previous;
}

// Only the top-level call clears the list; with another start the items are added to what the list
// holds. An item ticked under two parents is listed twice.
void CCtrlWorkspaceTree::GetCheckedItems(std::vector<CYVItem*>& list, QTreeWidgetItem* start) {
  if (start == nullptr || start == invisibleRootItem()) {
    list.clear();
    start = invisibleRootItem();
  } else if (start->checkState(0) == Qt::Checked) {
    list.push_back(ItemOf(start));
  }
  for (int i = 0; i < start->childCount(); ++i) GetCheckedItems(list, start->child(i));
}

void CCtrlWorkspaceTree::CheckDescendants(QTreeWidgetItem* node, bool check) {
  if (node == nullptr) return;
  for (int i = 0; i < node->childCount(); ++i) {
    SetCheck(node->child(i), check);
    CheckDescendants(node->child(i), check);
  }
}

void CCtrlWorkspaceTree::SetCheck(QTreeWidgetItem* node, bool checked) {
  node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// The derived class's clicks tick the one node only, even when they call this method.
void CCtrlWorkspaceTree::OnCheckBoxClick(QTreeWidgetItem* node, bool checked) {
  // Exactly this class: the trees built on it have clicks of their own.
  if (typeid(*this) == typeid(CCtrlWorkspaceTree)) CheckDescendants(node, checked);
  SetCheck(node, checked);
}

void CCtrlWorkspaceTree::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_bCheckBoxes) {
    const CTreeHit hit = CTreeHit::At(*this, event->position().toPoint());
    if (hit.where == CTreeHit::CheckBox) {
      // Any state other than ticked becomes ticked. Returning without the base handler leaves the
      // selection and the current node as they were.
      OnCheckBoxClick(hit.node, hit.node->checkState(0) != Qt::Checked);
      return;
    }
  }
  QTreeWidget::mousePressEvent(event);
}

void CCtrlWorkspaceTree::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && m_bCheckBoxes && currentItem() != nullptr) {
    OnCheckBoxClick(currentItem(), currentItem()->checkState(0) != Qt::Checked);
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

// The index and the hover pointer are emptied first, so that nothing reached during clear() finds
// a node being destroyed.
void CCtrlWorkspaceTree::DeleteAllItems() {
  m_hDropHover = nullptr;
  m_nodes.clear();
  clear();
}

// Must run before the node is deleted, since Qt deletes the children with it. The item serves only
// as a key and is not read, so this also works when the item itself is already gone.
void CCtrlWorkspaceTree::Forget(QTreeWidgetItem* node) {
  if (node == m_hDropHover) m_hDropHover = nullptr;
  auto it = m_nodes.find(ItemOf(node));
  if (it != m_nodes.end()) {
    auto& nodes = it->second;
    nodes.erase(std::remove(nodes.begin(), nodes.end(), node), nodes.end());
    // An item without nodes keeps no entry, so the index holds only items on show.
    if (nodes.empty()) m_nodes.erase(it);
  }
  for (int i = 0; i < node->childCount(); ++i) Forget(node->child(i));
}

void CCtrlWorkspaceTree::DeleteNode(QTreeWidgetItem* node) {
  if (node == nullptr) return;
  Forget(node);
  delete node;
  viewport()->update();
}

// A copy, so the caller can delete nodes while walking it although Forget edits the index.
std::vector<QTreeWidgetItem*> CCtrlWorkspaceTree::NodesOf(CYVItem* item) const {
  auto it = m_nodes.find(item);
  return it != m_nodes.end() ? it->second : std::vector<QTreeWidgetItem*>{};
}
