/// @brief CCtrlColorCombo: rows, their drawing and the custom colour.
#include "app/CCtrlColorCombo.h"

#include "app/CColorChooser.h"

#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace {

// Lets the user pick a colour from rows that each carry their own colour as item data. The open
// list paints through this delegate and the closed box through paintEvent, and both end in
// DrawRow, so they look alike. Choosing the custom row asks CColorChooser and stores the answer in
// that row; the owner fills row 0 with SetCurrentColor and reads the result with GetSelectedColor
// or DDX_ColorCombo. The shared table is never changed, only the combo's items.
class RowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    CCtrlColorCombo::DrawRow(*painter, option.rect, index.data(Qt::DisplayRole).toString(),
                             index.data(Qt::UserRole).value<QColor>(), option.state & QStyle::State_Selected,
                             option.state & QStyle::State_HasFocus, option.state & QStyle::State_Enabled,
                             option.palette);
  }
};

}  // namespace

const CCtrlColorCombo::NamedColor CCtrlColorCombo::kColors[11] = {
    {"Current Color", qRgb(0, 0, 0)}, {"Black", qRgb(0, 0, 0)},       {"White", qRgb(255, 255, 255)},
    {"Grey", qRgb(127, 127, 127)},    {"Red", qRgb(255, 0, 0)},       {"Orange", qRgb(255, 127, 0)},
    {"Yellow", qRgb(255, 255, 0)},    {"Green", qRgb(0, 255, 0)},     {"Cyan", qRgb(0, 255, 255)},
    {"Blue", qRgb(0, 0, 255)},        {"Fuchsia", qRgb(255, 0, 255)},
};

CCtrlColorCombo::CCtrlColorCombo(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new RowDelegate(this));
  for (const NamedColor& c : kColors) addItem(QString::fromLatin1(c.name), QColor(c.color));
  // The eleven table rows take indexes 0 to 10, so this one lands on kCustomRow (11). A change to
  // the table's length must change that constant too.
  addItem(QStringLiteral("Custom..."), QColor(Qt::white));
  setCurrentIndex(0);
  // The activated signal comes from the user's choice and not from setCurrentIndex, so OnActivated
  // can select a row without asking again. It also comes when the same row is chosen again, which
  // lets the custom colour be changed.
  connect(this, &QComboBox::activated, this, &CCtrlColorCombo::OnActivated);
}

void CCtrlColorCombo::SetCurrentColor(const QColor& color) {
  setItemData(0, color, Qt::UserRole);
  update();
}

QColor CCtrlColorCombo::GetSelectedColor() const { return currentData(Qt::UserRole).value<QColor>(); }

void CCtrlColorCombo::OnActivated(int row) {
  if (row != kCustomRow) return;
  QColor color = itemData(row, Qt::UserRole).value<QColor>();
  // On cancel the custom row keeps its earlier colour but is still the selected one.
  if (CColorChooser::Choose(color, this)) setItemData(row, color, Qt::UserRole);
  setCurrentIndex(row);
  update();
}

void CCtrlColorCombo::DrawRow(QPainter& painter, const QRect& rect, const QString& name, const QColor& color,
                              bool selected, bool focused, bool enabled, const QPalette& palette) {
  const QColor windowText = palette.color(QPalette::WindowText);
  const QColor background = selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base);
  // Selected text takes the inverse of the window text colour, for example white for black.
  QColor text = selected ? QColor(255 - windowText.red(), 255 - windowText.green(), 255 - windowText.blue())
                         : windowText;
  painter.save();
  painter.fillRect(rect, background);
  const QRect inner = rect.adjusted(2, 2, -2, -2);
  // The swatch ends at a quarter of the row. For a row at 0 that is 100 wide it starts at 2, is 25
  // - 2 = 23 wide and ends at 24, so the text starts at 27. Rows under 8 pixels wide would give a
  // negative width, hence the floor of 0.
  const QRect swatch(inner.left(), inner.top(), std::max(0, rect.left() + rect.width() / 4 - inner.left()),
                     inner.height());
  const QColor grey = palette.color(QPalette::Disabled, QPalette::Text);
  painter.fillRect(swatch, enabled ? color : grey);
  painter.setPen(enabled ? QColor(Qt::black) : grey);
  // A one-pixel outline reaches one pixel past the rectangle's width and height, so the rectangle
  // is shrunk to stay on the swatch.
  painter.drawRect(swatch.adjusted(0, 0, -1, -1));
  if (!enabled) text = grey;
  painter.setPen(text);
  painter.drawText(QRect(swatch.right() + 3, rect.top() + 2, rect.right() - swatch.right() - 3, rect.height() - 2),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, name);
  if (focused) {
    painter.setPen(QPen(text, 1, Qt::DotLine));
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
  }
  painter.restore();
}

void CCtrlColorCombo::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // Text and icon are emptied so that the style draws just the box and its arrow; DrawRow then
  // fills the field.
  option.currentText.clear();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  if (currentIndex() >= 0)
    DrawRow(painter, field, currentText(), GetSelectedColor(), false, false, isEnabled(), palette());
}

void DDX_ColorCombo(bool saveAndValidate, CCtrlColorCombo& combo, QColor& color) {
  // If the owner has put its colour in row 0, which starts selected, saving without a choice gives
  // that colour back.
  if (saveAndValidate) color = combo.GetSelectedColor();
}
