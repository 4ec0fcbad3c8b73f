/// @brief CPaneRefresh: the held panes and the waiting work, run per tick.
#include "views/CPaneRefresh.h"

#include <algorithm>
#include <utility>

namespace {
CPaneRefresh* g_current = nullptr;
}

CPaneRefresh::CPaneRefresh() {
  g_current = this;
  m_timer.setInterval(kTickMs);
  connect(&m_timer, &QTimer::timeout, this, [this] { Tick(false); });
}

CPaneRefresh::~CPaneRefresh() {
  if (g_current == this) g_current = nullptr;
}

CPaneRefresh* CPaneRefresh::Current() { return g_current; }

void CPaneRefresh::Hold(QWidget* pane) {
  if (pane == nullptr || !pane->updatesEnabled()) return;
  pane->setUpdatesEnabled(false);
  m_held.emplace_back(pane);
  if (!m_timer.isActive()) m_timer.start();
}

CPaneRefresh::CWork* CPaneRefresh::Find(const void* key) {
  auto it = std::find_if(m_work.begin(), m_work.end(), [key](const CWork& w) { return w.key == key; });
  return it == m_work.end() ? nullptr : &*it;
}

void CPaneRefresh::Later(const void* key, std::function<void()> work, int minGapMs, bool now) {
  CWork* entry = Find(key);
  if (entry == nullptr) {
    m_work.push_back({key, {}, minGapMs, QElapsedTimer(), 0, false, false});
    entry = &m_work.back();
  }
  entry->work = std::move(work);
  entry->minGapMs = minGapMs;
  entry->waiting = true;
  entry->askedThisTick = true;
  if (now && GapPassed(*entry)) {
    Run(*entry);
    return;
  }
  if (!m_timer.isActive()) m_timer.start();
}

void CPaneRefresh::Run(CWork& entry) {
  entry.waiting = false;
  const void* key = entry.key;
  // A copy: the work may ask for more work, which may move the entries.
  std::function<void()> work = entry.work;
  QElapsedTimer cost;
  cost.start();
  work();
  if (CWork* done = Find(key)) {
    done->lastCostMs = cost.elapsed();
    done->lastRun.start();  // the gap counts from the end of the run
  }
}

bool CPaneRefresh::GapPassed(const CWork& entry) {
  // A work that costs more than its gap waits twice its cost: the window
  // stays free to answer for two thirds of the time, whatever the base's size.
  return !entry.lastRun.isValid() || entry.lastRun.elapsed() >= std::max<qint64>(entry.minGapMs, 2 * entry.lastCostMs);
}

void CPaneRefresh::Forget(const void* key) {
  std::erase_if(m_work, [key](const CWork& w) { return w.key == key; });
}

void CPaneRefresh::RunNow(const void* key) {
  CWork* entry = Find(key);
  if (entry != nullptr && entry->waiting) Run(*entry);
}

bool CPaneRefresh::Pending() const {
  return !m_held.empty() || std::any_of(m_work.begin(), m_work.end(), [](const CWork& w) { return w.waiting; });
}

void CPaneRefresh::Flush() { Tick(true); }

void CPaneRefresh::Tick(bool all) {
  // The work first: it may change what the held panes show. A work asked
  // for by no notice during the last tick runs whatever its gap: the
  // notices stopped, and the last of them is shown at once.
  for (std::size_t i = 0; i < m_work.size(); ++i) {
    CWork& entry = m_work[i];
    const bool quiet = !std::exchange(entry.askedThisTick, false);
    if (!entry.waiting) continue;
    if (!all && !quiet && !GapPassed(entry)) continue;
    Run(entry);
  }
  std::vector<QPointer<QWidget>> held;
  held.swap(m_held);
  for (const QPointer<QWidget>& pane : held)
    if (pane != nullptr) pane->setUpdatesEnabled(true);
  if (!Pending()) m_timer.stop();
}
