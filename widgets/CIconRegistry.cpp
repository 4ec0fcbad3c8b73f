/// @brief CIconRegistry: the images by resource id, from the theme or drawn.
#include "widgets/CIconRegistry.h"

#include "widgets/CImageTools.h"

#include <QFont>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

// What a drawn image shows: a glyph in a colour, an optional short text and
// a small badge in the bottom-right corner.
enum class Glyph { Page, Folder, FolderOpen, Person, Magnifier, Globe, Play, Stop, Bubble, Envelope, Grid, Links,
                   Arrows, Check, Lines, Up, Window, Emblem, Tile };
enum class Badge { None, Plus, Cross, Play, Pause, Dot };

// The recipe drawArt follows at whatever size is asked for; its measures are mostly fractions of
// the side, so one row serves 16 pixels as well as 48.
struct Art {
  Glyph glyph;
  QRgb color;
  const char* text;  // drawn over the glyph, may be null
  // The defaults let a table row without a badge stop after its text.
  Badge badge = Badge::None;
  QRgb badgeColor = 0;
};

// The art is filled in even when a theme name is given, because imageOf falls back to it when the
// theme has no such image.
struct Entry {
  int id;
  const char* theme;  // the Tango name, or null when none fits
  Art art;
};

// The top byte FF is the alpha. Colours are read with fromRgba, which keeps alpha, so a new colour
// without it would draw as transparent.
constexpr QRgb kBlue = 0xFF3465A4, kGreen = 0xFF4E9A06, kRed = 0xFFCC0000, kYellow = 0xFFEDD400,
               kGrey = 0xFF888A85, kOrange = 0xFFF57900, kPurple = 0xFF75507B, kBrown = 0xFFC17D11,
               kDark = 0xFF2E3436;

// Item and pane icons.
const Entry kIcons[] = {
    {CIconRegistry::kWindowIcon, nullptr, {Glyph::Emblem, kBlue, nullptr}},
    {232, "network-offline", {Glyph::Globe, kGrey, nullptr, Badge::Cross, kRed}},
    {233, "network-idle", {Glyph::Globe, kBlue, nullptr, Badge::Dot, kGreen}},
    {273, nullptr, {Glyph::Person, kGrey, nullptr}},
    {274, "text-x-generic", {Glyph::Page, kBlue, nullptr}},
    {276, "system-search", {Glyph::Magnifier, kBlue, nullptr}},
    {277, nullptr, {Glyph::Person, kGreen, nullptr}},
    {306, nullptr, {Glyph::Page, kRed, "PDF"}},
    {307, "text-x-generic-template", {Glyph::Page, kGrey, nullptr}},
    {308, "text-html", {Glyph::Page, kBlue, "<>"}},
    {309, "x-office-document", {Glyph::Page, kBlue, "W"}},
    {310, nullptr, {Glyph::Folder, kYellow, nullptr, Badge::Dot, kBlue}},
    {373, "folder-open", {Glyph::FolderOpen, kYellow, nullptr}},
    {374, "folder", {Glyph::Folder, kYellow, nullptr}},
    {375, nullptr, {Glyph::Magnifier, kBlue, nullptr, Badge::Play, kGreen}},
    {397, "text-x-generic", {Glyph::Lines, kDark, nullptr}},
    {398, "unknown", {Glyph::Page, kGrey, "?"}},
    {399, nullptr, {Glyph::Magnifier, kGrey, nullptr, Badge::Pause, kGrey}},
    {400, "system-search", {Glyph::Magnifier, kBlue, nullptr}},
    {525, "edit-find", {Glyph::Magnifier, kBrown, nullptr, Badge::Dot, kYellow}},
    {526, "internet-web-browser", {Glyph::Globe, kBlue, nullptr}},
    {527, "go-up", {Glyph::Up, kBlue, nullptr}},
};

