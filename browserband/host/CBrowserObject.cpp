/// @brief The page's documents as bus objects for the program's call-backs.
#include "browserband/host/CBrowserObject.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace yvband {

// Answers questions about one BandFrame over D-Bus and passes status text to a callback. Each slot
// first asks Allowed(); a refused caller gets an AccessDenied error and the slot returns without
// touching the page. The frame is held by reference, so it must outlive this object.
CBrowserObject::CBrowserObject(const BandFrame& frame, QString allowedCaller, StatusSink status)
    : m_frame(frame), m_allowedCaller(std::move(allowedCaller)), m_status(std::move(status)) {}

bool CBrowserObject::Allowed() {
  // The sender of a bus message is its unique name, such as :1.42, so m_allowedCaller has to be
  // one too. Direct calls inside the process pass.
  if (!calledFromDBus() || message().service() == m_allowedCaller) return true;
  sendErrorReply(QDBusError::AccessDenied, QStringLiteral("only the program this page was handed to may read it"));
  return false;
}

bool CBrowserObject::GetDocument(bool& isHtml) {
  isHtml = false;
  if (!Allowed()) return false;
  isHtml = m_frame.hasDocument && m_frame.isHtml;
  return m_frame.hasDocument;
}

QString CBrowserObject::GetLocationURL() {
  if (!Allowed()) return {};
  return QString::fromStdString(m_frame.url);
}

QString CBrowserObject::GetTitle() {
  if (!Allowed()) return {};
  return QString::fromStdString(m_frame.title);
}

QList<QDBusObjectPath> CBrowserObject::GetFrames() {
  if (!Allowed()) return {};
  return m_frames;
}

QStringList CBrowserObject::GetAnchors() {
  if (!Allowed()) return {};
  QStringList anchors;
  anchors.reserve(static_cast<qsizetype>(m_frame.anchors.size()));
  for (const std::string& a : m_frame.anchors) anchors.push_back(QString::fromStdString(a));
  return anchors;
}

void CBrowserObject::SetStatusText(const QString& text) {
  if (!Allowed()) return;
  m_status(text.toStdString());
}

}  // namespace yvband
