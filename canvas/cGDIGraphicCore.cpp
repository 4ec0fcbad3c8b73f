/// @brief cGDIGraphicCore: surfaces, primitives and their presentation in a window.
#include "canvas/cGDIGraphicCore.h"

#include "canvas/cGraphicError.h"
#include "canvas/cGraphicsTools.h"
#include "canvas/cSurface.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QWidget>

/// Paints the front image on the window at each paint event.
class cGDIGraphicCore::Presenter : public QObject {
 public:
  explicit Presenter(QWidget* window) : m_window(window) { window->installEventFilter(this); }
  ~Presenter() override {
    if (m_window) m_window->removeEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched == m_window && !m_front.isNull()) {
      QPainter painter(m_window);
      // Centred: a surface larger than the window loses as much on each side.
      const int left = (m_window->width() - m_front.width()) >> 1;
      const int top = (m_window->height() - m_front.height()) >> 1;
      painter.drawImage(left, top, m_front);
    }
    return false;  // the window's own paintEvent follows
  }

  QWidget* window() const { return m_window; }

  QPointer<QWidget> m_window;
  QImage m_front;
};

namespace {

QColor wordColor(std::uint16_t word, int alpha) {
  int r, g, b;
  cGraphicsTools::wordToRgb(word, r, g, b);
  return QColor(r, g, b, alpha);
}

constexpr int kOpaque = 255;
constexpr int kTranslucent = 128;

}  // namespace

cGDIGraphicCore::cGDIGraphicCore() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
    throw cGraphicError("cGDIGraphicCore: no application to draw with");
  m_font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
  m_font.setPixelSize(11);
}

cGDIGraphicCore::~cGDIGraphicCore() {
  m_surfaces.clear();  // their painters end before the presenter goes
  m_presenter.reset();
}

void cGDIGraphicCore::open(QWidget* window, int width, int height, int depth) {
  if (window == nullptr) throw cGraphicError("cGDIGraphicCore::open: no window");
  if (width <= 0 || height <= 0) throw cGraphicError("cGDIGraphicCore::open: empty size");
  if (depth != 16 && depth != 32) throw cGraphicError("cGDIGraphicCore::open: depth must be 16 or 32");
  m_width = width;
  m_height = height;
  m_format = depth == 16 ? QImage::Format_RGB16 : QImage::Format_RGB32;
  if (!m_presenter || m_presenter->window() != window) {
    m_presenter.reset();
    m_presenter = std::make_unique<Presenter>(window);
  }
}

cSurface* cGDIGraphicCore::createSurface() {
  if (m_width <= 0) throw cGraphicError("cGDIGraphicCore::createSurface: not open");
  m_surfaces.push_back(std::unique_ptr<cSurface>(new cSurface(m_width, m_height, m_format)));
  return m_surfaces.back().get();
}

void cGDIGraphicCore::line(cSurface* surface, int x1, int y1, int x2, int y2, std::uint16_t color, int alpha) {
  QPainter& p = surface->painter();
  p.setPen(wordColor(color, alpha));
  p.drawLine(px(x1), py(y1), px(x2), py(y2));
}

void cGDIGraphicCore::circle(cSurface* surface, int x, int y, int radius, std::uint16_t color, int alpha,
                             bool filled) {
  QPainter& p = surface->painter();
  if (filled) {
    p.setPen(Qt::NoPen);
    p.setBrush(wordColor(color, alpha));
  } else {
    p.setPen(wordColor(color, alpha));
    p.setBrush(Qt::NoBrush);
  }
  p.drawEllipse(QPoint(px(x), py(y)), radius, radius);
}

void cGDIGraphicCore::drawLine(cSurface* surface, int x1, int y1, int x2, int y2, std::uint16_t color) {
  line(surface, x1, y1, x2, y2, color, kOpaque);
}

void cGDIGraphicCore::drawTransparencyLine(cSurface* surface, int x1, int y1, int x2, int y2,
                                           std::uint16_t color) {
  line(surface, x1, y1, x2, y2, color, kTranslucent);
}

void cGDIGraphicCore::drawCircle(cSurface* surface, int x, int y, int radius, std::uint16_t color) {
  circle(surface, x, y, radius, color, kOpaque, false);
}

void cGDIGraphicCore::drawTransparencyCircle(cSurface* surface, int x, int y, int radius, std::uint16_t color) {
  circle(surface, x, y, radius, color, kTranslucent, false);
}

void cGDIGraphicCore::drawTransparencyDisc(cSurface* surface, int x, int y, int radius, std::uint16_t color) {
  circle(surface, x, y, radius, color, kTranslucent, true);
}

void cGDIGraphicCore::drawIcon(cSurface* surface, int x, int y, const QIcon& icon) {
  if (icon.isNull()) return;
  icon.paint(&surface->painter(), QRect(px(x) - 8, py(y) - 8, 16, 16));
}

void cGDIGraphicCore::drawText(cSurface* surface, int x, int y, cRgbColor color, int /*font*/,
                               const std::string& text, int anchor) {
  const QString shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  const QFontMetrics metrics(m_font);
  int left = px(x);
  if (anchor == 6) left -= metrics.horizontalAdvance(shown) / 2;
  QPainter& p = surface->painter();
  p.setFont(m_font);
  p.setPen(QColor(color.r, color.g, color.b));
  p.drawText(left, py(y) + metrics.ascent(), shown);
}

int cGDIGraphicCore::getTextWidth(cSurface* /*surface*/, const std::string& text) {
  return QFontMetrics(m_font).horizontalAdvance(
      QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

void cGDIGraphicCore::copyToScreen(cSurface* surface) {
  if (!m_presenter || surface == nullptr) return;
  m_presenter->m_front = surface->image();
  if (m_presenter->m_window) m_presenter->m_window->update();
}

const QImage& cGDIGraphicCore::frontImage() const {
  static const QImage none;
  return m_presenter ? m_presenter->m_front : none;
}