// Tool-bar images by command; the strips take them in the image table's order.
const Entry kCommandImages[] = {
    {33016, "document-new", {Glyph::Page, kGrey, nullptr, Badge::Plus, kGreen}},
    {57601, "document-open", {Glyph::FolderOpen, kYellow, nullptr}},
    {57603, "document-save", {Glyph::Tile, kBlue, "S"}},
    {32799, "preferences-system", {Glyph::Tile, kGrey, "O"}},
    {32985, "network-transmit-receive", {Glyph::Globe, kGreen, nullptr}},
    {32946, "go-jump", {Glyph::Arrows, kBlue, nullptr}},
    {32790, "edit-delete", {Glyph::Tile, kRed, "X"}},
    {33079, "view-refresh", {Glyph::Tile, kGreen, "R"}},
    {32789, "document-properties", {Glyph::Page, kBlue, "i"}},
    {32791, "folder-new", {Glyph::Folder, kYellow, nullptr, Badge::Plus, kGreen}},
    {32916, nullptr, {Glyph::Folder, kOrange, "+"}},
    {32923, "applications-graphics", {Glyph::Tile, kPurple, "C"}},
    {32945, "list-add", {Glyph::Page, kGrey, nullptr, Badge::Plus, kBlue}},
    {33006, "emblem-symbolic-link", {Glyph::Links, kBlue, nullptr}},
    {32834, "x-office-document", {Glyph::Page, kBlue, nullptr, Badge::Play, kGreen}},
    {32787, "folder-remote", {Glyph::Folder, kBlue, nullptr, Badge::Dot, kGreen}},
    {33058, "text-x-generic", {Glyph::Page, kGrey, "D"}},
    {32792, "contact-new", {Glyph::Person, kBlue, nullptr, Badge::Plus, kGreen}},
    {32955, "internet-group-chat", {Glyph::Bubble, kBlue, nullptr}},
    {32997, "mail-message-new", {Glyph::Envelope, kYellow, nullptr}},
    {33077, "mail-forward", {Glyph::Envelope, kBlue, nullptr, Badge::Play, kBlue}},
    {33078, "mail-send-receive", {Glyph::Envelope, kGreen, nullptr, Badge::Dot, kGreen}},
    {33061, "x-office-address-book", {Glyph::Person, kGrey, "C"}},
    {32907, "edit-find", {Glyph::Magnifier, kBlue, nullptr, Badge::Plus, kGreen}},
    {32960, "media-playback-start", {Glyph::Play, kGreen, nullptr}},
    {32988, "process-stop", {Glyph::Stop, kRed, nullptr}},
    {32961, "folder-saved-search", {Glyph::Folder, kYellow, nullptr, Badge::Dot, kBlue}},
    {33062, "system-search", {Glyph::Magnifier, kGrey, "Q"}},
    {59393, nullptr, {Glyph::Window, kGrey, nullptr}},
    {33073, "utilities-terminal", {Glyph::Tile, kDark, ">_"}},
    {33004, nullptr, {Glyph::Window, kBlue, "-"}},
    {33031, nullptr, {Glyph::Lines, kBlue, "A"}},
    {33003, "emblem-favorite", {Glyph::Tile, kOrange, "N"}},
    {33067, "edit-clear", {Glyph::Tile, kOrange, "0"}},
    {33014, nullptr, {Glyph::Check, kGreen, nullptr}},
    {32904, nullptr, {Glyph::Grid, kGrey, nullptr}},
    {32962, nullptr, {Glyph::Links, kGreen, nullptr}},
    {32931, "preferences-desktop-wallpaper", {Glyph::Tile, kPurple, "F"}},
    {33074, nullptr, {Glyph::Arrows, kDark, nullptr}},
    {33075, nullptr, {Glyph::Magnifier, kDark, nullptr, Badge::Plus, kBlue}},
    {33076, "edit-select-all", {Glyph::Tile, kBlue, "[]"}},
    {33007, "x-office-spreadsheet", {Glyph::Tile, kGreen, "%"}},
    {33065, "appointment", {Glyph::Tile, kBrown, "H"}},
    {33008, "x-office-presentation", {Glyph::Tile, kOrange, "S"}},
    {33009, "format-justify-fill", {Glyph::Lines, kDark, nullptr}},
};

// Each row holds the strip's normal id, its disabled id and its commands from left to right; a
// command's position is its image index. Every command listed needs a row in kCommandImages,
// because Bitmap uses the entry it finds without testing for null.
const std::vector<CIconRegistry::Strip> kStrips = {
    {502, 503, {33016, 57601, 57603, 32799}},
    {521, 522, {32985}},
    {504, 505, {32946, 32790, 33079, 32789}},
    {506, 507, {32791, 32916, 32923}},
    {508, 509, {32945, 33006, 32834, 32787, 33058}},
    {510, 511, {32792, 32955, 32997, 33077, 33078, 33061}},
    {512, 513, {32907, 32960, 32988, 32961, 33062}},
    {514, 515, {59393, 33073, 33004, 33031, 33003, 33067, 33014, 32904, 32962, 32931}},
    {518, 519, {33074, 33075, 33076}},
    {516, 517, {33007, 33065, 33008, 33009}},
};

// 307 is also an icon id: Icon(307) gives a page and Bitmap(307) the splash picture. The two kinds
// of id are looked up separately.
constexpr int kSplash = 307;
const int kCursorIds[] = {136, 137, 138, 140, 141, 236};

