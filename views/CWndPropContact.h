/// @brief CWndPropContact: the contact card of the properties pane, with the
/// peer's public categories to subscribe to.
#pragma once

#include <QIcon>
#include <QWidget>

class CCtrlPeerCategoryTree;
class CYVContact;
class IViewHost;

class CWndPropContact : public QWidget {
 public:
  static constexpr int kIdTree = 176;
  static constexpr int kIconOnline = 277, kIconOffline = 273;

  explicit CWndPropContact(IViewHost* host, QWidget* parent = nullptr);

  /// The contact's peer categories asked for (null: the contact shown
  /// before; nothing without one).
  void ShowContact(CYVContact* contact);
  void ReleaseItems() { m_pContact = nullptr; }
  /// The four lines of the card, caption joined to value.
  static QStringList Lines(const CYVContact& contact);

  CYVContact* m_pContact = nullptr;
  QIcon m_icoOnline;
  QIcon m_icoOffline;
  CCtrlPeerCategoryTree* m_pTree;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

  IViewHost* m_pHost;
};
