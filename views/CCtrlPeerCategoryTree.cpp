/// @brief CCtrlPeerCategoryTree: requests, answers and subscriptions.
#include "views/CCtrlPeerCategoryTree.h"

#include "core/CYVContact.h"
#include "core/CYVItem.h"
#include "core/CYVWorkSpace.h"
#include "pluginapi/CPeerPublicMessage2.h"
#include "views/CCtrlWorkspaceTree.h"
#include "views/CTreeHit.h"
#include "views/CWndInfoMap.h"
#include "views/IViewHost.h"

#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

/// The boxes are ticked by the tree itself, on the press.
class CNoToggleDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Returning false stops the stock handling, which toggles a checkable box on a click or the
  // space key. Such a toggle would change the tick without making or removing a subscription.
  bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override {
    return false;
  }
};

// Counts the node and its ancestors: null gives 0, a top-level node 1, its son 2.
int depthOf(const QTreeWidgetItem* node) {
  int depth = 0;
  for (; node != nullptr; node = node->parent()) ++depth;
  return depth;
}

}  // namespace

CCtrlPeerCategoryTree::CCtrlPeerCategoryTree(IViewHost* host, QWidget* parent)
    : QTreeWidget(parent), m_pHost(host), m_receiver(this, [this](UINT m, WPARAM w, LPARAM l) { return OnMessage(m, w, l); }) {
  setHeaderHidden(true);
  setColumnCount(1);
  setIconSize(QSize(16, 16));
  // setItemDelegate takes no ownership; the tree as parent is what deletes the delegate.
  setItemDelegate(new CNoToggleDelegate(this));
  connect(this, &QTreeWidget::itemExpanded, this, &CCtrlPeerCategoryTree::OnExpanded);
}

void CCtrlPeerCategoryTree::CreateImageList() {
  m_imageList = CCtrlWorkspaceTree::MakeImageList();
}

std::uint32_t CCtrlPeerCategoryTree::IdentifierOf(const QTreeWidgetItem* node) {
  return node != nullptr ? node->data(0, Qt::UserRole).toUInt() : 0;
}

// m_nodes holds bare pointers to nodes that clear() deletes, so the look-ups and the tree must be
// emptied together. m_asked goes too, since the next peer may use the same identifiers.
void CCtrlPeerCategoryTree::Reset() {
  m_nodes.clear();
  m_asked.clear();
  clear();
}

// The peer is stored before the request goes out, because OnCategoryDetails drops an answer whose
// sender is not m_nPeerUID. Late answers of the previous peer are dropped by the same test.
void CCtrlPeerCategoryTree::SetPeer(std::uint32_t peerUID, std::uint32_t categoryID) {
  Reset();
  m_nPeerUID = peerUID;
  RequestCategories(peerUID, categoryID);
}

// A category counts as asked only when the host accepts the request, so a refused one can be asked
// again when its node is opened.
void CCtrlPeerCategoryTree::RequestCategories(std::uint32_t peerUID, std::uint32_t categoryID) {
  if (m_pHost == nullptr) return;
  // A false answer (no plug-in core) leaves the tree as it is.
  if (m_pHost->PeerGetPublicCIEx(Handle(), peerUID, categoryID, m_nTypeMask))
    m_asked.insert(categoryID);
}

// Without a start the answer comes from m_nodes, so a node added to the tree must be entered there
// too. With a start the nodes are walked, and start itself is tested first.
QTreeWidgetItem* CCtrlPeerCategoryTree::FindNode(std::uint32_t identifier, QTreeWidgetItem* start) const {
  if (start == nullptr) {
    auto it = m_nodes.find(identifier);
    return it != m_nodes.end() ? it->second : nullptr;
  }
  if (IdentifierOf(start) == identifier) return start;
  for (int i = 0; i < start->childCount(); ++i)
    if (QTreeWidgetItem* found = FindNode(identifier, start->child(i))) return found;
  return nullptr;
}

LRESULT CCtrlPeerCategoryTree::OnMessage(UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_YV_CATEGORY_DETAILS && wParam != 0)
    OnCategoryDetails(*reinterpret_cast<const CPeerPublicMessage2*>(wParam));
  return 0;
}