// Cached images depend on this flag, so it is to be changed through SetUseTheme, which also
// empties the caches.
bool g_useTheme = true;

// One map per kind of id, since the same number can name an icon and a bitmap. Nothing locks them;
// they belong to the GUI thread, like the pixmaps they hold.
struct Caches {
  std::map<int, QIcon> icons;
  std::map<int, QPixmap> bitmaps;
  std::map<UINT, QIcon> commands;
};
// A static inside the function is built on first use, so it does not depend on the order in which
// globals are initialised.
Caches& caches() {
  static Caches c;
  return c;
}

// Linear search where the first match wins; null when the id is not in the table.
const Entry* findIn(const Entry* begin, const Entry* end, int id) {
  for (const Entry* e = begin; e != end; ++e)
    if (e->id == id) return e;
  return nullptr;
}
const Entry* iconEntry(int id) { return findIn(std::begin(kIcons), std::end(kIcons), id); }
const Entry* commandEntry(int id) { return findIn(std::begin(kCommandImages), std::end(kCommandImages), id); }

void badge(QPainter& p, const QRectF& r, const Art& art) {
  if (art.badge == Badge::None) return;
  // The badge takes half the side. In a 16-pixel image r runs from 0.5 to 15.5, so s is 7.5 and
  // the badge starts at 8.
  const qreal s = r.width() * 0.5;
  const QRectF b(r.right() - s, r.bottom() - s, s, s);
  const QColor c = QColor::fromRgba(art.badgeColor);
  p.setPen(QPen(c.darker(150), std::max<qreal>(1, s / 8)));
  switch (art.badge) {
    case Badge::Plus:
    case Badge::Cross: {
      // Plus and Cross share the disc and the white pen; only the direction of the two strokes
      // differs.
      p.setBrush(c);
      p.drawEllipse(b);
      p.setPen(QPen(Qt::white, std::max<qreal>(1.5, s / 5)));
      const QPointF m = b.center();
      const qreal d = s * 0.28;
      if (art.badge == Badge::Plus) {
        p.drawLine(QPointF(m.x() - d, m.y()), QPointF(m.x() + d, m.y()));
        p.drawLine(QPointF(m.x(), m.y() - d), QPointF(m.x(), m.y() + d));
      } else {
        p.drawLine(QPointF(m.x() - d, m.y() - d), QPointF(m.x() + d, m.y() + d));
        p.drawLine(QPointF(m.x() - d, m.y() + d), QPointF(m.x() + d, m.y() - d));
      }
      break;
    }
    case Badge::Play: {
      p.setBrush(c);
      QPolygonF t({b.topLeft(), QPointF(b.right(), b.center().y()), b.bottomLeft()});
      p.drawPolygon(t);
      break;
    }
    case Badge::Pause:
      p.setBrush(c);
      // Two bars of 35% each leave a gap of 30% between them.
      p.drawRect(QRectF(b.left(), b.top(), s * 0.35, s));
      p.drawRect(QRectF(b.right() - s * 0.35, b.top(), s * 0.35, s));
      break;
    case Badge::Dot:
      p.setBrush(c);
      // Inset by a tenth on each side, so the dot is 80% as wide as the other badges' square.
      p.drawEllipse(b.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1));
      break;
    case Badge::None: break;
  }
}

void label(QPainter& p, const QRectF& r, const char* text, const QColor& color) {
  if (text == nullptr) return;
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
  font.setBold(true);
  const int length = static_cast<int>(std::strlen(text));
  // Longer texts get smaller letters, never below 6 pixels. In a 48-pixel image the rectangle is
  // about 39 high: "W" gets 23 and "PDF" 13. At 16 pixels it is about 12 high, and "PDF" would get
  // 4 but is raised to 6.
  font.setPixelSize(std::max(6, static_cast<int>(r.height() * (length > 2 ? 0.34 : length > 1 ? 0.42 : 0.6))));
  p.setFont(font);
  p.setPen(color);
  p.drawText(r, Qt::AlignCenter, QString::fromLatin1(text));
}

