/// @brief CCtrlToggleButton: a two-state button that paints itself, dark
/// (state 1) or raised (state 0), as the type-selection bar uses it.
#pragma once

#include <QPixmap>
#include <QPushButton>

class CCtrlToggleButton : public QPushButton {
  Q_OBJECT

 public:
  explicit CCtrlToggleButton(QWidget* parent = nullptr);

  /// Loads the icon by resource id (CIconRegistry) and makes its grey copy.
  void SetIcon(int id);
  /// State 0 and an immediate repaint.
  void Reset();

  /// 1 dark (at construction), 0 raised.
  int m_nState = 1;
  QPixmap m_hIcon;
  QPixmap m_hIconGrey;

 protected:
  void paintEvent(QPaintEvent* event) override;
  /// A left press flips the state first, so the click reports the new one.
  void mousePressEvent(QMouseEvent* event) override;
};
