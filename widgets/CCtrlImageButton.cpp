/// @brief CCtrlImageButton: painting, hover tracking, icons and colours.
#include "widgets/CCtrlImageButton.h"

#include "widgets/CIconRegistry.h"
#include "widgets/CImageTools.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

// Draws a push button from its own colour table and up to two icons, and keeps the hover flag that
// picks among them. Enter and move events go through TrackHover; leaving, losing focus, being
// disabled and window deactivation clear the flag, and SetHover repaints only on a change. Each
// paint first copies the button's state into members, then draws background, border, icon and
// caption in that order. Mouse tracking is turned on here so that moves arrive with no button
// held.
CCtrlImageButton::CCtrlImageButton(QWidget* parent) : QPushButton(parent) {
  setMouseTracking(true);
  SetDefaultColors();
}

CCtrlImageButton::~CCtrlImageButton() = default;

// Runs at construction and again on each palette change, so colours altered by ShiftColor fall
// back to the palette's then.
void CCtrlImageButton::SetDefaultColors() {
  const QColor face = palette().color(QPalette::Button);
  const QColor text = palette().color(QPalette::ButtonText);
  // Relies on the enum alternating background and foreground: 0, 2 and 4 get the face colour, 1, 3
  // and 5 the text colour.
  for (int i = 0; i < BTNST_MAX_COLORS; ++i) m_crColors[i] = i % 2 == 0 ? face : text;
}

int CCtrlImageButton::SetIcon(int id0, int id1) {
  m_icons[0] = Icon{};
  m_icons[1] = Icon{};
  auto load = [](int id, Icon& icon) {
    if (!CIconRegistry::HasIcon(id)) return false;
    icon.hIcon = CIconRegistry::IconImage(id);
    icon.dwWidth = icon.hIcon.width();
    icon.dwHeight = icon.hIcon.height();
    return !icon.hIcon.isNull();
  };
  bool ok = load(id0, m_icons[0]);
  // -2 is tested before the general case, which would look it up as an icon id.
  if (ok && id1 == -2) {
    m_icons[1].hIcon = CImageTools::GreyCopy(m_icons[0].hIcon);
    m_icons[1].dwWidth = m_icons[0].dwWidth;
    m_icons[1].dwHeight = m_icons[0].dwHeight;
  } else if (ok && id1 != 0) {
    ok = load(id1, m_icons[1]);
  }
  // Entry 0 may already be loaded when id1 fails, so both are emptied again.
  if (!ok) {
    m_icons[0] = Icon{};
    m_icons[1] = Icon{};
  }
  update();
  return ok ? 0 : 1;
}

int CCtrlImageButton::ShiftColor(int index, int offset, bool repaint) {
  // A negative index is refused too: it would name a colour outside the table.
  if (index < 0 || index >= BTNST_MAX_COLORS) return 3;
  if (offset < -255 || offset > 255) return 5;
  // Starts from the stored colour, so successive shifts add up.
  m_crColors[index] = CImageTools::ShiftColor(m_crColors[index], offset);
  if (repaint) update();
  return 0;
}

void CCtrlImageButton::paintEvent(QPaintEvent*) {
  m_bIsPressed = isDown() ? 1 : 0;
  m_bIsFocused = hasFocus() ? 1 : 0;
  m_bIsDisabled = isEnabled() ? 0 : 1;
  m_bIsDefault = isDefault() ? 1 : 0;
  QPainter dc(this);
  const QRect itemRect = rect();
  OnDrawBackground(dc, itemRect);
  OnDrawBorder(dc, itemRect);
  // The caption has the whole button unless DrawIcon moves its left edge, which is why the icon
  // comes first.
  QRect captionRect = itemRect;
  const QString title = text();
  if (!m_icons[0].hIcon.isNull())
    DrawIcon(dc, !title.isEmpty(), itemRect, captionRect, m_bIsPressed != 0, m_bIsDisabled != 0);
  if (!title.isEmpty()) DrawText(dc, title, itemRect, captionRect, m_bIsPressed != 0, m_bIsDisabled != 0);
  // No focus rectangle.
}

void CCtrlImageButton::OnDrawBackground(QPainter& dc, const QRect& rect) {
  // Hover or press wins over focus, and focus over rest: a focused button under the pointer uses
  // BK_IN.
  const QColor color = m_bMouseOnButton || m_bIsPressed ? m_crColors[BTNST_COLOR_BK_IN]
                       : m_bIsFocused                   ? m_crColors[BTNST_COLOR_BK_FOCUS]
                                                        : m_crColors[BTNST_COLOR_BK_OUT];
  dc.fillRect(rect, color);
}