/// Draws the art into an image of size s without alpha, light grey around it.
QImage drawArt(const Art& art, int s) {
  QImage image(s, s, QImage::Format_RGB32);
  // The ground has to stay the light grey that drawn and splash pass on to MaskLightGrey.
  image.fill(qRgb(192, 192, 192));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor c = QColor::fromRgba(art.color);
  const QColor line = c.darker(170);
  // One pixel wide up to a side of 16, then growing with it: 3 pixels at 48.
  const qreal w = std::max<qreal>(1, s / 16.0);
  // The half-pixel inset puts the centre of a one-pixel line in the middle of a pixel, which keeps
  // straight edges sharp under antialiasing.
  const QRectF r(0.5, 0.5, s - 1.0, s - 1.0);
  const QRectF in = r.adjusted(s * 0.08, s * 0.08, -s * 0.08, -s * 0.08);
  p.setPen(QPen(line, w));
  // White suits glyphs filled with their colour; a glyph with another ground sets its own text
  // colour below. Bubble, Envelope, Grid and Check leave it white on a pale body, and no table row
  // gives them a text.
  QColor textColor = Qt::white;
  switch (art.glyph) {
    case Glyph::Page: {
      const QRectF page(r.left() + s * 0.18, r.top() + s * 0.06, s * 0.64, s * 0.88);
      const qreal fold = s * 0.22;
      QPainterPath path;
      // The outline skips the top-right corner and cuts across it; the two strokes further down
      // draw the folded ear there.
      path.moveTo(page.topLeft());
      path.lineTo(page.right() - fold, page.top());
      path.lineTo(page.right(), page.top() + fold);
      path.lineTo(page.bottomRight());
      path.lineTo(page.bottomLeft());
      path.closeSubpath();
      p.setBrush(QColor(250, 250, 247));
      p.setPen(QPen(QColor(136, 138, 133), w));
      p.drawPath(path);
      p.setPen(QPen(c, w));
      p.drawLine(QPointF(page.right() - fold, page.top()), QPointF(page.right() - fold, page.top() + fold));
      p.drawLine(QPointF(page.right() - fold, page.top() + fold), QPointF(page.right(), page.top() + fold));
      // Three ruled lines fill the page only when no text will be written over it.
      if (art.text == nullptr)
        for (int i = 0; i < 3; ++i) {
          const qreal y = page.top() + s * (0.4 + 0.14 * i);
          p.drawLine(QPointF(page.left() + s * 0.1, y), QPointF(page.right() - s * 0.1, y));
        }
      textColor = c;
      break;
    }
    case Glyph::Folder:
    case Glyph::FolderOpen: {
      const QRectF back(r.left() + s * 0.06, r.top() + s * 0.22, s * 0.86, s * 0.62);
      p.setBrush(c.darker(115));
      p.drawRect(QRectF(back.left(), back.top() - s * 0.1, s * 0.36, s * 0.14));
      p.drawRect(back);
      p.setBrush(c);
      if (art.glyph == Glyph::Folder) {
        // The front panel starts 12% of the side lower than the back, so a darker band of the back
        // stays visible above it.
        p.drawRect(back.adjusted(0, s * 0.12, 0, 0));
      } else {
        // The open front shares its bottom corners with the back, while its top edge is lower and
        // shifted to the right, which makes it lean forward.
        QPolygonF front({QPointF(back.left() + s * 0.14, back.top() + s * 0.2),
                         QPointF(back.right() + s * 0.04, back.top() + s * 0.2), back.bottomRight(),
                         back.bottomLeft()});
        p.drawPolygon(front);
      }
      textColor = kDark;
      break;
    }
    case Glyph::Person:
      p.setBrush(c);
      p.drawEllipse(QRectF(r.center().x() - s * 0.18, r.top() + s * 0.06, s * 0.36, s * 0.36));
      // Qt counts these angles in sixteenths of a degree, so this is the upper half of the
      // ellipse: shoulders from 50% down to about 90% of the height.
      p.drawChord(QRectF(r.left() + s * 0.14, r.top() + s * 0.5, s * 0.72, s * 0.8), 0, 180 * 16);
      break;
    case Glyph::Magnifier:
      // The handle goes first so that the rim of the lens, drawn after it, covers the joint.
      p.setPen(QPen(line, std::max<qreal>(2, s / 8.0)));
      p.drawLine(QPointF(r.left() + s * 0.58, r.top() + s * 0.58), QPointF(r.right() - s * 0.06, r.bottom() - s * 0.06));
      p.setPen(QPen(c, std::max<qreal>(1.5, s / 10.0)));
      p.setBrush(QColor(230, 240, 250));
      p.drawEllipse(QRectF(r.left() + s * 0.08, r.top() + s * 0.08, s * 0.56, s * 0.56));
      textColor = c;
      break;
    case Glyph::Globe:
      p.setBrush(c);
      p.drawEllipse(in);
      p.setPen(QPen(c.lighter(160), w));
      p.setBrush(Qt::NoBrush);
      // Insetting 30% on each side leaves an ellipse 40% as wide as the globe, seen as a pair of
      // meridians.
      p.drawEllipse(in.adjusted(in.width() * 0.3, 0, -in.width() * 0.3, 0));
      p.drawLine(QPointF(in.left(), in.center().y()), QPointF(in.right(), in.center().y()));
      break;
    case Glyph::Play: {
      p.setBrush(c);
      QPolygonF t({QPointF(in.left() + s * 0.1, in.top()), QPointF(in.right(), in.center().y()),
                   QPointF(in.left() + s * 0.1, in.bottom())});
      p.drawPolygon(t);
      break;
    }
    case Glyph::Stop: {
      p.setBrush(c);
      QPolygonF o;
      for (int i = 0; i < 8; ++i) {
        // Corners lie at 22.5, 67.5, 112.5 degrees and so on. Starting at half a step puts flat
        // sides at the top and bottom instead of points.
        const qreal a = (22.5 + 45.0 * i) * 3.14159265358979 / 180.0;
        o << QPointF(in.center().x() + in.width() / 2 * std::cos(a), in.center().y() + in.height() / 2 * std::sin(a));
      }
      p.drawPolygon(o);
      p.setPen(QPen(Qt::white, std::max<qreal>(1.5, s / 8.0)));
      const qreal d = s * 0.16;
      p.drawLine(in.center() - QPointF(d, d), in.center() + QPointF(d, d));
      p.drawLine(in.center() + QPointF(-d, d), in.center() + QPointF(d, -d));
      break;
    }
    case Glyph::Bubble:
      p.setBrush(QColor(250, 250, 247));
      p.drawRoundedRect(QRectF(in.left(), in.top(), in.width(), in.height() * 0.7), s * 0.15, s * 0.15);
      p.setBrush(c);
      p.drawEllipse(QRectF(in.center().x() - s * 0.05, in.top() + in.height() * 0.28, s * 0.1, s * 0.1));
      break;
    case Glyph::Envelope: {
      const QRectF e(in.left(), in.top() + s * 0.14, in.width(), in.height() * 0.66);
      p.setBrush(QColor(250, 250, 247));
      p.drawRect(e);
      p.setPen(QPen(c.darker(140), w));
      // The two strokes meet at the centre of the envelope and form the flap.
      p.drawLine(e.topLeft(), QPointF(e.center().x(), e.center().y()));
      p.drawLine(QPointF(e.center().x(), e.center().y()), e.topRight());
      break;
    }
    case Glyph::Grid:
      p.setBrush(QColor(250, 250, 247));
      p.drawRect(in);
      // Lines at one third and two thirds in both directions give three by three cells.
      for (int i = 1; i < 3; ++i) {
        p.drawLine(QPointF(in.left() + in.width() * i / 3, in.top()), QPointF(in.left() + in.width() * i / 3, in.bottom()));
        p.drawLine(QPointF(in.left(), in.top() + in.height() * i / 3), QPointF(in.right(), in.top() + in.height() * i / 3));
      }
      break;
    case Glyph::Links: {
      const QPointF a(in.left() + s * 0.12, in.bottom() - s * 0.12), b(in.center()),
          d(in.right() - s * 0.12, in.top() + s * 0.12), e(in.right() - s * 0.1, in.bottom() - s * 0.2);
      p.setPen(QPen(line, w));
      // b is the hub joined to the three other points. The discs are drawn after the lines and
      // cover their ends.
      p.drawLine(a, b);
      p.drawLine(b, d);
      p.drawLine(b, e);
      p.setBrush(c);
      for (const QPointF& n : {a, b, d, e}) p.drawEllipse(n, s * 0.11, s * 0.11);
      break;
    }
    case Glyph::Arrows: {
      p.setPen(QPen(c, std::max<qreal>(1.5, s / 10.0)));
      const QPointF m = in.center();
      const qreal d = in.width() / 2, h = s * 0.14;
      p.drawLine(QPointF(m.x() - d, m.y()), QPointF(m.x() + d, m.y()));
      p.drawLine(QPointF(m.x(), m.y() - d), QPointF(m.x(), m.y() + d));
      for (int k = 0; k < 4; ++k) {
        const QPointF tip = k == 0 ? QPointF(m.x() - d, m.y()) : k == 1 ? QPointF(m.x() + d, m.y())
                          : k == 2 ? QPointF(m.x(), m.y() - d) : QPointF(m.x(), m.y() + d);
        // m - tip has length d, so dir is a vector of length h pointing from the tip back to the
        // centre, and side is dir turned by a right angle. For the left tip dir is (h, 0) and side
        // (0, h), so the barbs end at h right and h above or below: 45 degrees.
        const QPointF dir = (m - tip) / d * h;
        const QPointF side(-dir.y(), dir.x());
        p.drawLine(tip, tip + dir + side);
        p.drawLine(tip, tip + dir - side);
      }
      break;
    }
    case Glyph::Check:
      p.setBrush(QColor(250, 250, 247));
      p.drawRect(in);
      p.setPen(QPen(c, std::max<qreal>(2, s / 8.0)));
      // Both strokes meet at 45% of the width and 20% above the bottom; that point has to stay the
      // same in the two calls.
      p.drawLine(QPointF(in.left() + in.width() * 0.2, in.center().y()),
                 QPointF(in.left() + in.width() * 0.45, in.bottom() - in.height() * 0.2));
      p.drawLine(QPointF(in.left() + in.width() * 0.45, in.bottom() - in.height() * 0.2),
                 QPointF(in.right() - in.width() * 0.15, in.top() + in.height() * 0.15));
      break;
    case Glyph::Lines:
      p.setPen(QPen(c, std::max<qreal>(1.5, s / 10.0)));
      for (int i = 0; i < 4; ++i) {
        // The lines fall at 15, 38, 61 and 84% of the height, and the second and fourth end 30%
        // short, like the ragged edge of a text.
        const qreal y = in.top() + in.height() * (0.15 + 0.23 * i);
        p.drawLine(QPointF(in.left(), y), QPointF(in.right() - (i % 2) * in.width() * 0.3, y));
      }
      // The text crosses the lines themselves, so it takes a colour that differs from theirs.
      textColor = kOrange;
      break;
    case Glyph::Up: {
      p.setBrush(c);
      // Starts at the tip and goes clockwise; the shaft is 28% of the side wide, 14% on either
      // side of the centre.
      QPolygonF arrow({QPointF(in.center().x(), in.top()), QPointF(in.right(), in.center().y()),
                       QPointF(in.center().x() + s * 0.14, in.center().y()),
                       QPointF(in.center().x() + s * 0.14, in.bottom()),
                       QPointF(in.center().x() - s * 0.14, in.bottom()),
                       QPointF(in.center().x() - s * 0.14, in.center().y()), QPointF(in.left(), in.center().y())});
      p.drawPolygon(arrow);
      break;
    }
    case Glyph::Window:
      p.setBrush(QColor(250, 250, 247));
      p.drawRect(in);
      p.setBrush(c);
      // A title bar of 22% and a bottom bar of 16% leave a pale middle, where the text is written
      // in the glyph's colour.
      p.drawRect(QRectF(in.left(), in.top(), in.width(), in.height() * 0.22));
      p.drawRect(QRectF(in.left(), in.bottom() - in.height() * 0.16, in.width(), in.height() * 0.16));
      textColor = c;
      break;
    case Glyph::Emblem: {
      QLinearGradient g(r.topLeft(), r.bottomRight());
      g.setColorAt(0, c.lighter(140));
      g.setColorAt(1, c.darker(130));
      p.setBrush(g);
      p.drawEllipse(in);
      p.setPen(QPen(QColor(250, 250, 247), std::max<qreal>(1.5, s / 12.0)));
      // The point where the three strokes meet, 55% down, forming a Y.
      const QPointF top(in.center().x(), in.top() + in.height() * 0.55);
      p.drawLine(QPointF(in.left() + in.width() * 0.28, in.top() + in.height() * 0.22), top);
      p.drawLine(QPointF(in.right() - in.width() * 0.28, in.top() + in.height() * 0.22), top);
      p.drawLine(top, QPointF(in.center().x(), in.bottom() - in.height() * 0.18));
      p.setBrush(QColor(kYellow));
      p.setPen(Qt::NoPen);
      // These points repeat the outer ends of the three strokes above, so a change to one needs
      // the same change to the other.
      for (const QPointF& n : {QPointF(in.left() + in.width() * 0.28, in.top() + in.height() * 0.22),
                               QPointF(in.right() - in.width() * 0.28, in.top() + in.height() * 0.22),
                               QPointF(in.center().x(), in.bottom() - in.height() * 0.18)})
        p.drawEllipse(n, s * 0.07, s * 0.07);
      break;
    }
    case Glyph::Tile:
      p.setBrush(c);
      p.drawRoundedRect(in, s * 0.15, s * 0.15);
      break;
  }
  // The text goes over the glyph and the badge over both. The badge is placed in r rather than in
  // the inset rectangle, so it reaches the corner of the image.
  label(p, in, art.text, textColor);
  badge(p, r, art);
  // The painter has to release the image before it is handed out.
  p.end();
  return image;
}

