/// @brief yvdragsource: a test window that drags what it is given, as a
/// browser or a file manager does (never installed).
///
/// yvdragsource [--url <address>]... [--text <text>] [--html <markup>] [--served <file>]
/// Shows a window "yvdragsource"; a press of the left button in it starts a
/// drag whose data holds the addresses as a list ("text/uri-list"), the
/// text ("text/plain") and the markup ("text/html", as a browser's drag of a
/// link carries its page's), each only when given. The target reads the data from
/// this process after the drop: the file named by --served gets a line (the
/// type asked for) each time it asks, just before the answer goes. Beside it,
/// "<served>.accepted" is made when the target under the pointer accepts the
/// drag (release the button only then: a drop before the target has answered
/// is no drop), "<served>.dropped" holds "copy", "move" or "ignore" once the
/// drop is sent, and "<served>.finished" holds "yes" once the target has said
/// it is done with the drop (it has read all it wanted; "no" when the drag
/// came to nothing), and the process then ends by itself (a minute after the
/// drop at the latest). A caller waits for ".finished": a process ended
/// before it may leave the target waiting for an answer that never comes,
/// which the target takes for a drop with nothing in it.
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

/// How long the data is served after the drop, unless the process is ended first.
constexpr int kServeAfterDropMs = 60000;

/// The data, which makes the marker file when the target asks for it.
class CServedData : public QMimeData {
 public:
  explicit CServedData(QString marker) : m_marker(std::move(marker)) {}

 protected:
  QVariant retrieveData(const QString& type, QMetaType wanted) const override {
    if (!m_marker.isEmpty()) {
      QFile file(m_marker);
      if (file.open(QIODevice::WriteOnly | QIODevice::Append)) file.write(type.toUtf8() + "\n");
    }
    return QMimeData::retrieveData(type, wanted);
  }

 private:
  QString m_marker;
};

class CDragSource : public QWidget {
 public:
  CDragSource(QList<QUrl> urls, QString text, bool hasText, QString html, QString marker)
      : m_urls(std::move(urls)),
        m_text(std::move(text)),
        m_bText(hasText),
        m_html(std::move(html)),
        m_marker(std::move(marker)) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    auto* data = new CServedData(m_marker);
    if (!m_urls.isEmpty()) data->setUrls(m_urls);
    if (m_bText) data->setText(m_text);
    if (!m_html.isEmpty()) data->setHtml(m_html);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    QObject::connect(drag, &QDrag::actionChanged, this, [this](Qt::DropAction action) {
      if (action != Qt::IgnoreAction) Mark(".accepted", "yes");
    });
    // The drag object lives on after exec until the target's word that it
    // has finished with the drop (or until the drag was given up): only
    // then is every answer to it sent.
    QObject::connect(drag, &QObject::destroyed, qApp, [this] {
      Mark(".finished", m_bDropped ? "yes" : "no");
      QApplication::quit();
    });
    const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    m_bDropped = done != Qt::IgnoreAction;
    Mark(".dropped", done == Qt::CopyAction ? "copy" : done == Qt::MoveAction ? "move" : "ignore");
    // The target reads the data after the drop, from this process: it
    // stays until the target says it is done, or a while at most.
    QTimer::singleShot(kServeAfterDropMs, qApp, &QApplication::quit);
  }

 private:
  void Mark(const char* suffix, const QByteArray& text) const {
    if (m_marker.isEmpty()) return;
    QFile file(m_marker + QLatin1String(suffix));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text + "\n");
  }

  QList<QUrl> m_urls;
  QString m_text;
  bool m_bText;
  QString m_html;
  QString m_marker;
  bool m_bDropped = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QList<QUrl> urls;
  QString text;
  bool hasText = false;
  QString html;
  QString marker;
  const QStringList arguments = QCoreApplication::arguments();
  for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
    if (arguments[i] == QLatin1String("--url")) {
      urls.append(QUrl(arguments[i + 1]));
    } else if (arguments[i] == QLatin1String("--served")) {
      marker = arguments[i + 1];
    } else if (arguments[i] == QLatin1String("--text")) {
      text = arguments[i + 1];
      hasText = true;
    } else if (arguments[i] == QLatin1String("--html")) {
      html = arguments[i + 1];
    } else {
      return 2;
    }
  }
  CDragSource source(urls, text, hasText, html, marker);
  source.setWindowTitle(QStringLiteral("yvdragsource"));
  source.resize(160, 100);
  source.show();
  return application.exec();
}