void CCtrlImageButton::OnDrawBorder(QPainter& dc, const QRect& rect) {
  if (!m_bDrawBorder) return;
  if (!m_bIsPressed && !m_bMouseOnButton) return;
  const QColor light = palette().color(QPalette::Light);
  const QColor shadow = palette().color(QPalette::Dark);
  // Sunken while pressed (shadow top-left), raised while hovered.
  const QColor topLeft = m_bIsPressed ? shadow : light;
  const QColor bottomRight = m_bIsPressed ? light : shadow;
  // The second pair of lines is drawn last and so owns the two corners both pairs share.
  dc.setPen(topLeft);
  dc.drawLine(rect.topLeft(), rect.topRight());
  dc.drawLine(rect.topLeft(), rect.bottomLeft());
  dc.setPen(bottomRight);
  dc.drawLine(rect.bottomLeft(), rect.bottomRight());
  dc.drawLine(rect.topRight(), rect.bottomRight());
}

void CCtrlImageButton::DrawIcon(QPainter& dc, bool hasTitle, const QRect& itemRect, QRect& captionRect,
                                bool pressed, bool disabled) {
  const int index = !m_bMouseOnButton && !pressed && !m_icons[1].hIcon.isNull() ? 1 : 0;
  const Icon& icon = m_icons[index];
  QPoint at;
  if (hasTitle) {
    at.setX(m_ptMargin.x());
    // A 32-pixel icon with margin 3 starts the caption at 35, and the caption is centred in what
    // remains.
    captionRect.setLeft(itemRect.left() + m_ptMargin.x() + icon.dwWidth);
  } else {
    // Without a caption the icon is centred: 32 pixels in a width of 40 start at 4.
    at.setX((itemRect.width() - icon.dwWidth) / 2);
  }
  at.setY((itemRect.height() - icon.dwHeight) / 2);
  // DrawText moves the caption by the same offset, so icon and caption sink together.
  if (pressed) at += m_ptPressedOffset;
  if (disabled) {
    QStyleOption option;
    option.initFrom(this);
    dc.drawPixmap(at, style()->generatedIconPixmap(QIcon::Disabled, icon.hIcon, &option));
  } else {
    dc.drawPixmap(at, icon.hIcon);
  }
}

void CCtrlImageButton::DrawText(QPainter& dc, const QString& title, const QRect&, QRect& captionRect, bool pressed,
                                bool disabled) {
  if (pressed) captionRect.translate(m_ptPressedOffset);
  const int flags = Qt::AlignCenter | Qt::TextWordWrap;
  dc.setFont(font());
  if (disabled) {
    // Etched look: a light copy one pixel down and right, then the dark one over it. The colour
    // table plays no part here.
    dc.setPen(palette().color(QPalette::Light));
    dc.drawText(captionRect.translated(1, 1), flags, title);
    dc.setPen(palette().color(QPalette::Dark));
    dc.drawText(captionRect, flags, title);
    return;
  }
  // Same precedence as in OnDrawBackground, so caption and background come from the same pair of
  // the table.
  const QColor color = m_bMouseOnButton || pressed ? m_crColors[BTNST_COLOR_FG_IN]
                       : m_bIsFocused              ? m_crColors[BTNST_COLOR_FG_FOCUS]
                                                   : m_crColors[BTNST_COLOR_FG_OUT];
  dc.setPen(color);
  dc.drawText(captionRect, flags, title);
}

void CCtrlImageButton::SetHover(bool on) {
  if ((m_bMouseOnButton != 0) == on) return;
  m_bMouseOnButton = on ? 1 : 0;
  update();
}

void CCtrlImageButton::TrackHover(const QPoint& pos) {
  // A drag that started elsewhere does not light the button up.
  if ((QApplication::mouseButtons() & Qt::LeftButton) && !m_bMouseOnButton) return;
  // The position needs checking because a held button keeps sending moves from outside the widget.
  SetHover(rect().contains(pos));
}

void CCtrlImageButton::enterEvent(QEnterEvent* event) {
  TrackHover(event->position().toPoint());
  QPushButton::enterEvent(event);
}

void CCtrlImageButton::leaveEvent(QEvent* event) {
  SetHover(false);
  QPushButton::leaveEvent(event);
}

void CCtrlImageButton::mouseMoveEvent(QMouseEvent* event) {
  TrackHover(event->position().toPoint());
  QPushButton::mouseMoveEvent(event);
}

void CCtrlImageButton::mouseDoubleClickEvent(QMouseEvent* event) {
  mousePressEvent(event);  // a second press
}

void CCtrlImageButton::focusOutEvent(QFocusEvent* event) {
  SetHover(false);
  QPushButton::focusOutEvent(event);
}

void CCtrlImageButton::changeEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::EnabledChange:
      if (!isEnabled()) {
        // The focus goes to the next widget that accepts it, or to the parent when there is none.
        if (hasFocus()) {
          QWidget* parent = parentWidget();
          if (!focusNextChild() && parent != nullptr) parent->setFocus();
        }
        SetHover(false);
      }
      break;
    case QEvent::PaletteChange:  // the system's colours changed
      SetDefaultColors();
      update();
      break;
    default: break;
  }
  QPushButton::changeEvent(event);
}

bool CCtrlImageButton::event(QEvent* event) {
  // The window can be deactivated with the pointer still over the button, so this does not wait
  // for a leave event.
  if (event->type() == QEvent::WindowDeactivate) SetHover(false);
  return QPushButton::event(event);
}