QPixmap drawn(const Art& art, int size) { return QPixmap::fromImage(CImageTools::MaskLightGrey(drawArt(art, size))); }

/// The theme's image of that name at that size, or null.
QPixmap themed(const char* name, int size) {
  // A null pixmap here, as at the other early returns, tells imageOf to draw the art instead.
  if (!g_useTheme || name == nullptr) return {};
  // The setup runs on the first call and is skipped while the name stays "Tango". The theme name
  // and search paths are global to QIcon, so they affect the whole application.
  if (QIcon::themeName() != QLatin1String("Tango")) {
    // Some platforms (offscreen among them) look for themes only in Qt's
    // resources: add the desktop's icon folders.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
      if (!paths.contains(data + QStringLiteral("/icons"))) paths << data + QStringLiteral("/icons");
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(QStringLiteral("Tango"));
  }
  const QString theme = QString::fromLatin1(name);
  if (!QIcon::hasThemeIcon(theme)) return {};
  QPixmap image = QIcon::fromTheme(theme).pixmap(QSize(size, size));
  if (image.isNull()) return {};
  // QIcon::pixmap can return a smaller image than asked for, as it does not enlarge. Strips are
  // laid out in cells of a fixed size, so the image is brought to exactly that size.
  if (image.size() != QSize(size, size))
    image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return image;
}

