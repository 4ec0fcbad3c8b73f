/// @brief CWndInfoMap: the map pane. For now a stand-in that keeps the
/// map's settings and draws its background; the views complete it under
/// this name.
#pragma once

#include <QPoint>
#include <QWidget>

#include <cstdint>

class CYVItem;

class CWndInfoMap : public QWidget {
 public:
  explicit CWndInfoMap(QWidget* parent = nullptr);

  virtual void InitMap() {}
  virtual void ComputeLayout() {}
  /// The categories' colours, from the base's scores.
  virtual void ComputeColors() {}
  virtual void Redraw() { update(); }
  virtual void ZoomToItem(CYVItem* /*item*/) {}
  /// The item's node drawn again.
  virtual void DrawItem(CYVItem* /*item*/) {}
  /// The wheel turned over the map or the frame: modifiers, the angle in
  /// eighths of a degree, the pointer's global position. True: handled.
  virtual bool OnMouseWheel(Qt::KeyboardModifiers /*modifiers*/, int /*delta*/, const QPoint& /*point*/) {
    return true;
  }
  /// The item whose node is at the client point, or null.
  virtual CYVItem* HitTest(const QPoint& /*point*/) { return nullptr; }
  /// The tool mode: 0 translation, 1 zoom, 2 selection.
  virtual void SetMode(int mode) { m_nMode = mode; }
  virtual int GetMode() const { return m_nMode; }
  /// Lets go of every item of the base it holds.
  virtual void ReleaseItems() {}

  /// Grid and links shown ("InfoMap" "Mesh" and "Lines").
  int m_bGrid = 1;
  int m_bLines = 1;
  /// The background's colour word ("InfoMap" "Color").
  std::uint16_t m_nBackColor = 0xE73C;
  /// Nothing is drawn while this is 0 (the frame clears it when closing).
  int m_bDrawing = 1;
  int m_nMode = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
