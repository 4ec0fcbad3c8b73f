/// @brief CDlgMoveItems: moves or copies the items its caller gives under a
/// chosen category.
#pragma once

#include <QDialog>

#include <vector>

class CCtrlCategoryCombo;
class CCtrlItemListBox;
class CYVItem;
class QProgressBar;
class QRadioButton;

class CDlgMoveItems : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 290;
  explicit CDlgMoveItems(QWidget* parent = nullptr);

  /// Fills the list from the item array and selects the root (once; the
  /// first show calls it).
  void OnInitDialog();
  /// OK: every item moved (or copied) under the chosen category, in array
  /// order; then the profiles and the map's colours; the array emptied.
  void accept() override;
  /// Cancel: the array emptied.
  void reject() override;

  /// The items to move, filled by the caller; not owned.
  std::vector<CYVItem*> m_arrItems;
  CCtrlCategoryCombo* m_cboTarget;
  QRadioButton* m_radMove;
  QRadioButton* m_radCopy;
  QProgressBar* m_progress;
  CCtrlItemListBox* m_list;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool m_bInitialized = false;
};