// Either source yields an image of exactly the size asked for, so callers need not know which one
// it was.
QPixmap imageOf(const Entry& e, int size) {
  QPixmap image = themed(e.theme, size);
  return image.isNull() ? drawn(e.art, size) : image;
}

QPixmap splash() {
  QImage image(400, 260, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 260);
  sky.setColorAt(0, QColor(32, 74, 135));
  sky.setColorAt(1, QColor(10, 20, 50));
  p.fillRect(image.rect(), sky);
  // The window icon's entry is used without a null test, so its row has to stay in kIcons.
  p.drawImage(QPoint(24, 24), CImageTools::MaskLightGrey(drawArt(iconEntry(CIconRegistry::kWindowIcon)->art, 64)));
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
  font.setPixelSize(26);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(238, 238, 236));
  p.drawText(QRect(0, 110, 400, 40), Qt::AlignCenter, QStringLiteral("Yolvane Community V2.3"));
  // The painter took a copy of the font, so the changes below count only after the second setFont.
  font.setPixelSize(14);
  font.setBold(false);
  p.setFont(font);
  p.drawText(QRect(0, 160, 400, 30), Qt::AlignCenter, QStringLiteral("Chargement..."));
  p.end();
  return QPixmap::fromImage(image);
}

// Either id of a strip finds it, and disabled tells which one it was. Without a match disabled
// keeps its value, so callers set it first. The pointer leads into kStrips and stays valid while
// the program runs.
const CIconRegistry::Strip* stripOf(int bitmap, bool& disabled) {
  for (const CIconRegistry::Strip& s : kStrips) {
    if (s.bitmap == bitmap || s.disabled == bitmap) {
      disabled = s.disabled == bitmap;
      return &s;
    }
  }
  return nullptr;
}

}  // namespace

