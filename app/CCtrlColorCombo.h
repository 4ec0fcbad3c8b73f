/// @brief CCtrlColorCombo: a colour chooser combo box, eleven named colours
/// and a custom one, each row drawn with its swatch.
#pragma once

#include <QColor>
#include <QComboBox>

/// Each row's data (Qt::UserRole) is its colour. Not sorted.
class CCtrlColorCombo : public QComboBox {
  Q_OBJECT

 public:
  struct NamedColor {
    const char* name;
    QRgb color;
  };
  /// The table shared by every combo; row 0's colour is replaced by the owner.
  static const NamedColor kColors[11];
  static constexpr int kCustomRow = 11;

  /// Fills the rows and selects row 0.
  explicit CCtrlColorCombo(QWidget* parent = nullptr);

  /// The colour of row 0 ("Current Color").
  void SetCurrentColor(const QColor& color);
  /// The colour of the selected row.
  QColor GetSelectedColor() const;

  /// Draws one row as the list and the closed box show it.
  static void DrawRow(QPainter& painter, const QRect& rect, const QString& name, const QColor& color, bool selected,
                      bool focused, bool enabled, const QPalette& palette);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnActivated(int row);
};

/// The dialog data exchange of the combo: saving sets color to the selected
/// colour; loading does nothing.
void DDX_ColorCombo(bool saveAndValidate, CCtrlColorCombo& combo, QColor& color);