void CCtrlPeerCategoryTree::OnCategoryDetails(const CPeerPublicMessage2& record) {
  // 1. Only the peer shown answers, for any request made for it.
  if (record.m_nSenderUID != m_nPeerUID || m_pHost == nullptr) return;
  // The category asked first has no node of its own: parent is then null, its sons go to the top
  // level and their depth is 1.
  QTreeWidgetItem* parent = FindNode(record.m_nCategoryID);
  const int depth = depthOf(parent) + 1;
  // The walk covers the shortest of the count and the lists.
  std::size_t count = static_cast<std::size_t>(std::max(0, record.m_nSons));
  // Taking the minimum keeps every index below valid: m_nSons of 5 with 3 names gives 3 sons, and
  // a negative m_nSons gives none.
  count = std::min({count, record.m_arSonIDs.size(), record.m_arSonTypes.size(), record.m_arSonHasSons.size(),
                    record.m_lstSonNames.size()});
  std::vector<std::uint32_t> ask;
  for (std::size_t i = 0; i < count; ++i) {
    // Tested for each son, so an answer can be cut partway: with 1999 nodes kept, one more is
    // added and the rest are dropped.
    if (m_nodes.size() >= static_cast<std::size_t>(kMaxNodes)) break;
    const std::uint32_t id = record.m_arSonIDs[i];
    // An identifier has one node in the whole tree. A repeated answer adds nothing, and categories
    // that name each other as sons are not asked for in a circle.
    if (FindNode(id) != nullptr) continue;
    const std::string& name = record.m_lstSonNames[i];
    auto* node = new QTreeWidgetItem;
    node->setText(0, QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    node->setData(0, Qt::UserRole, id);
    int image = -1;
    switch (record.m_arSonTypes[i]) {
      case YVITEM_DOCUMENT:
        image = 5;
        break;
      case YVITEM_CATEGORY:
        image = 0;
        break;
      case YVITEM_QUERY:
        image = 9;
        break;
      case YVITEM_CONTACT:
        image = 7;
        break;
      default:
        break;
    }
    // An unknown type keeps -1, and m_imageList is empty until CreateImageList has run; in both
    // cases the node goes without an icon.
    if (image >= 0 && image < static_cast<int>(m_imageList.size()))
      node->setIcon(0, m_imageList[static_cast<std::size_t>(image)]);
    // 2. A category subscribed to already is ticked.
    const bool subscribed = m_pHost->WorkSpace().FindContactOfUIDandCIID(m_nPeerUID, id) != nullptr;
    node->setCheckState(0, subscribed ? Qt::Checked : Qt::Unchecked);
    if (parent != nullptr) {
      parent->addChild(node);
    } else {
      addTopLevelItem(node);
    }
    m_nodes.emplace(id, node);
    // 3. The category's own sons, at once near the top, when opened deeper.
    if (record.m_arSonTypes[i] == YVITEM_CATEGORY) {
      // With kMaxEagerDepth at 8, a category at depth 7 is asked for and brings nodes at depth 8;
      // those only get an expand sign, if the peer says they have sons.
      if (depth < kMaxEagerDepth) {
        ask.push_back(id);
      } else if (record.m_arSonHasSons[i] != 0) {
        node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
      }
    }
  }
  // Sent after the loop, so that this answer's sons are all in m_nodes before a further answer is
  // handled.
  for (std::uint32_t id : ask) RequestCategories(m_nPeerUID, id);
  viewport()->update();
}

// A category already asked for is not asked again, even if its answer brought no sons.
void CCtrlPeerCategoryTree::OnExpanded(QTreeWidgetItem* node) {
  const std::uint32_t id = IdentifierOf(node);
  if (node->childCount() == 0 && m_asked.count(id) == 0) RequestCategories(m_nPeerUID, id);
}

void CCtrlPeerCategoryTree::mousePressEvent(QMouseEvent* event) {
  const CTreeHit hit = CTreeHit::At(*this, event->position().toPoint());
  if (event->button() != Qt::LeftButton || hit.where != CTreeHit::CheckBox) {
    QTreeWidget::mousePressEvent(event);
    return;
  }
  const bool ticking = hit.node->checkState(0) != Qt::Checked;
  if (m_bAllowCheck && m_pHost != nullptr) {
    // 4. Before the box changes: subscribe, or remove the subscription.
    const std::uint32_t id = IdentifierOf(hit.node);
    CYVWorkSpace& base = m_pHost->WorkSpace();
    if (ticking) {
      // A refused subscription returns before the box changes, so it stays unticked.
      if (!m_pHost->PeerGetContact(id, m_nPeerUID)) return;
    } else if (CYVContact* contact = base.FindContactOfUIDandCIID(m_nPeerUID, id)) {
      // The contact goes first, so that the profile and the map's colours are worked out without
      // it.
      base.DeleteItem(contact, 0);
      base.UpdateCIProfile();
      if (CWndInfoMap* map = m_pHost->GetInfoMap()) map->ComputeColors();
    }
  }
  hit.node->setCheckState(0, ticking ? Qt::Checked : Qt::Unchecked);
}
