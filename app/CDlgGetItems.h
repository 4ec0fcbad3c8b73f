/// @brief CDlgGetItems: the modeless dialog that fetches the public items of
/// contacts into a tree list, from which the user inserts the ticked ones.
///
/// Controls: "Annuler" ctl_1, "Insérér les éléments dans la base" ctl_1003,
/// the tree list in the custom control ctl_1285.
#pragma once

#include "views/CTreeListFrame.h"

#include <QDialog>

#include <vector>

class CYVContact;
class QPushButton;

class CDlgGetItems : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 479;
  explicit CDlgGetItems(QWidget* parent = nullptr);

  /// Empties the contacts and the tree list.
  virtual void Reset();
  virtual void AddContact(CYVContact* contact) { m_lstContacts.push_back(contact); }
  /// CCtrlTreeList::Fill with each contact, in order.
  virtual void FillTree();
  /// Inserts the ticked rows and closes.
  void OnInsert();
  /// Empties the tree list and closes.
  void OnClose();

  QPushButton* m_btnClose;
  QPushButton* m_btnInsert;
  /// Not owned.
  std::vector<CYVContact*> m_lstContacts;
  CTreeListFrame m_wndTreeList;

 protected:
  void reject() override { OnClose(); }
};

/// The tree list of both contact dialogs: a peer's public items (kind 1),
/// the four item types, the item images and the columns "Item", "Profile"
/// and "Destination Category".
void SetUpContactTreeList(CTreeListFrame& frame, QDialog* dialog);
