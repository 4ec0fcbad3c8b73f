/// @brief CDlgRemoveItems: deletes the items its caller gives, their sons
/// kept in the base unless the user asks for them to go too.
#pragma once

#include <QDialog>

#include <vector>

class CCtrlItemListBox;
class CYVItem;
class QCheckBox;
class QProgressBar;

class CDlgRemoveItems : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 301;
  explicit CDlgRemoveItems(QWidget* parent = nullptr);

  /// Fills the list from the item array (once; the first show calls it).
  void OnInitDialog();
  /// OK: each item deleted in array order (the base's root never is).
  void accept() override;
  /// Cancel: the array emptied.
  void reject() override;

  /// The items to delete, filled by the caller; not owned.
  std::vector<CYVItem*> m_arrItems;
  QProgressBar* m_progress;
  CCtrlItemListBox* m_list;
  QCheckBox* m_chkRecursive;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool m_bInitialized = false;
};
