/// @brief cGDIGraphicCore: surfaces, primitives written into them, texts and
/// icons through QPainter, and their presentation in a window.
#include "canvas/cGDIGraphicCore.h"

#include "canvas/cGraphicError.h"
#include "canvas/cGraphicsTools.h"
#include "canvas/cLineRaster.h"
#include "canvas/cShapeSpans.h"
#include "canvas/cSurface.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QStaticText>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

/// Paints the front image on the window at each paint event.
class cGDIGraphicCore::Presenter : public QObject {
 public:
  explicit Presenter(QWidget* window) : m_window(window) { window->installEventFilter(this); }
  ~Presenter() override {
    // The QPointer is null once the window has been destroyed, so the filter is removed only from
    // a window that still exists.
    if (m_window) m_window->removeEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Until the first copyToScreen the front image is null and the window paints as if there were
    // no filter.
    if (event->type() == QEvent::Paint && watched == m_window && !m_front.isNull()) {
      // The painter ends with this block, before the window's own paintEvent runs: a widget takes
      // one active painter at a time.
      QPainter painter(m_window);
      // Centred: a surface larger than the window loses as much on each side.
      const int left = (m_window->width() - m_front.width()) >> 1;
      // An image 105 high in a window 100 high gives -5 >> 1 = -3: the shift rounds down, so three
      // rows are lost above and two below.
      const int top = (m_window->height() - m_front.height()) >> 1;
      painter.drawImage(left, top, m_front);
    }
    return false;  // the window's own paintEvent follows
  }

  QWidget* window() const { return m_window; }

  QPointer<QWidget> m_window;
  // Shares its pixels with the copied surface until that surface is written again; Qt then gives
  // the surface its own copy and this picture stays as it was.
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
/// Circles up to this radius are laid out once and kept (the map's are at
/// most 41); a larger one is drawn by QPainter itself.
constexpr int kMaxKeptRadius = 512;
/// Texts and icons kept: a large base's labels come and go with the pointer.
constexpr std::size_t kMaxKeptTexts = 4096;
constexpr std::size_t kMaxKeptIcons = 256;
/// Room around a text's advance and height for glyphs that overhang.
constexpr int kTextOverhang = 8;

/// QPainter's byte product (x * a / 255, rounded its way).
int byteMul(int x, int a) {
  // The shifts stand in for a division by 255: 255 * 128 = 32640, plus 127 and 128 is 32895, and
  // >> 8 gives 128.
  const int t = x * a;
  return (t + (t >> 8) + 0x80) >> 8;
}

/// A channel of an opaque pixel under a colour at half alpha, as QPainter
/// blends it: the colour premultiplied, plus the pixel times the rest.
int halfOver(int colour, int under) { return byteMul(colour, kTranslucent) + byteMul(under, 255 - kTranslucent); }

/// What a translucent colour makes of each channel value of a pixel.
struct Blend16 {
  // Red and blue have 32 possible values and green 64. Entries are stored already shifted to their
  // place in the word, so blending a pixel is three lookups and two ORs.
  std::uint16_t r[32], g[64], b[32];
  explicit Blend16(std::uint16_t word) {
    int cr, cg, cb;
    cGraphicsTools::wordToRgb(word, cr, cg, cb);
    // Each 5-bit value is widened to 8 bits as wordToRgb does, blended there and cut back. White
    // over black gives 128 per channel, stored as 16 in five bits and 32 in six: the word 0x8410.
    for (int v = 0; v < 32; ++v) {
      r[v] = static_cast<std::uint16_t>((halfOver(cr, (v << 3) | (v >> 2)) >> 3) << 11);
      b[v] = static_cast<std::uint16_t>(halfOver(cb, (v << 3) | (v >> 2)) >> 3);
    }
    for (int v = 0; v < 64; ++v) g[v] = static_cast<std::uint16_t>((halfOver(cg, (v << 2) | (v >> 4)) >> 2) << 5);
  }
  void operator()(std::uint16_t& p) const { p = r[p >> 11] | g[(p >> 5) & 63] | b[p & 31]; }
};

/// A row of 16-bit pixels under a colour at half alpha, eight at a time: the
/// same arithmetic as the tables, on vectors (discs are most of the map's
/// pixels).
class HalfOver16 {
 public:
  explicit HalfOver16(std::uint16_t word, const Blend16& tail) : m_tail(tail) {
    int cr, cg, cb;
    cGraphicsTools::wordToRgb(word, cr, cg, cb);
    // The colour's share is the same for the whole run, so it is computed once here and copied to
    // all eight lanes.
    m_r = Lanes{} + static_cast<std::uint16_t>(byteMul(cr, kTranslucent));
    m_g = Lanes{} + static_cast<std::uint16_t>(byteMul(cg, kTranslucent));
    m_b = Lanes{} + static_cast<std::uint16_t>(byteMul(cb, kTranslucent));
  }
  void operator()(std::uint16_t* p, long long count) const {
    long long i = 0;
    // Stops when fewer than eight pixels remain: a run of 19 takes two vectors, then three single
    // pixels through the table.
    for (; i + 8 <= count; i += 8) {
      Lanes d;
      // memcpy because a run may start at any pixel, while reading through a Lanes pointer would
      // assume 16-byte alignment.
      std::memcpy(&d, p + i, sizeof d);
      const Lanes r5 = d >> 11, g6 = (d >> 5) & 63, b5 = d & 31;
      const Lanes r = m_r + rest((r5 << 3) | (r5 >> 2)), g = m_g + rest((g6 << 2) | (g6 >> 4)),
                  b = m_b + rest((b5 << 3) | (b5 >> 2));
      const Lanes out = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
      std::memcpy(p + i, &out, sizeof out);
    }
    for (; i < count; ++i) m_tail(p[i]);
  }

