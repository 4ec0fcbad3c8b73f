// The round trip of a notification from a worker thread to a window of the
// user-interface thread: yv::SendMessage to a CMessageReceiver through
// CQtDispatcher (the path of every notification of a big acquisition and of
// the peer answers), beside the reference, QMetaObject::invokeMethod with
// Qt::BlockingQueuedConnection of an empty function to an object of the same
// thread. Target: at most 1.25 times the reference (medians).
#include "bench/core/BenchSupport.h"
#include "platform/Messages.h"
#include "widgets/CMessageReceiver.h"
#include "widgets/CQtDispatcher.h"

#include <QApplication>
#include <QMetaObject>
#include <QObject>

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

HWND g_window = 0;
QObject* g_target = nullptr;

void BM_SendMessageThroughQtDispatcher(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(yv::SendMessage(g_window, WM_YV_ITEM_PROGRESS, 0, 0));
}

void BM_BlockingQueuedInvoke(benchmark::State& state) {
  for (auto _ : state) QMetaObject::invokeMethod(g_target, [] {}, Qt::BlockingQueuedConnection);
}

constexpr int kRepetitions = 20;
BENCHMARK(BM_SendMessageThroughQtDispatcher)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly();
BENCHMARK(BM_BlockingQueuedInvoke)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  CQtDispatcher dispatcher;
  CMessageReceiver receiver(nullptr, [](UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
  QObject target;
  g_window = receiver.Handle();
  g_target = &target;

  // The repetitions of the two alternate, so that a busy moment of the
  // machine weighs on both alike.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());

  // The benchmarks are the workers; this thread runs the event loop.
  int result = 0;
  std::thread worker([&] {
    result = yvbench::RunAndSummarise(count, args.data(), [](const yvbench::RecordingReporter& r) {
      double ours = r.Time("BM_SendMessageThroughQtDispatcher");
      double reference = r.Time("BM_BlockingQueuedInvoke");
      std::printf("SendMessage from a worker: %.2f us, blocking queued invoke: %.2f us\n", ours / 1000.0,
                  reference / 1000.0);
      if (reference > 0) yvbench::PrintRatio("SendMessage against the blocking queued invoke", ours / reference, 1.25);
    });
    QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  application.exec();
  worker.join();
  return result;
}
