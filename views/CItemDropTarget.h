/// @brief CItemDropTarget: what a pane does with web addresses and local
/// files dropped on it (as a list of names or as text): new documents handed
/// to the acquisition, filed under the category at the drop point.
#pragma once

#include <QPoint>
#include <Qt>

#include <functional>
#include <string>
#include <vector>

class CYVDocument;
class CYVItem;
class CYVQuery;
class CYVWorkSpace;
class IViewHost;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QWidget;

/// One per pane: the list pane, the tree panes and the map. The pane routes
/// its Qt drag events here (DragEnter, DragMove, Drop, DragLeave); what the
/// drop does depends on the pane's kind. Only two forms of the dragged data
/// are read: a list of names ("text/uri-list": web addresses as their text,
/// file: addresses as the local files' paths, unless the drag comes from a
/// web page, which carries "text/html" too) and, when there is no list,
/// plain text ("text/plain", the text as Latin-1). A drop is one batch, each
/// address in it once. User-interface thread only.
class CItemDropTarget {
 public:
  /// The documents go into the host's base (nowhere without a host).
  explicit CItemDropTarget(IViewHost* host) : m_pHost(host) {}

  /// Where a batch of dropped documents goes: CAddDocuments::GoAddDocuments
  /// by default, so that tests can record the batches. The documents pass
  /// to it.
  using AddDocumentsFn = std::function<bool(std::vector<CYVDocument*>* documents, const std::string& origin,
                                            CYVWorkSpace* base, CYVItem* category, CYVQuery* query)>;
  static void SetAddDocuments(AddDocumentsFn fn);

  /// Turns dropping on for the pane (its owner, kept). Never fails here.
  bool Register(QWidget* owner);
  QWidget* m_pOwner = nullptr;

  /// None without plain text or a list of names; copy while Ctrl is held, else move.
  Qt::DropAction OnDragEnter(QWidget* pane, const QMimeData* data, Qt::KeyboardModifiers keys, const QPoint& point);
  /// Shows the would-be target, the row under the point; none while Ctrl is
  /// held, else move (move over no row of the list pane, none over no node
  /// of a tree pane, where nothing would be filed).
  Qt::DropAction OnDragOver(QWidget* pane, const QMimeData* data, Qt::KeyboardModifiers keys, const QPoint& point);
  /// The dropped addresses become documents filed under the category at the
  /// point: true when the effect includes move. A drop on a tree pane away
  /// from any node files nothing and says so on the console (false).
  bool OnDrop(QWidget* pane, const QMimeData* data, Qt::DropAction effect, const QPoint& point);
  /// The tree's drop highlight goes.
  void OnDragLeave(QWidget* pane);

  /// The pane's Qt events, passed through the operations above.
  void DragEnter(QWidget* pane, QDragEnterEvent* event);
  void DragMove(QWidget* pane, QDragMoveEvent* event);
  void Drop(QWidget* pane, QDropEvent* event);
  void DragLeave(QWidget* pane, QDragLeaveEvent* event);

 private:
  IViewHost* m_pHost;
};
