/// @brief cCredits: the scrolling credits.
#include "canvas/cCredits.h"

#include <QFile>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

// Paints a text that scrolls up through a window in an endless loop. open loads the lines and
// starts the clock; run paints one frame at the place the elapsed time gives, then starts a
// single-shot timer whose timeout asks the window to update. The window's paint has to call run
// again to keep the loop going, until close stops the timer.
constexpr int kFrameMs = 40;
/// Pixels the text moves up per second.
constexpr int kSpeed = 20;

// Latin-1, as the file is.
const char* const kBuiltIn[] = {
    "Yolvane Community V2.3",
    "",
    "Une base de connaissances personnelle",
    "",
    "Le mod\xE8le des bases : YVCore",
    "Le programme et ses vues : Yolvane",
    "Le r\xE9seau pair \xE0 pair : YVPeerSeek",
    "La barre du navigateur : YVBrowserBand",
    "Le dessin de la carte : YVCanvas",
    "",
    "Merci \xE0 toutes celles et \xE0 tous ceux",
    "qui partagent leur base avec les autres.",
};

}  // namespace

cCredits::cCredits() = default;

cCredits::~cCredits() { close(); }

void cCredits::open(QWidget* window, const std::string& installFolder) {
  m_window = window;
  m_lines.clear();
  QFile file(QFile::decodeName(QByteArray::fromStdString(installFolder + "/share/yolvane/credits.txt")));
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray content = file.readAll();
    for (QByteArray line : content.split('\n')) {
      // Splitting at the line feed leaves the carriage return of a CRLF line end on the piece.
      if (line.endsWith('\r')) line.chop(1);
      m_lines << QString::fromLatin1(line);
    }
    while (!m_lines.isEmpty() && m_lines.last().isEmpty()) m_lines.removeLast();
  }
  if (m_lines.isEmpty())
    for (const char* line : kBuiltIn) m_lines << QString::fromLatin1(line);
  m_clock.start();
  if (!m_next) {
    m_next = std::make_unique<QTimer>();
    m_next->setSingleShot(true);
    QObject::connect(m_next.get(), &QTimer::timeout, [this] {
      // The QPointer becomes null when the window is destroyed, so a late timeout does nothing.
      if (m_window) m_window->update();
    });
  }
}

void cCredits::run() {
  if (!m_window) return;
  QPainter p(m_window);
  const QRect area = m_window->rect();
  QLinearGradient sky(area.topLeft(), area.bottomLeft());
  sky.setColorAt(0, QColor(20, 40, 90));
  sky.setColorAt(1, QColor(0, 0, 20));
  p.fillRect(area, sky);

  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
  font.setPixelSize(14);
  p.setFont(font);
  const int step = QFontMetrics(font).height() + 4;
  const int block = step * static_cast<int>(m_lines.size());
  // The text rises from below the window and starts again once it has left.
  const int travel = area.height() + block;
  // The position follows elapsed time, not a frame count, so late paints do not slow the text.
  // With a window height of 300 and a block of 200, travel is 500: after 10 s the offset is 200
  // and the first line is at y = 100, and after 25 s the offset is 0 again.
  const int offset = static_cast<int>(m_clock.elapsed() * kSpeed / 1000 % travel);
  int y = area.height() - offset;
  p.setPen(QColor(230, 230, 230));
  for (const QString& line : m_lines) {
    p.drawText(QRect(0, y, area.width(), step), Qt::AlignHCenter | Qt::AlignVCenter, line);
    y += step;
  }
  if (m_next) m_next->start(kFrameMs);
}

void cCredits::close() {
  if (m_next) m_next->stop();
  m_window.clear();
}
