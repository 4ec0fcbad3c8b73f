/// @brief CBrowserPages: the page objects and their JSON form.
#include "tests/app/autoclient/CBrowserPages.h"

#include <QJsonArray>
#include <QThread>

namespace yvtest {

CPageSpec CPageSpec::FromJson(const QJsonObject& json) {
  CPageSpec spec;
  // A missing or non-boolean value counts as true, as in the struct's defaults, so an empty object
  // describes an HTML page with a document.
  spec.hasDocument = json.value(QStringLiteral("hasDocument")).toBool(true);
  spec.isHtml = json.value(QStringLiteral("isHtml")).toBool(true);
  spec.url = json.value(QStringLiteral("url")).toString();
  spec.title = json.value(QStringLiteral("title")).toString();
  for (const QJsonValue& frame : json.value(QStringLiteral("frames")).toArray()) {
    spec.frames.push_back(FromJson(frame.toObject()));
  }
  for (const QJsonValue& anchor : json.value(QStringLiteral("anchors")).toArray()) spec.anchors << anchor.toString();
  for (const QJsonValue& name : json.value(QStringLiteral("fail")).toArray()) spec.fail.insert(name.toString());
  spec.selfFrame = json.value(QStringLiteral("selfFrame")).toBool(false);
  return spec;
}

// The connection has no default constructor, so it gets a placeholder name until Export assigns
// the real one.
CBrowserPages::CBrowserPages(CPageSpec page, StatusSink sink)
    : m_page(std::move(page)), m_sink(std::move(sink)), m_connection(QStringLiteral("yvtest-none")) {}

CBrowserPages::~CBrowserPages() {
  // Unregisters each path while its object still exists; the members are destroyed only after this
  // body.
  for (const auto& object : m_objects) m_connection.unregisterObject(object->Path());
}

void CBrowserPages::Make(const CPageSpec& spec, const QString& path) {
  auto page = std::make_unique<CBrowserPage>(spec, path, m_sink);
  // The vector may reallocate during the recursion below, but the page itself stays put on the
  // heap, so this pointer remains valid.
  CBrowserPage* self = page.get();
  m_objects.push_back(std::move(page));
  for (std::size_t i = 0; i < spec.frames.size(); ++i) {
    QString frame = path + QStringLiteral("/f") + QString::number(i);
    // The first frame of /Browser becomes /Browser/f0, and its second frame /Browser/f0/f1.
    self->m_frames << QDBusObjectPath(frame);
    Make(spec.frames[i], frame);
  }
  if (spec.selfFrame) self->m_frames << QDBusObjectPath(path);
}

bool CBrowserPages::Export(QDBusConnection connection, const QString& path, QThread* thread) {
  m_connection = connection;
  // Each page keeps a reference into m_page, so m_page must stay unchanged while the objects live.
  Make(m_page, path);
  for (const auto& object : m_objects) {
    if (thread != nullptr) object->moveToThread(thread);
    // On a failure the objects already registered stay so until the destructor runs.
    if (!m_connection.registerObject(object->Path(), object.get(), QDBusConnection::ExportAllSlots)) return false;
  }
  return true;
}

CBrowserPage::CBrowserPage(const CPageSpec& spec, QString path, CBrowserPages::StatusSink sink)
    : m_spec(spec), m_path(std::move(path)), m_sink(std::move(sink)) {}

bool CBrowserPage::Failing(const char* method) {
  if (!m_spec.fail.contains(QString::fromLatin1(method))) return false;
  // Once an error reply is sent, Qt drops the slot's own return value, so callers may return any
  // placeholder.
  sendErrorReply(QStringLiteral("Yolvane.Test.Failed"), QString::fromLatin1(method) + QStringLiteral(" fails"));
  return true;
}

bool CBrowserPage::GetDocument(bool& isHtml) {
  // Set before the failure check, so the output always has a value.
  isHtml = m_spec.isHtml;
  if (Failing("GetDocument")) return false;
  return m_spec.hasDocument;
}

QString CBrowserPage::GetLocationURL() { return Failing("GetLocationURL") ? QString() : m_spec.url; }

QString CBrowserPage::GetTitle() { return Failing("GetTitle") ? QString() : m_spec.title; }

QList<QDBusObjectPath> CBrowserPage::GetFrames() { return Failing("GetFrames") ? QList<QDBusObjectPath>() : m_frames; }

QStringList CBrowserPage::GetAnchors() { return Failing("GetAnchors") ? QStringList() : m_spec.anchors; }

void CBrowserPage::SetStatusText(const QString& text) {
  if (Failing("SetStatusText")) return;
  if (m_sink) m_sink(text);
}

}  // namespace yvtest