QIcon CIconRegistry::Icon(int id) {
  auto& cache = caches().icons;
  auto it = cache.find(id);
  if (it != cache.end()) return it->second;
  const Entry* e = iconEntry(id);
  // An unknown id gives a null icon and leaves no entry in the cache.
  if (e == nullptr) return {};
  QIcon icon;
  // Several sizes let QIcon choose a close one instead of shrinking a single large image.
  for (int size : {16, 24, 32, 48}) icon.addPixmap(imageOf(*e, size));
  cache[id] = icon;
  return icon;
}

QPixmap CIconRegistry::IconImage(int id, int size) {
  const QIcon icon = Icon(id);
  if (icon.isNull()) return {};
  QPixmap image = icon.pixmap(QSize(size, size));
  // The largest image held is 48 pixels, so a request for 64 gets that one and enlarges it here.
  if (image.size() != QSize(size, size)) image = image.scaled(size, size);
  return image;
}

bool CIconRegistry::HasIcon(int id) { return iconEntry(id) != nullptr; }

bool CIconRegistry::HasCursor(int id) { return std::find(std::begin(kCursorIds), std::end(kCursorIds), id) != std::end(kCursorIds); }

// An unknown id also gives the arrow; HasCursor tells whether an id is known.
QCursor CIconRegistry::Cursor(int id) {
  switch (id) {
    case 136: return QCursor(Qt::OpenHandCursor);    // translation
    case 137: return QCursor(Qt::PointingHandCursor);  // over a node
    case 138: return QCursor(Qt::SizeAllCursor);     // moving items
    case 140: {                                      // zoom
      Art art{Glyph::Magnifier, kDark, nullptr, Badge::Plus, kBlue};
      // The hot spot lies inside the lens, whose centre is near (12, 12) at this size. The cursor
      // is drawn whatever the theme setting, and anew on each call.
      return QCursor(drawn(art, 32), 11, 11);
    }
    case 141: return QCursor(Qt::CrossCursor);  // selection
    default: return QCursor(Qt::ArrowCursor);   // 236 and any other
  }
}

