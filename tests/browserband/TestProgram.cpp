/// @brief yvband_test_program: plays the program's automation object
/// "Yolvane.Application" on a private bus for the band's tests.
///
/// yvband_test_program --table <json> --record <file>
/// The table gives GetTopics and GetItemProfile answers ({"topics": {"0": ...},
/// "profiles": {"12": ...}}); an identifier missing from "topics" lists the
/// top level, as the program does. AddHtmlDoc and AddHtmlDocLinks read the
/// page back through the caller's "Yolvane.Browser" object, try it from a
/// second connection too, and set a status text before they answer. Every
/// call is appended to the record as one JSON line. Object /Test, interface
/// "Yolvane.Test", method Quit ends it.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

QJsonObject g_table;
QString g_record;

void Record(QJsonObject entry) {
  QFile file(g_record);
  if (!file.open(QIODevice::Append)) return;
  file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + "\n");
}

class Application : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "Yolvane.Application")

 public slots:
  bool SetVisible(bool visible) {
    Record({{"method", "SetVisible"}, {"visible", visible}});
    return true;
  }

  bool AddHtmlDoc(const QDBusObjectPath& browser, int item) {
    QDBusInterface page(message().service(), browser.path(), "Yolvane.Browser", connection());
    QDBusMessage document = page.call("GetDocument");
    const QList<QVariant> flags = document.arguments();
    QJsonObject entry{{"method", "AddHtmlDoc"},
                      {"item", item},
                      {"caller", message().service()},
                      {"path", browser.path()},
                      {"document", flags.size() == 2 && flags[0].toBool()},
                      {"html", flags.size() == 2 && flags[1].toBool()},
                      {"url", QDBusReply<QString>(page.call("GetLocationURL")).value()},
                      {"title", QDBusReply<QString>(page.call("GetTitle")).value()},
                      {"frames", static_cast<int>(QDBusReply<QList<QDBusObjectPath>>(page.call("GetFrames")).value().size())},
                      {"foreign", ForeignError(browser)}};
    page.call("SetStatusText", Status(entry.value("title").toString()));
    Record(entry);
    return true;
  }

  bool AddHtmlDocLinks(const QDBusObjectPath& browser, int item) {
    QJsonArray links;
    Links(message().service(), browser.path(), links);
    QDBusInterface page(message().service(), browser.path(), "Yolvane.Browser", connection());
    page.call("SetStatusText", Status(QDBusReply<QString>(page.call("GetTitle")).value()));
    Record({{"method", "AddHtmlDocLinks"}, {"item", item}, {"links", links}});
    return true;
  }

  QString GetTopics(int item) {
    Record({{"method", "GetTopics"}, {"item", item}});
    const QJsonObject topics = g_table.value("topics").toObject();
    const QString key = QString::number(item);
    return topics.contains(key) ? topics.value(key).toString() : topics.value("0").toString();
  }

  QString GetItemProfile(int item) {
    Record({{"method", "GetItemProfile"}, {"item", item}});
    return g_table.value("profiles").toObject().value(QString::number(item)).toString();
  }

 private:
  static QString Status(const QString& title) { return "Yolvane took: " + title; }

  // The frames' links first, then the document's own.
  void Links(const QString& caller, const QString& path, QJsonArray& out) {
    QDBusInterface page(caller, path, "Yolvane.Browser", connection());
    for (const QDBusObjectPath& frame : QDBusReply<QList<QDBusObjectPath>>(page.call("GetFrames")).value()) {
      Links(caller, frame.path(), out);
    }
    for (const QString& link : QDBusReply<QStringList>(page.call("GetAnchors")).value()) out.append(link);
  }

  // What another client of the bus gets when it reads the page.
  QString ForeignError(const QDBusObjectPath& browser) {
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "foreign");
    QDBusMessage reply = other.call(QDBusMessage::createMethodCall(message().service(), browser.path(),
                                                                   "Yolvane.Browser", "GetTitle"));
    QDBusConnection::disconnectFromBus("foreign");
    return reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QStringLiteral("answered");
  }
};

class Control : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "Yolvane.Test")

 public slots:
  void Quit() {
    Record({{"method", "Quit"}});
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const qsizetype table = args.indexOf("--table");
  const qsizetype record = args.indexOf("--record");
  if (table < 0 || record < 0 || table + 1 >= args.size() || record + 1 >= args.size()) {
    std::fprintf(stderr, "usage: yvband_test_program --table <json> --record <file>\n");
    return 2;
  }
  QFile file(args[table + 1]);
  if (!file.open(QIODevice::ReadOnly)) return 2;
  g_table = QJsonDocument::fromJson(file.readAll()).object();
  g_record = args[record + 1];

  QDBusConnection bus = QDBusConnection::sessionBus();
  Application application;
  Control control;
  if (!bus.registerObject("/Application", &application, QDBusConnection::ExportAllSlots) ||
      !bus.registerObject("/Test", &control, QDBusConnection::ExportAllSlots) ||
      !bus.registerService("Yolvane.Application")) {
    std::fprintf(stderr, "yvband_test_program: cannot own Yolvane.Application: %s\n",
                 qPrintable(bus.lastError().message()));
    return 1;
  }
  Record({{"method", "started"}, {"pid", static_cast<int>(getpid())}});
  return app.exec();
}

#include "TestProgram.moc"
