/// @brief CCtrlImageButton: a push button that paints itself, an icon and a
/// caption over its own colours, with a hover state.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QPushButton>

class CCtrlImageButton : public QPushButton {
  Q_OBJECT

 public:
  /// Indices of m_crColors.
  enum { BTNST_COLOR_BK_IN, BTNST_COLOR_FG_IN, BTNST_COLOR_BK_OUT, BTNST_COLOR_FG_OUT, BTNST_COLOR_BK_FOCUS,
         BTNST_COLOR_FG_FOCUS, BTNST_MAX_COLORS };

  explicit CCtrlImageButton(QWidget* parent = nullptr);
  ~CCtrlImageButton() override;

  /// Loads the icons by resource id (CIconRegistry), the previous ones
  /// dropped first: id1 0 leaves entry 1 empty, -2 makes it the grey copy of
  /// entry 0. Returns 0, or 1 when an id names no icon (both entries are then
  /// empty). Repaints.
  int SetIcon(int id0, int id1);

  /// Shifts colour index by offset (CImageTools::ShiftColor). Returns 0, 3
  /// for an index outside 0..5, 5 for an offset outside -255..255 (nothing
  /// changes then).
  int ShiftColor(int index, int offset, bool repaint);

  // The state seen by the last paint, and the look.
  int m_bMouseOnButton = 0;
  int m_bIsPressed = 0;
  int m_bIsFocused = 0;
  int m_bIsDisabled = 0;
  /// Follows QPushButton::isDefault (the button is the dialog's default).
  int m_bIsDefault = 0;
  QPoint m_ptPressedOffset{1, 1};
  QPoint m_ptMargin{3, 3};
  int m_bDrawBorder = 1;
  QColor m_crColors[BTNST_MAX_COLORS];
  struct Icon {
    QPixmap hIcon;
    int dwWidth = 0;
    int dwHeight = 0;
  };
  /// Entry 0 while hovered or pressed, entry 1 (when present) at rest.
  Icon m_icons[2];

 protected:
  virtual void OnDrawBackground(QPainter& dc, const QRect& rect);
  virtual void OnDrawBorder(QPainter& dc, const QRect& rect);
  virtual void DrawIcon(QPainter& dc, bool hasTitle, const QRect& itemRect, QRect& captionRect, bool pressed,
                        bool disabled);
  virtual void DrawText(QPainter& dc, const QString& title, const QRect& itemRect, QRect& captionRect, bool pressed,
                        bool disabled);

  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void SetDefaultColors();
  void SetHover(bool on);
  void TrackHover(const QPoint& pos);
};
