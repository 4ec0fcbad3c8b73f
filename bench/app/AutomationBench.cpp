// GetTopics of the automation object over a private session bus, called from
// a second connection, on a category with 5,000 category sons named with 20
// Latin-1 bytes (accents included), beside the reference: a call on the same
// bus to an object of the benchmark that answers a prepared string of the
// same text. The band calls GetTopics for every node of its chooser, so the
// walk and the text conversion must stay small beside the bus's own cost.
// Target: at most 1.5 times the reference (medians).
#include "app/CYVWebInterface.h"
#include "app/CYolvaneApp.h"
#include "bench/core/BenchSupport.h"
#include "core/CYVCenterOfInterest.h"
#include "tests/support/ProgramRun.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kSons = 5000;

class CReference : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "Yolvane.Bench")

 public:
  QString m_answer;

 public slots:
  QString Answer(int /*item*/) { return m_answer; }
};

std::string g_bus;
int g_category = 0;

QDBusMessage Call(const QDBusConnection& bus, const char* path, const char* interface, const char* method) {
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("Yolvane.Application"), QString::fromLatin1(path),
                                                     QString::fromLatin1(interface), QString::fromLatin1(method));
  call << g_category;
  return bus.call(call, QDBus::Block, 30000);
}

QDBusConnection Client() {
  static thread_local QDBusConnection client =
      QDBusConnection::connectToBus(QString::fromStdString(g_bus), QStringLiteral("bench-client"));
  return client;
}

void BM_GetTopics(benchmark::State& state) {
  QDBusConnection bus = Client();
  for (auto _ : state) benchmark::DoNotOptimize(Call(bus, "/Application", "Yolvane.Application", "GetTopics"));
}

void BM_PreparedAnswer(benchmark::State& state) {
  QDBusConnection bus = Client();
  for (auto _ : state) benchmark::DoNotOptimize(Call(bus, "/Reference", "Yolvane.Bench", "Answer"));
}

constexpr int kRepetitions = 10;
BENCHMARK(BM_GetTopics)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly();
BENCHMARK(BM_PreparedAnswer)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  yvtest::ProgramRunOptions options;
  options.display = yvtest::ProgramRunOptions::Display::Offscreen;
  options.sessionBus = true;
  yvtest::ProgramRun bus(options);
  if (!bus.Ready()) {
    std::fprintf(stderr, "no private session bus: %s\n", bus.Error().c_str());
    return 2;
  }
  g_bus = bus.BusAddress();
  QApplication application(argc, argv);

  // The program's object over a base whose category has the sons.
  auto app = std::make_unique<CYolvaneApp>();
  CYVWorkSpace& base = app->m_workspace;
  base.Load("/nonexistent/none.yvs");
  auto* category = new CYVCenterOfInterest(&base);
  category->m_strName = "Cat\xE9gorie";
  base.AddItem(category);
  base.m_pRoot->SonAttach(category, false);
  for (int i = 0; i < kSons; ++i) {
    auto* son = new CYVCenterOfInterest(&base);
    char name[32];
    std::snprintf(name, sizeof name, "\xC9t\xE9 \xE0 l'\xEEle %09d", i);  // 20 bytes
    son->m_strName = name;
    base.AddItem(son);
    category->SonAttach(son, false);
  }
  g_category = category->m_nIdent;
  QDBusConnection server = QDBusConnection::connectToBus(QString::fromStdString(g_bus), QStringLiteral("bench-server"));
  CYVWebInterface web(*app);
  std::string why;
  if (!web.Register(server, &why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 2;
  }
  web.StartUpFinished();
  CReference reference;
  server.registerObject(QStringLiteral("/Reference"), &reference, QDBusConnection::ExportAllSlots);

  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());

  // The benchmarks are the client; this thread runs the program's loop.
  int result = 0;
  std::thread worker([&] {
    QDBusMessage first = Call(Client(), "/Application", "Yolvane.Application", "GetTopics");
    QString topics = first.arguments().value(0).toString();
    std::printf("GetTopics answers %lld characters for %d sons\n", static_cast<long long>(topics.size()), kSons);
    QMetaObject::invokeMethod(&reference, [&reference, topics] { reference.m_answer = topics; },
                              Qt::BlockingQueuedConnection);
    result = yvbench::RunAndSummarise(count, args.data(), [](const yvbench::RecordingReporter& r) {
      double ours = r.Time("BM_GetTopics");
      double prepared = r.Time("BM_PreparedAnswer");
      std::printf("GetTopics: %.1f us, the prepared answer: %.1f us\n", ours / 1000.0, prepared / 1000.0);
      if (prepared > 0) yvbench::PrintRatio("GetTopics against the prepared answer", ours / prepared, 1.5);
    });
    QDBusConnection::disconnectFromBus(QStringLiteral("bench-client"));
    QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  application.exec();
  worker.join();
  web.Release();
  return result;
}

#include "AutomationBench.moc"