 private:
  using Lanes = std::uint16_t __attribute__((vector_size(16)));
  /// byteMul(x, 127) on each lane: x * 127 stays below 2^15.
  static Lanes rest(Lanes x) {
    const Lanes t = x * static_cast<std::uint16_t>(255 - kTranslucent);
    // The sum stays within a 16-bit lane: at most 32385 + 126 + 128 = 32639. The result must equal
    // byteMul's, or the tail pixels would differ in shade from the rest of the row.
    return (t + (t >> 8) + 0x80) >> 8;
  }
  // Held by reference: the table must outlive this object. It belongs to Caches, which does not
  // discard blends.
  const Blend16& m_tail;
  Lanes m_r, m_g, m_b;
};

struct Blend32 {
  std::uint32_t r[256], g[256], b[256];
  explicit Blend32(std::uint16_t word) {
    int cr, cg, cb;
    cGraphicsTools::wordToRgb(word, cr, cg, cb);
    for (int v = 0; v < 256; ++v) {
      r[v] = static_cast<std::uint32_t>(halfOver(cr, v)) << 16;
      g[v] = static_cast<std::uint32_t>(halfOver(cg, v)) << 8;
      b[v] = static_cast<std::uint32_t>(halfOver(cb, v));
    }
  }
  // The top byte is forced to 0xFF, the value Format_RGB32 expects there.
  void operator()(std::uint32_t& p) const { p = 0xFF000000u | r[(p >> 16) & 255] | g[(p >> 8) & 255] | b[p & 255]; }
};

template <class Pixel>
struct Opaque {
  Pixel value;
  // Called in the same way as the blend tables, so one line walk serves opaque and translucent
  // colours.
  void operator()(Pixel& p) const { p = value; }
};

template <class Pixel>
Pixel opaquePixel(std::uint16_t word) {
  if constexpr (sizeof(Pixel) == 2) {
    // A 16-bit surface stores the RGB565 word itself, so an opaque pixel needs no conversion.
    return word;
  } else {
    int r, g, b;
    cGraphicsTools::wordToRgb(word, r, g, b);
    return qRgb(r, g, b);
  }
}

/// The surface's rows, for writing.
template <class Pixel>
struct Rows {
  // The stride is in bytes, so the offset is added before the cast to Pixel. Nothing is checked
  // here: callers must have cut y to 0..height - 1.
  Pixel* row(int y) const { return reinterpret_cast<Pixel*>(bits + y * stride); }
  // Valid for one drawing call only. After copyToScreen the image is shared with the front image,
  // and the next pixels() call may move the surface to new memory.
  uchar* bits;
  qsizetype stride;
  int width, height;
};

}  // namespace

/// The laid-out circles, the blends of the colours in use, the texts and icons.
struct cGDIGraphicCore::Caches {
  // Indexed by radius; an empty list means that the radius has not been laid out yet.
  std::vector<std::vector<cShapeSpans::Span>> circles, discs;
  std::vector<std::unique_ptr<Blend16>> blends16;
  std::vector<std::unique_ptr<Blend32>> blends32;
  struct Text {
    QStaticText layout;
    int advance;
  };
  // Keyed by the text alone, which is enough only because the core's font does not change after
  // its constructor.
  std::unordered_map<std::string, Text> texts;
  std::unordered_map<qint64, QImage> icons;
  int ascent = 0, height = 0;

