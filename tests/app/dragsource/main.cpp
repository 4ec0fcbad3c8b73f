/// @brief yvdragsource: a test window that drags what it is given, as a
/// browser or a file manager does (never installed).
///
/// yvdragsource [--url <address>]... [--text <text>]
/// Shows a window "yvdragsource"; a press of the left button in it starts a
/// drag whose data holds the addresses as a list ("text/uri-list") and the
/// text ("text/plain"), each only when given. It ends a few seconds after the
/// drop, once the target has read the data.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

constexpr int kServeAfterDropMs = 4000;

class CDragSource : public QWidget {
 public:
  CDragSource(QList<QUrl> urls, QString text, bool hasText)
      : m_urls(std::move(urls)), m_text(std::move(text)), m_bText(hasText) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    auto* data = new QMimeData;
    if (!m_urls.isEmpty()) data->setUrls(m_urls);
    if (m_bText) data->setText(m_text);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    // The target reads the data after the drop, from this process: it
    // stays a while to answer.
    QTimer::singleShot(kServeAfterDropMs, qApp, &QApplication::quit);
  }

 private:
  QList<QUrl> m_urls;
  QString m_text;
  bool m_bText;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QList<QUrl> urls;
  QString text;
  bool hasText = false;
  const QStringList arguments = QCoreApplication::arguments();
  for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
    if (arguments[i] == QLatin1String("--url")) {
      urls.append(QUrl(arguments[i + 1]));
    } else if (arguments[i] == QLatin1String("--text")) {
      text = arguments[i + 1];
      hasText = true;
    } else {
      return 2;
    }
  }
  CDragSource source(urls, text, hasText);
  source.setWindowTitle(QStringLiteral("yvdragsource"));
  source.resize(160, 100);
  source.show();
  return application.exec();
}
