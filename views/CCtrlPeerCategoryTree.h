/// @brief CCtrlPeerCategoryTree: another user's public categories as a tree,
/// filled from the peer plug-in's answers; ticking a category subscribes to
/// it, unticking removes the subscription contact.
#pragma once

#include "widgets/CMessageReceiver.h"

#include <QIcon>
#include <QTreeWidget>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CPeerPublicMessage2;
class IViewHost;

/// Each node's data is the category's identifier at the peer. The tree is a
/// window that receives notifications: its handle is the reply window of
/// its requests, whose answers come as WM_YV_CATEGORY_DETAILS.
///
/// A peer chooses what it answers: the tree asks at once for the sons of
/// the categories down to kMaxEagerDepth levels below the category asked
/// first, and deeper ones when the user opens them; it keeps at most
/// kMaxNodes nodes. User-interface thread only.
class CCtrlPeerCategoryTree : public QTreeWidget {
  Q_OBJECT

 public:
  /// Levels fetched without the user opening them: a peer that invents
  /// categories without end must not make the program ask without end.
  static constexpr int kMaxEagerDepth = 8;
  /// Nodes kept; answers past them are dropped, for the same reason.
  static constexpr int kMaxNodes = 2000;

  /// The requests go to the host's peer plug-in (none without a host).
  explicit CCtrlPeerCategoryTree(IViewHost* host, QWidget* parent = nullptr);

  /// The images (the workspace trees' eleven), as the tree's own.
  void CreateImageList();
  void SetTypeMask(std::uint32_t mask) { m_nTypeMask = mask; }
  void SetAllowCheck(bool allow) { m_bAllowCheck = allow; }
  /// Empties the tree, remembers the peer and asks for the sons of the category.
  void SetPeer(std::uint32_t peerUID, std::uint32_t categoryID);
  /// Asks the peer plug-in for the sons of the category at the peer.
  void RequestCategories(std::uint32_t peerUID, std::uint32_t categoryID);
  /// The node whose data is the identifier, depth first below start (null:
  /// the whole tree); null when none.
  QTreeWidgetItem* FindNode(std::uint32_t identifier, QTreeWidgetItem* start = nullptr) const;
  /// The identifier a node shows.
  static std::uint32_t IdentifierOf(const QTreeWidgetItem* node);
  /// The handle answers are sent to.
  HWND Handle() const { return m_receiver.Handle(); }

  std::vector<QIcon> m_imageList;
  std::uint32_t m_nPeerUID = 0;
  std::uint32_t m_nTypeMask = 0;
  bool m_bAllowCheck = false;

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void OnCategoryDetails(const CPeerPublicMessage2& record);
  void OnExpanded(QTreeWidgetItem* node);
  /// Empties the tree and its look-ups.
  void Reset();

  std::unordered_map<std::uint32_t, QTreeWidgetItem*> m_nodes;
  /// The categories asked for already.
  std::unordered_set<std::uint32_t> m_asked;
  IViewHost* m_pHost;
  CMessageReceiver m_receiver;  // last: unregistered before the nodes go
};
