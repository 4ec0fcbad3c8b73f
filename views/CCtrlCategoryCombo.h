/// @brief CCtrlCategoryCombo: the category chooser, a combo box that shows
/// the chosen category or query and drops down a tree of them; in move
/// mode a choice moves the item it is given under the category chosen.
#pragma once

#include <QComboBox>

class CCtrlCategoryDropTree;
class CYVItem;
class CYVWorkSpace;
class IViewHost;

/// After every choice its owner (the parent widget) is told: with
/// WM_YV_CATEGORY_CHOSEN when the owner is a window that receives
/// notifications, else with the signal CategoryChosen. User-interface
/// thread only.
class CCtrlCategoryCombo : public QComboBox {
  Q_OBJECT

 public:
  /// The choices are the host's base (none without a host); defaultCategory:
  /// the first choice, without one the base's root.
  explicit CCtrlCategoryCombo(IViewHost* host, CYVItem* defaultCategory = nullptr, QWidget* parent = nullptr);
  ~CCtrlCategoryCombo() override;

  /// Makes the drop-down ready: width below 1 is the combo's width, height
  /// below 1 is 100; filled and hidden.
  void CreateDropDown(int width, int height);
  /// A category or a query becomes the choice; anything else (or null) the
  /// root; nothing without a root. The combo shows its name and takes the focus.
  void SelectCategory(CYVItem* item);
  /// The drop-down filled again (after the base changed).
  void Refill();
  void SetDropWidth(int width) { m_nDropWidth = width; }
  void SetDropHeight(int height) { m_nDropHeight = height; }
  void ShowDropDown();
  void HideDropDown();
  void ToggleDropDown();
  /// A choice in the drop-down.
  void OnChoose(CYVItem* choice);
  /// Lets go of every item of the base it holds.
  void ReleaseItems();

  /// The current choice.
  CYVItem* m_pCategory = nullptr;
  /// A choice moves m_pItem under the category chosen.
  bool m_bMoveMode = false;
  /// The item being edited: a choice becomes its best category.
  CYVItem* m_pItem = nullptr;
  int m_nDropHeight = 100;
  int m_nDropWidth = 0;
  CCtrlCategoryDropTree* m_pDropTree;

 signals:
  /// A choice was made (for owners that are no notification windows).
  void CategoryChosen();

 public:
  void showPopup() override { ShowDropDown(); }
  void hidePopup() override { HideDropDown(); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowChoice();
  CYVWorkSpace* m_pBase;
  bool m_bCreated = false;
};
