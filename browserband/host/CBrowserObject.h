/// @brief The browser object handed to the program: one document of the tab
/// on the host's bus connection, interface "Yolvane.Browser".
///
/// The program reads the page back through it during its own AddHtmlDoc or
/// AddHtmlDocLinks call. Only the connection that owns the program's name may
/// call it: the page's address and links are nobody else's business.
#pragma once

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

#include "browserband/yvband/BandPage.h"

namespace yvband {

class CBrowserObject : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "Yolvane.Browser")

 public:
  using StatusSink = std::function<void(const std::string&)>;

  CBrowserObject(const BandFrame& frame, QString allowedCaller, StatusSink status);

  void SetFrames(QList<QDBusObjectPath> frames) { m_frames = std::move(frames); }

 public slots:
  /// (b has a document, b is HTML)
  bool GetDocument(bool& isHtml);
  QString GetLocationURL();
  QString GetTitle();
  QList<QDBusObjectPath> GetFrames();
  QStringList GetAnchors();
  void SetStatusText(const QString& text);

 private:
  bool Allowed();

  const BandFrame& m_frame;
  QString m_allowedCaller;
  StatusSink m_status;
  QList<QDBusObjectPath> m_frames;
};

}  // namespace yvband