QPixmap CIconRegistry::Bitmap(int id) {
  auto& cache = caches().bitmaps;
  auto it = cache.find(id);
  if (it != cache.end()) return it->second;
  QPixmap result;
  bool disabled = false;
  if (id == kSplash) {
    result = splash();
  } else if (const Strip* strip = stripOf(id, disabled)) {
    if (disabled) {
      // The call to itself goes one level deep, since the strip's normal id takes the other
      // branch. It also leaves the normal strip in the cache.
      result = CImageTools::GreyCopy(Bitmap(strip->bitmap));
    } else {
      // One square cell per command, side by side: strip 504 has four commands and is four cells
      // wide.
      QImage image(kToolImageSize * static_cast<int>(strip->commands.size()), kToolImageSize,
                   QImage::Format_ARGB32);
      image.fill(Qt::transparent);
      QPainter p(&image);
      // Source mode copies each image's pixels with their alpha instead of blending them with what
      // is there.
      p.setCompositionMode(QPainter::CompositionMode_Source);
      int x = 0;
      for (UINT command : strip->commands) {
        // Command i begins at i * kToolImageSize, the offset at which StripImage cuts it out
        // again.
        p.drawPixmap(x, 0, imageOf(*commandEntry(static_cast<int>(command)), kToolImageSize));
        x += kToolImageSize;
      }
      p.end();
      result = QPixmap::fromImage(image);
    }
  } else {
    return {};
  }
  cache[id] = result;
  return result;
}

// Accepts the normal or the disabled id of a strip; an unknown id or an index outside the strip
// gives a null pixmap.
QPixmap CIconRegistry::StripImage(int bitmap, int index) {
  bool disabled = false;
  const Strip* strip = stripOf(bitmap, disabled);
  if (strip == nullptr || index < 0 || index >= static_cast<int>(strip->commands.size())) return {};
  return Bitmap(bitmap).copy(index * kToolImageSize, 0, kToolImageSize, kToolImageSize);
}

const std::vector<CIconRegistry::Strip>& CIconRegistry::ImageTable() { return kStrips; }

// Reports the normal strip's id, never the disabled one: command 32790 gives bitmap 504 and index
// 1. When it returns false, bitmap and index are left as they were.
bool CIconRegistry::FindCommandImage(UINT command, int& bitmap, int& index) {
  for (const Strip& s : kStrips)
    for (std::size_t i = 0; i < s.commands.size(); ++i)
      if (s.commands[i] == command) {
        bitmap = s.bitmap;
        index = static_cast<int>(i);
        return true;
      }
  return false;
}

QIcon CIconRegistry::CommandIcon(UINT command) {
  auto& cache = caches().commands;
  auto it = cache.find(command);
  if (it != cache.end()) return it->second;
  int bitmap = 0, index = 0;
  if (!FindCommandImage(command, bitmap, index)) return {};
  QIcon icon;
  icon.addPixmap(StripImage(bitmap, index), QIcon::Normal);
  bool disabled = false;
  // The strip is certain to be found, since bitmap has just come from FindCommandImage. The same
  // index fits both strips because the disabled one is a copy of the normal one.
  icon.addPixmap(StripImage(stripOf(bitmap, disabled)->disabled, index), QIcon::Disabled);
  cache[command] = icon;
  return icon;
}

std::vector<int> CIconRegistry::IconIds() {
  std::vector<int> ids;
  for (const Entry& e : kIcons) ids.push_back(e.id);
  return ids;
}

std::vector<int> CIconRegistry::CursorIds() { return {std::begin(kCursorIds), std::end(kCursorIds)}; }

// The splash id comes first, then each strip's normal and disabled id in table order: 307, 502,
// 503, 521 and so on.
std::vector<int> CIconRegistry::BitmapIds() {
  std::vector<int> ids{kSplash};
  for (const Strip& s : kStrips) {
    ids.push_back(s.bitmap);
    ids.push_back(s.disabled);
  }
  return ids;
}

void CIconRegistry::SetUseTheme(bool use) {
  // Setting the same value again keeps the caches, so the images are not built a second time.
  if (use == g_useTheme) return;
  g_useTheme = use;
  // Cached images may come from the source just switched away from, so all three maps are emptied.
  // Icons and pixmaps already handed out are values of their own and stay as they are until their
  // holders ask again.
  caches() = Caches{};
}

bool CIconRegistry::UsesTheme() { return g_useTheme; }
