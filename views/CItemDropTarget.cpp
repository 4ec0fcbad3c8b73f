/// @brief CItemDropTarget: the target under the point and the batches.
#include "views/CItemDropTarget.h"

#include "core/CAddDocuments.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"
#include "pluginapi/CInfosClient.h"
#include "views/CCtrlItemListCategory.h"
#include "views/CCtrlItemTree.h"
#include "views/CWndInfoMap.h"
#include "views/CWndListItems.h"
#include "views/CWndTreeItems.h"
#include "views/IViewHost.h"
#include "widgets/CAppStrings.h"

#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include <set>

namespace {

CItemDropTarget::AddDocumentsFn& addDocuments() {
  static CItemDropTarget::AddDocumentsFn fn = &CAddDocuments::GoAddDocuments;
  return fn;
}

/// "Ce nom ne peut pas servir d'adresse :", before the name.
constexpr UINT kUnusableName = 62130;
/// "Dépôt refusé : aucune ligne de l'arbre sous le pointeur".
constexpr UINT kNoRowThere = 62190;
/// "Fichier local non pris, le glisser vient d'une page web :", before the file.
constexpr UINT kFileFromPage = 62191;

/// The node under the pointer: the pane's point taken into the rows of its
/// tree, which lies inside the pane. (Hit-tested 5 pixels above the point,
/// as the first form of the pane did, the lower part of each row stood for
/// the next one, and below the last row for none; Qt's drag cursor points
/// where its hot spot is.)
QTreeWidgetItem* treeNodeAt(CWndTreeItems* pane, const QPoint& point) {
  QWidget* rows = pane->m_pTree->viewport();
  const QPoint at = rows->mapFrom(pane, point);
  if (!rows->rect().contains(at)) return nullptr;
  return pane->m_pTree->itemAt(at);
}

/// A drag from a web browser carries the page's markup beside its links; a
/// file manager's does not.
bool comesFromAPage(const QMimeData& data) {
  return data.hasHtml();
}

bool isCategory(const CYVItem* item) {
  return item != nullptr && item->m_nType == YVITEM_CATEGORY;
}

/// The whole name: a long address must not become another one.
bool isWebName(const QByteArray& name) {
  return name.startsWith("http");
}

void handOver(IViewHost& host, std::vector<CYVDocument*>& batch, CYVItem* target) {
  if (batch.empty()) return;
  addDocuments()(&batch, host.User().m_strLogin, &host.WorkSpace(), target, nullptr);
}

CYVDocument* newDocument(CYVWorkSpace& base, const QByteArray& name) {
  auto* document = new CYVDocument(&base);
  std::string url(name.constData(), static_cast<std::size_t>(name.size()));
  document->SetURL(url);
  return document;
}

}  // namespace

void CItemDropTarget::SetAddDocuments(AddDocumentsFn fn) {
  addDocuments() = fn ? std::move(fn) : AddDocumentsFn(&CAddDocuments::GoAddDocuments);
}

bool CItemDropTarget::Register(QWidget* owner) {
  m_pOwner = owner;
  if (owner != nullptr) owner->setAcceptDrops(true);
  return true;
}

