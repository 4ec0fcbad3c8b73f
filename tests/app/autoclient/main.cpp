/// @brief yvautoclient: a test client of the automation object
/// "Yolvane.Application", which exports a browser object for the methods
/// that read a page.
///
/// yvautoclient [--block] [--hold] [--page <file>] <command> [arguments]
///   get-visible | set-visible 0|1 | add-html-doc <item> | add-html-doc-links <item>
///   | get-topics <item> | get-item-profile <item> | search <text> <words>
///   | open-base <path> | main-window | activate
/// Prints each status text the program sets ("status: <text>"), then the
/// result; an error answer goes to standard error with exit code 1.
/// --page: the page (JSON) exported as /Browser, its frames below it.
/// --block: a blocking call that serves nothing meanwhile (the program's
/// call-backs then time out). --hold: the connection stays open after the
/// answer until standard input closes.
#include "tests/app/autoclient/CBrowserPages.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <cstdio>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

// The program may keep a call until its start-up has finished, or ask a
// question first: the client waits this long for the answer.
constexpr int kCallTimeout = 130000;

struct CCommand {
  const char* interface;
  const char* method;
  int arguments;
  bool browser;
};

const std::map<std::string, CCommand> kCommands = {
    {"get-visible", {"Yolvane.Application", "GetVisible", 0, false}},
    {"set-visible", {"Yolvane.Application", "SetVisible", 1, false}},
    {"add-html-doc", {"Yolvane.Application", "AddHtmlDoc", 1, true}},
    {"add-html-doc-links", {"Yolvane.Application", "AddHtmlDocLinks", 1, true}},
    {"get-topics", {"Yolvane.Application", "GetTopics", 1, false}},
    {"get-item-profile", {"Yolvane.Application", "GetItemProfile", 1, false}},
    {"search", {"Yolvane.Application", "Search", 2, true}},
    {"open-base", {"Yolvane.Application", "OpenBase", 1, false}},
    {"main-window", {"Yolvane.Instance", "MainWindow", 0, false}},
    {"activate", {"Yolvane.Instance", "Activate", 0, false}},
};

int Usage() {
  std::fprintf(stderr,
               "usage: yvautoclient [--block] [--hold] [--page <file>] <command> [arguments]\n"
               "commands: get-visible, set-visible 0|1, add-html-doc <item>, add-html-doc-links <item>,\n"
               "  get-topics <item>, get-item-profile <item>, search <text> <words>, open-base <path>,\n"
               "  main-window, activate\n");
  return 2;
}

void Print(const QString& line) {
  std::fputs(line.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

/// The answer printed; the exit code.
int Answer(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ReplyMessage) {
    std::fprintf(stderr, "yvautoclient: %s: %s\n", reply.errorName().toUtf8().constData(),
                 reply.errorMessage().toUtf8().constData());
    return 1;
  }
  for (const QVariant& value : reply.arguments()) {
    if (value.metaType() == QMetaType::fromType<bool>()) Print(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    else Print(value.toString());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QStringList args = application.arguments().mid(1);
  bool block = false;
  bool hold = false;
  QString pageFile;
  while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
    QString option = args.takeFirst();
    if (option == QLatin1String("--block")) block = true;
    else if (option == QLatin1String("--hold")) hold = true;
    else if (option == QLatin1String("--page") && !args.isEmpty()) pageFile = args.takeFirst();
    else return Usage();
  }
  if (args.isEmpty()) return Usage();
  auto found = kCommands.find(args.takeFirst().toStdString());
  if (found == kCommands.end() || args.size() != found->second.arguments) return Usage();
  const CCommand& command = found->second;

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    std::fprintf(stderr, "yvautoclient: no session bus\n");
    return 1;
  }

  std::unique_ptr<yvtest::CBrowserPages> pages;
  QString browser = QStringLiteral("/");
  if (!pageFile.isEmpty()) {
    QFile file(pageFile);
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "yvautoclient: cannot read %s\n", pageFile.toUtf8().constData());
      return 2;
    }
    pages = std::make_unique<yvtest::CBrowserPages>(
        yvtest::CPageSpec::FromJson(QJsonDocument::fromJson(file.readAll()).object()),
        [](const QString& text) { Print(QStringLiteral("status: ") + text); });
    browser = QStringLiteral("/Browser");
    if (!pages->Export(bus, browser)) {
      std::fprintf(stderr, "yvautoclient: cannot export the page\n");
      return 1;
    }
  }

  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("Yolvane.Application"), QStringLiteral("/Application"),
                                                     QString::fromLatin1(command.interface),
                                                     QString::fromLatin1(command.method));
  QList<QVariant> arguments;
  if (command.browser) arguments << QVariant::fromValue(QDBusObjectPath(browser));
  if (QLatin1String(command.method) == QLatin1String("SetVisible")) {
    arguments << (args[0] != QLatin1String("0"));
  } else if (command.browser && command.arguments == 1) {
    arguments << args[0].toInt();
  } else if (QLatin1String(command.method) == QLatin1String("GetTopics") ||
             QLatin1String(command.method) == QLatin1String("GetItemProfile")) {
    arguments << args[0].toInt();
  } else {
    for (const QString& arg : args) arguments << arg;
  }
  call.setArguments(arguments);

  int code = 0;
  auto finish = [&](const QDBusMessage& reply) {
    code = Answer(reply);
    if (!hold) {
      QCoreApplication::exit(code);
      return;
    }
    // Kept open until standard input closes: the connection still counts
    // as a client of the program.
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &application);
    QObject::connect(input, &QSocketNotifier::activated, [&code, input] {
      char buffer[256];
      if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
        input->setEnabled(false);
        QCoreApplication::exit(code);
      }
    });
  };

  if (block) {
    // Serves nothing while it waits, the program's call-backs included.
    finish(bus.call(call, QDBus::Block, kCallTimeout));
    if (!hold) return code;
  } else {
    QDBusPendingCall pending = bus.asyncCall(call, kCallTimeout);
    auto* watcher = new QDBusPendingCallWatcher(pending, &application);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&finish](QDBusPendingCallWatcher* done) {
      finish(done->reply());
    });
  }
  return application.exec();
}
