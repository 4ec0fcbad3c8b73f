/// @brief CDlgPushedItems: the modeless dialog of the items a contact pushed,
/// in a tree list from which the user inserts the ticked ones.
///
/// Controls: the sender ctl_1004 (read-only), the tree list in the custom
/// control ctl_1285, "Insérér les éléments dans la base" ctl_1, "Fermer" ctl_2.
#pragma once

#include "views/CTreeListFrame.h"

#include <QDialog>

#include <string>

class CPeerPushMessage;
class QLineEdit;

class CDlgPushedItems : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 525;
  /// Made without parent; deletes itself when closed.
  CDlgPushedItems();
  ~CDlgPushedItems() override;

  /// One row per pushed item, from the record (which the caller deletes
  /// afterwards).
  void Fill(const CPeerPushMessage& record);
  /// Inserts the ticked rows and closes.
  void OnOK();
  /// Empties the tree list and closes.
  void OnClose();

  /// How many are open.
  static int OpenCount();
  /// Destroys every one open.
  static void DestroyAll();

  /// "%s(%d)": the sender's name and identifier.
  std::string m_strFrom;
  CTreeListFrame m_wndTreeList;

 protected:
  void accept() override { OnOK(); }
  void reject() override { OnClose(); }

 private:
  QLineEdit* m_editFrom;
};
