/// @brief CDlgExportItems: the modal dialog that pushes the ticked items of
/// the base to the selected contacts.
///
/// Controls: the tree ctl_tree (a CCtrlWorkspaceTree with check boxes), the
/// read-only edit ctl_1004 (left empty), "Envoi des élements sélectionnés"
/// ctl_1, "Fermer" ctl_2.
#pragma once

#include <QDialog>

class CCtrlWorkspaceTree;
class CYVWorkSpace;

class CDlgExportItems : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 524;
  CDlgExportItems(CYVWorkSpace* base, QWidget* parent = nullptr);

  /// The tree with check boxes, documents but no contacts nor queries,
  /// filled with every category under the root and all below.
  void OnInitDialog();
  /// Each selected contact gets the ticked items but those private for it
  /// (fPushCI once per contact); then closes.
  void OnOK();

  CCtrlWorkspaceTree* m_pTree;

 protected:
  void accept() override { OnOK(); }
  void showEvent(QShowEvent* event) override;

 private:
  CYVWorkSpace* m_pBase;
  bool m_bInitialised = false;
};
