// 5,000 received lines appended one by one to a chat window through
// CDlgChat::AddLine (each scrolled into view and painted), beside the same
// number of rows of the same text appended to a plain QListWidget with uniform
// item sizes and scrollToItem, painted alike. Target: at most 1.5 times the
// reference (medians). The memory per line is printed for information.
#include "app/CCtrlChatList.h"
#include "app/CDlgChat.h"
#include "bench/core/BenchSupport.h"

#include <QApplication>
#include <QListWidget>

#include <malloc.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 5000;

const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    for (int i = 0; i < kLines; ++i) t.push_back("bon__jour, voici la ligne " + std::to_string(i) + " de la conversation");
    return t;
  }();
  return texts;
}

void BM_ChatWindowAppend(benchmark::State& state) {
  const auto& texts = Texts();
  for (auto _ : state) {
    CDlgChat chat;
    chat.resize(420, 300);
    chat.show();
    QWidget* viewport = chat.m_lstMessages->viewport();
    for (const std::string& text : texts) {
      chat.AddLine("Ann", 12, text);
      viewport->repaint();
    }
    benchmark::DoNotOptimize(chat.Lines().size());
  }
}

void BM_ReferenceListWidgetAppend(benchmark::State& state) {
  const auto& texts = Texts();
  for (auto _ : state) {
    QListWidget list;
    list.setUniformItemSizes(true);
    list.resize(320, 280);
    list.show();
    for (const std::string& text : texts) {
      auto* row = new QListWidgetItem(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())), &list);
      list.scrollToItem(row);
      list.viewport()->repaint();
    }
    benchmark::DoNotOptimize(list.count());
  }
}

BENCHMARK(BM_ChatWindowAppend)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(yvbench::kRepetitions)
    ->ReportAggregatesOnly();
BENCHMARK(BM_ReferenceListWidgetAppend)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly();

/// The heap the lines of one window take, per line.
double BytesPerLine() {
  const auto& texts = Texts();
  CDlgChat chat;
  chat.resize(420, 300);
  const std::size_t before = mallinfo2().uordblks;
  for (const std::string& text : texts) chat.AddLine("Ann", 12, text);
  const std::size_t after = mallinfo2().uordblks;
  return static_cast<double>(after - before) / kLines;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  Texts();
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  return yvbench::RunAndSummarise(count, args.data(), [](const yvbench::RecordingReporter& r) {
    double ours = r.Time("BM_ChatWindowAppend"), reference = r.Time("BM_ReferenceListWidgetAppend");
    std::printf("5,000 chat lines appended and painted %.1f ms, plain list widget %.1f ms\n", ours, reference);
    std::printf("memory per chat line: %.0f bytes (for information)\n", BytesPerLine());
    if (reference > 0) yvbench::PrintRatio("chat list against a plain list widget", ours / reference, 1.5);
  });
}
