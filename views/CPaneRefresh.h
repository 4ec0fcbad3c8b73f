/// @brief CPaneRefresh: the panes' repaints after notices, coalesced on a
/// timer so that a burst of notices costs one repaint per tick.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

/// Notices arrive one at a time, each a round trip from a worker or the
/// peer plug-in's thread; a pane repainted for each makes the window, not
/// the model, set the pace of filing. A handler changes its pane at once (so
/// what the pane holds follows every notice, in order) and leaves the
/// repaint here: a held pane paints again at the next tick, a piece of work
/// asked for (the map's drawing and layout, the type counts, the console's
/// last line) runs once at the next tick whatever the number of notices that
/// asked for it. Everything runs on the user-interface thread.
class CPaneRefresh : public QObject {
 public:
  /// The tick: ten a second, quick enough for a user to see every change.
  static constexpr int kTickMs = 100;

  CPaneRefresh();
  ~CPaneRefresh() override;
  CPaneRefresh(const CPaneRefresh&) = delete;
  CPaneRefresh& operator=(const CPaneRefresh&) = delete;

  /// The refresh of the living main window, or null (a pane on its own
  /// repaints at once).
  static CPaneRefresh* Current();

  /// The pane paints no more until the next tick, which repaints it once.
  void Hold(QWidget* pane);
  /// work runs once at the next tick that comes at least minGapMs (or twice
  /// its last run's cost) after the end of its last run, or at the first
  /// tick during which nobody asked for it again;
  /// asked again meanwhile, it still runs once. With now, it runs at once
  /// when its gap allows (the end of a batch shows without waiting for a
  /// tick). key names the work (its owner): asked again, the newest work
  /// replaces the one waiting.
  void Later(const void* key, std::function<void()> work, int minGapMs = 0, bool now = false);
  /// The work of key is forgotten (its owner goes, or its items do).
  void Forget(const void* key);
  /// The work of key, when it waits, runs now.
  void RunNow(const void* key);
  /// True while a pane is held or work waits.
  bool Pending() const;
  /// Every held pane repainted and every waiting work run, now.
  void Flush();
  /// A tick now: the end of a batch of notices shows without waiting for
  /// the timer (work whose gap has not passed still waits).
  void TickNow() { Tick(false); }

 private:
  struct CWork {
    const void* key;
    std::function<void()> work;
    int minGapMs;
    QElapsedTimer lastRun;
    qint64 lastCostMs;
    bool waiting;
    bool askedThisTick;
  };
  void Tick(bool all);
  void Run(CWork& entry);
  static bool GapPassed(const CWork& entry);
  CWork* Find(const void* key);

  QTimer m_timer;
  std::vector<QPointer<QWidget>> m_held;
  std::vector<CWork> m_work;
};
