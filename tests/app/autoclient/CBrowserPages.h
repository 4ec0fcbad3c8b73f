/// @brief CBrowserPages: a page and its frames exported as "Yolvane.Browser"
/// objects, for the test client and the automation tests.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace yvtest {

/// A page as the browser shows it; its JSON form has the same names
/// (hasDocument, isHtml, url, title, frames, anchors, fail, selfFrame).
struct CPageSpec {
  bool hasDocument = true;
  bool isHtml = true;
  QString url;
  QString title;
  std::vector<CPageSpec> frames;
  QStringList anchors;
  /// Methods that answer an error.
  QSet<QString> fail;
  /// The page lists itself among its frames.
  bool selfFrame = false;

  static CPageSpec FromJson(const QJsonObject& json);
};

class CBrowserPage;

/// The objects of one page: the page at its path, each frame below it
/// (<path>/f0, <path>/f0/f1, ...). Status texts go to the sink, on the
/// thread of the objects.
class CBrowserPages {
 public:
  using StatusSink = std::function<void(const QString&)>;

  CBrowserPages(CPageSpec page, StatusSink sink);
  ~CBrowserPages();
  CBrowserPages(const CBrowserPages&) = delete;
  CBrowserPages& operator=(const CBrowserPages&) = delete;

  /// Registers the objects on the connection; they serve calls on the
  /// thread given (the caller's when null).
  bool Export(QDBusConnection connection, const QString& path, QThread* thread = nullptr);

 private:
  void Make(const CPageSpec& spec, const QString& path);
  CPageSpec m_page;
  StatusSink m_sink;
  QDBusConnection m_connection;
  std::vector<std::unique_ptr<CBrowserPage>> m_objects;
};

class CBrowserPage : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "Yolvane.Browser")

 public:
  CBrowserPage(const CPageSpec& spec, QString path, CBrowserPages::StatusSink sink);
  QString Path() const { return m_path; }
  QList<QDBusObjectPath> m_frames;

 public slots:
  bool GetDocument(bool& isHtml);
  QString GetLocationURL();
  QString GetTitle();
  QList<QDBusObjectPath> GetFrames();
  QStringList GetAnchors();
  void SetStatusText(const QString& text);

 private:
  bool Failing(const char* method);
  const CPageSpec& m_spec;
  QString m_path;
  CBrowserPages::StatusSink m_sink;
};

}  // namespace yvtest