Qt::DropAction CItemDropTarget::OnDragEnter(QWidget*, const QMimeData* data, Qt::KeyboardModifiers keys,
                                            const QPoint&) {
  if (data == nullptr || !(data->hasText() || data->hasUrls())) return Qt::IgnoreAction;
  return (keys & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction;
}

Qt::DropAction CItemDropTarget::OnDragOver(QWidget* pane, const QMimeData*, Qt::KeyboardModifiers keys,
                                           const QPoint& point) {
  if (auto* list = dynamic_cast<CWndListItems*>(pane)) {
    CCtrlItemList* categories = list->m_pListCategories;
    QTreeWidgetItem* row = categories->isVisible() ? categories->RowAtWidgetPoint(point) : nullptr;
    if (row == nullptr) return Qt::MoveAction;
    if (isCategory(CCtrlItemList::ItemOf(row))) {
      categories->DeselectAll();
      row->setSelected(true);
    }
  } else if (auto* trees = dynamic_cast<CWndTreeItems*>(pane)) {
    CCtrlItemTree* tree = trees->m_pTree;
    QTreeWidgetItem* node = treeNodeAt(trees, point);
    if (node != tree->m_hDropHover) {
      tree->m_hDropHover = node;
      tree->viewport()->update();
    }
    // Nothing would be filed there: the drag is refused, so that its source
    // is never told the data moved.
    if (node == nullptr) return Qt::IgnoreAction;
    node->setExpanded(true);
  } else if (auto* map = dynamic_cast<CWndInfoMap*>(pane)) {
    map->Redraw();
  }
  return (keys & Qt::ControlModifier) ? Qt::IgnoreAction : Qt::MoveAction;
}

bool CItemDropTarget::OnDrop(QWidget* pane, const QMimeData* data, Qt::DropAction effect, const QPoint& point) {
  // The tree's mark goes with the drop, whatever becomes of it.
  OnDragLeave(pane);
  if (m_pHost == nullptr || data == nullptr) return false;
  CYVWorkSpace& base = m_pHost->WorkSpace();
  // 1. to 4. The target category.
  CYVItem* target = base.m_pSelected;
  if (auto* list = dynamic_cast<CWndListItems*>(pane)) {
    CCtrlItemList* categories = list->m_pListCategories;
    QTreeWidgetItem* row = categories->isVisible() ? categories->RowAtWidgetPoint(point) : nullptr;
    if (row != nullptr) {
      if (isCategory(CCtrlItemList::ItemOf(row))) target = CCtrlItemList::ItemOf(row);
    } else if (target == nullptr) {
      target = base.m_pRoot;
    }
  } else if (auto* trees = dynamic_cast<CWndTreeItems*>(pane)) {
    QTreeWidgetItem* node = treeNodeAt(trees, point);
    if (node == nullptr) {
      m_pHost->AddConsoleLine(CAppStrings::Load(kNoRowThere));
      return false;
    }
    if (isCategory(CCtrlWorkspaceTree::ItemOf(node))) target = CCtrlWorkspaceTree::ItemOf(node);
  } else if (auto* map = dynamic_cast<CWndInfoMap*>(pane)) {
    CYVItem* hit = map->HitTest(point);
    if (isCategory(hit)) target = hit;
  }
  // 5. to 7. One drop, one batch. The address list wins: Qt answers the
  // text form from it too (its addresses a line each), so the text is read
  // only when the drop holds no list, and an address met twice in one drop
  // is handed over once. The list's file: addresses are the file list of a
  // file manager's drop: each local file goes with the web addresses, to be
  // read as a local document. A web page chooses what a drag from it
  // carries, so a link dragged from one may name any local file: a drag
  // that comes from a page takes none.
  std::vector<CYVDocument*> batch;
  std::set<std::string> seen;
  auto take = [&](const QByteArray& name, const QString& shown) {
    CYVDocument* document = newDocument(base, name);
    if (document->m_strURL.empty()) {
      // A name the model cannot keep as an address would be fetched as an
      // empty one; the user is told which it was.
      const QByteArray text = shown.toLatin1();
      m_pHost->AddConsoleLine(CAppStrings::Load(kUnusableName) + " " + std::string(text.constData(), text.size()));
      delete document;
    } else if (!seen.insert(document->m_strURL).second) {
      delete document;
    } else {
      batch.push_back(document);
    }
  };
  if (data->hasUrls()) {
    for (const QUrl& url : data->urls()) {
      if (url.isLocalFile()) {
        if (comesFromAPage(*data)) {
          const QByteArray shown = url.toString().toLatin1();
          m_pHost->AddConsoleLine(CAppStrings::Load(kFileFromPage) + " " +
                                  std::string(shown.constData(), static_cast<std::size_t>(shown.size())));
          continue;
        }
        const QByteArray path = QFile::encodeName(url.toLocalFile());
        if (path.startsWith('/') && !path.startsWith("//")) take(path, url.toLocalFile());
        continue;
      }
      const QString text = url.toString();
      const QByteArray name = text.toLatin1();
      if (isWebName(name)) take(name, text);
    }
  } else if (data->hasText()) {
    // The text, one candidate, not split into lines.
    const QString text = data->text();
    const QByteArray name = text.toLatin1();
    if (isWebName(name)) take(name, text);
  }
  handOver(*m_pHost, batch, target);
  return (effect & Qt::MoveAction) != 0;
}

void CItemDropTarget::OnDragLeave(QWidget* pane) {
  if (auto* trees = dynamic_cast<CWndTreeItems*>(pane)) {
    if (trees->m_pTree->m_hDropHover != nullptr) {
      trees->m_pTree->m_hDropHover = nullptr;
      trees->m_pTree->viewport()->update();
    }
  }
}

void CItemDropTarget::DragEnter(QWidget* pane, QDragEnterEvent* event) {
  const Qt::DropAction effect = OnDragEnter(pane, event->mimeData(), event->modifiers(), event->position().toPoint());
  event->setDropAction(effect);
  if (effect == Qt::IgnoreAction) {
    event->ignore();
  } else {
    event->accept();
  }
}

void CItemDropTarget::DragMove(QWidget* pane, QDragMoveEvent* event) {
  const Qt::DropAction effect = OnDragOver(pane, event->mimeData(), event->modifiers(), event->position().toPoint());
  event->setDropAction(effect);
  if (effect == Qt::IgnoreAction) {
    event->ignore();
  } else {
    event->accept();
  }
}

void CItemDropTarget::Drop(QWidget* pane, QDropEvent* event) {
  if (OnDrop(pane, event->mimeData(), event->dropAction(), event->position().toPoint())) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void CItemDropTarget::DragLeave(QWidget* pane, QDragLeaveEvent* event) {
  OnDragLeave(pane);
  event->accept();
}