  const std::vector<cShapeSpans::Span>& shape(int radius, bool filled) {
    auto& kept = filled ? discs : circles;
    // Growing the outer vector moves its lists, so a reference returned earlier must not be kept
    // across another call. The radius must not be negative; circle checks this and the upper
    // limit.
    if (kept.size() <= static_cast<std::size_t>(radius)) kept.resize(static_cast<std::size_t>(radius) + 1);
    auto& spans = kept[static_cast<std::size_t>(radius)];
    if (spans.empty()) spans = cShapeSpans::make(radius, filled);
    return spans;
  }
  const Blend16& blend16(std::uint16_t word) {
    // One empty slot for each possible word, so the word is the index and needs no range check; a
    // table is built when its colour is first used.
    if (blends16.empty()) blends16.resize(65536);
    auto& kept = blends16[word];
    if (!kept) kept = std::make_unique<Blend16>(word);
    return *kept;
  }
  const Blend32& blend32(std::uint16_t word) {
    if (blends32.empty()) blends32.resize(65536);
    auto& kept = blends32[word];
    if (!kept) kept = std::make_unique<Blend32>(word);
    return *kept;
  }
  const Text& text(const std::string& shown, const QFont& font) {
    auto at = texts.find(shown);
    if (at != texts.end()) return at->second;
    // At the limit the whole cache is dropped, which also ends references returned earlier: use a
    // Text before asking for another. Labels still in use are laid out again on their next call.
    if (texts.size() >= kMaxKeptTexts) texts.clear();
    const QString unicode = QString::fromLatin1(shown.data(), static_cast<qsizetype>(shown.size()));
    Text text{QStaticText(unicode), QFontMetrics(font).horizontalAdvance(unicode)};
    // Without this QStaticText guesses the format, and a label that looks like markup would be
    // shown as rich text.
    text.layout.setTextFormat(Qt::PlainText);
    text.layout.setPerformanceHint(QStaticText::AggressiveCaching);
    // Laid out now for the font that drawText sets, so that drawing need not do it; another font
    // or transform would force a new layout.
    text.layout.prepare(QTransform(), font);
    return texts.emplace(shown, std::move(text)).first->second;
  }
  const QImage& icon(const QIcon& icon) {
    auto at = icons.find(icon.cacheKey());
    if (at != icons.end()) return at->second;
    if (icons.size() >= kMaxKeptIcons) icons.clear();
    // The icon painted once on nothing: drawn again, it blends exactly as
    // QIcon::paint would on the surface.
    QImage picture(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before the icon is blended onto
    // it.
    picture.fill(Qt::transparent);
    {
      // The inner block ends this painter before the picture is moved into the map.
      QPainter painter(&picture);
      icon.paint(&painter, QRect(0, 0, 16, 16));
    }
    return icons.emplace(icon.cacheKey(), std::move(picture)).first->second;
  }
};

cGDIGraphicCore::cGDIGraphicCore() : m_caches(std::make_unique<Caches>()) {
  // The cast yields null without an application and also for a plain QCoreApplication, which has
  // no fonts; both throw before the font metrics are read.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
    throw cGraphicError("cGDIGraphicCore: no application to draw with");
  m_font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
  // Pixels, not points, so text widths do not depend on the screen's resolution setting.
  m_font.setPixelSize(11);
  const QFontMetrics metrics(m_font);
  m_caches->ascent = metrics.ascent();
  m_caches->height = metrics.height();
}

cGDIGraphicCore::~cGDIGraphicCore() {
  m_surfaces.clear();  // their painters end before the presenter goes
  m_presenter.reset();
}

void cGDIGraphicCore::open(QWidget* window, int width, int height, int depth) {
  // All arguments are checked before a member changes, so a failed open leaves the core as it was.
  if (window == nullptr) throw cGraphicError("cGDIGraphicCore::open: no window");
  if (width <= 0 || height <= 0) throw cGraphicError("cGDIGraphicCore::open: empty size");
  if (depth != 16 && depth != 32) throw cGraphicError("cGDIGraphicCore::open: depth must be 16 or 32");
  m_width = width;
  m_height = height;
  m_format = depth == 16 ? QImage::Format_RGB16 : QImage::Format_RGB32;
  // Reopening on the same window keeps its front image. Otherwise the old presenter goes first and
  // takes its filter with it; this also covers an old window already destroyed, whose pointer
  // reads null.
  if (!m_presenter || m_presenter->window() != window) {
    m_presenter.reset();
    m_presenter = std::make_unique<Presenter>(window);
  }
}

cSurface* cGDIGraphicCore::createSurface() {
  if (m_width <= 0) throw cGraphicError("cGDIGraphicCore::createSurface: not open");
  // Plain new because cSurface's constructor is private to its friend, which make_unique is not.
  // The returned pointer stays valid as the vector grows, since only the unique_ptr moves.
  m_surfaces.push_back(std::unique_ptr<cSurface>(new cSurface(m_width, m_height, m_format)));
  return m_surfaces.back().get();
}

template <class Pixel>
void cGDIGraphicCore::lineInto(cSurface* surface, int x1, int y1, int x2, int y2, std::uint16_t color,
                               bool translucent) {
  const Rows<Pixel> rows{surface->pixels(), surface->stride(), surface->width(), surface->height()};
  auto walk = [&](const auto& paint) {
    cLineRaster::walk(static_cast<double>(px(x1)), static_cast<double>(py(y1)), static_cast<double>(px(x2)),
                      static_cast<double>(py(y2)), rows.width, rows.height, [&](int x, int y) {
                        // As unsigned, -1 becomes 4294967295, so one comparison rejects both
                        // sides. The test is required: the walk passes on a one-point line without
                        // cutting it.
                        if (static_cast<unsigned>(x) < static_cast<unsigned>(rows.width) &&
                            static_cast<unsigned>(y) < static_cast<unsigned>(rows.height))
                          paint(rows.row(y)[x]);
                      });
  };
  if (!translucent) {
    walk(Opaque<Pixel>{opaquePixel<Pixel>(color)});
  } else if constexpr (sizeof(Pixel) == 2) {
    // The walk gives one pixel per step of the longer axis, so no pixel is blended twice. The
    // constexpr branch keeps each table with its own pixel size.
    walk(m_caches->blend16(color));
  } else {
    walk(m_caches->blend32(color));
  }
}

void cGDIGraphicCore::line(cSurface* surface, int x1, int y1, int x2, int y2, std::uint16_t color, bool translucent) {
  if (surface == nullptr) return;
  // Asked of the surface, not of m_format: surfaces made before a second open keep their own
  // depth.
  if (surface->deep())
    lineInto<std::uint32_t>(surface, x1, y1, x2, y2, color, translucent);
  else
    lineInto<std::uint16_t>(surface, x1, y1, x2, y2, color, translucent);
}

template <class Pixel>
void cGDIGraphicCore::circleInto(cSurface* surface, long long cx, long long cy, int radius, std::uint16_t color,
                                 bool translucent, bool filled) {
  const Rows<Pixel> rows{surface->pixels(), surface->stride(), surface->width(), surface->height()};
  const auto& spans = m_caches->shape(radius, filled);
  // Each span as a run of pixels, cut to the surface.
  auto paint = [&](auto run) {
    for (const cShapeSpans::Span& span : spans) {
      const long long y = cy + span.dy;
      if (y < 0 || y >= rows.height) continue;
      // With cx = 3, a span of -5..5 and a width of 6, the run is cut from -2..8 to 0..5, six
      // pixels. A span wholly to one side ends with from > to and is skipped.
      const long long from = std::max<long long>(cx + span.x0, 0), to = std::min<long long>(cx + span.x1, rows.width - 1);
      if (from <= to) run(rows.row(static_cast<int>(y)) + from, to - from + 1);
    }
  };
  if (!translucent) {
    const Pixel value = opaquePixel<Pixel>(color);
    paint([value](Pixel* p, long long count) { std::fill_n(p, count, value); });
  } else if constexpr (sizeof(Pixel) == 2) {
    const Blend16& table = m_caches->blend16(color);
    paint(HalfOver16(color, table));
  } else {
    const Blend32& table = m_caches->blend32(color);
    paint([&table](Pixel* p, long long count) {
      for (long long i = 0; i < count; ++i) table(p[i]);
    });
  }
}

void cGDIGraphicCore::circle(cSurface* surface, int x, int y, int radius, std::uint16_t color, bool translucent,
                             bool filled) {
  if (surface == nullptr) return;
  const long long cx = px(x), cy = py(y);
  // Widened before abs, since the magnitude of the smallest int does not fit an int. The extra 4
  // matches the margin cShapeSpans::make leaves around a shape.
  const long long reach = std::abs(static_cast<long long>(radius)) + 4;
  // With radius 10 the reach is 14: a centre at -15 is dropped, one at -14 goes on to the per-span
  // cutting.
  if (cx + reach < 0 || cy + reach < 0 || cx - reach >= surface->width() || cy - reach >= surface->height()) return;
  // The limit bounds what a first use costs: make scans a square of 2 * radius + 9 pixels a side,
  // 1033 at radius 512.
  if (radius >= 0 && radius <= kMaxKeptRadius) {
    if (surface->deep())
      circleInto<std::uint32_t>(surface, cx, cy, radius, color, translucent, filled);
    else
      circleInto<std::uint16_t>(surface, cx, cy, radius, color, translucent, filled);
    return;
  }
  // Larger than any the map draws: QPainter itself.
  QPainter& p = surface->painter();
  // The surface's painter is shared with texts and icons, so pen and brush are both set each time.
  const QColor shown = wordColor(color, translucent ? kTranslucent : kOpaque);
  if (filled) {
    p.setPen(Qt::NoPen);
    p.setBrush(shown);
  } else {
    p.setPen(shown);
    p.setBrush(Qt::NoBrush);
  }
  p.drawEllipse(QPoint(static_cast<int>(cx), static_cast<int>(cy)), radius, radius);
}

void cGDIGraphicCore::drawLine(cSurface* surface, int x1, int y1, int x2, int y2, std::uint16_t color) {
  line(surface, x1, y1, x2, y2, color, false);
}

void cGDIGraphicCore::drawTransparencyLine(cSurface* surface, int x1, int y1, int x2, int y2,
                                           std::uint16_t color) {
  line(surface, x1, y1, x2, y2, color, true);
}

void cGDIGraphicCore::drawCircle(cSurface* surface, int x, int y, int radius, std::uint16_t color) {
  circle(surface, x, y, radius, color, false, false);
}

void cGDIGraphicCore::drawTransparencyCircle(cSurface* surface, int x, int y, int radius, std::uint16_t color) {
  circle(surface, x, y, radius, color, true, false);
}

void cGDIGraphicCore::drawTransparencyDisc(cSurface* surface, int x, int y, int radius, std::uint16_t color) {
  circle(surface, x, y, radius, color, true, true);
}

void cGDIGraphicCore::drawIcon(cSurface* surface, int x, int y, const QIcon& icon) {
  if (surface == nullptr || icon.isNull()) return;
  const long long left = px(x) - 8, top = py(y) - 8;
  // Tested in 64 bits; what passes lies between -15 and the surface's size, so the casts to int
  // below lose nothing.
  if (left + 16 <= 0 || top + 16 <= 0 || left >= surface->width() || top >= surface->height()) return;
  surface->painter().drawImage(static_cast<int>(left), static_cast<int>(top), m_caches->icon(icon));
}

void cGDIGraphicCore::drawText(cSurface* surface, int x, int y, cRgbColor color, int /*font*/,
                               const std::string& text, int anchor) {
  if (surface == nullptr) return;
  // Laid out before the visibility test because the test and the centring need the advance. A text
  // off the surface therefore still enters the cache.
  const Caches::Text& laid = m_caches->text(text, m_font);
  long long left = px(x);
  if (anchor == 6) left -= laid.advance / 2;
  const long long top = py(y);
  // An advance of 40 at left = -50 gives -50 + 40 + 8 = -2, so nothing can show and the text is
  // skipped.
  if (left + laid.advance + kTextOverhang <= 0 || left - kTextOverhang >= surface->width() ||
      top + m_caches->height + kTextOverhang <= 0 || top - kTextOverhang >= surface->height())
    return;
  QPainter& p = surface->painter();
  p.setFont(m_font);
  p.setPen(QColor(color.r, color.g, color.b));
  // drawStaticText takes the top-left corner, not the baseline, so top needs no ascent added.
  p.drawStaticText(static_cast<int>(left), static_cast<int>(top), laid.layout);
}

int cGDIGraphicCore::getTextWidth(cSurface* /*surface*/, const std::string& text) {
  // Measuring fills the same cache as drawing, so a later drawText of this text finds it laid out.
  return m_caches->text(text, m_font).advance;
}

void cGDIGraphicCore::copyToScreen(cSurface* surface) {
  if (!m_presenter || surface == nullptr) return;
  // image() ends the painter first, so texts and icons are complete in the picture handed over.
  m_presenter->m_front = surface->image();
  // update only queues a paint event; the presenter draws the front image when the event loop
  // delivers it.
  if (m_presenter->m_window) m_presenter->m_window->update();
}

const QImage& cGDIGraphicCore::frontImage() const {
  // Lets a reference be returned before open. The other reference follows each copyToScreen and
  // ends when open changes the window.
  static const QImage none;
  return m_presenter ? m_presenter->m_front : none;
}
