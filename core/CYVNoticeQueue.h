/// @brief CYVNoticeQueue: the notices of a base on their way from other
/// threads to a window that takes them queued.
#pragma once

#include "core/CYVWorkSpace.h"
#include "platform/Types.h"

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

/// The notices that acquisition workers and the peer plug-in's threads
/// address to a window of the program (one whose dispatcher takes queued
/// notices): the sender goes on at once, and the window's thread handles
/// them later, in the order they were queued, as if they had been sent.
/// What a notice names stays valid until it is handled: its text is copied,
/// the items it names are pinned in their base (CItemPin), and whatever the
/// sender hands with it (a record's document, items a purge destroys) is
/// held. Handled or dropped, a notice lets all of that go.
///
/// One per base, shared with the task that delivers it, so that a task left
/// on the window's thread after the base is gone finds nothing to do.
class CYVNoticeQueue : public std::enable_shared_from_this<CYVNoticeQueue> {
 public:
  /// While one lives on a thread, the notices that thread queues wake the
  /// window's thread once, when the last one goes, rather than once each: a
  /// filed page's or an answer's notices come together. Keep it short: what
  /// it holds back waits for it.
  class CBatch {
   public:
    CBatch();
    ~CBatch();
    CBatch(const CBatch&) = delete;
    CBatch& operator=(const CBatch&) = delete;
  };

  CYVNoticeQueue() = default;
  CYVNoticeQueue(const CYVNoticeQueue&) = delete;
  CYVNoticeQueue& operator=(const CYVNoticeQueue&) = delete;

  /// Whether notices of that number may go queued: their parameters are a
  /// text, items of the base or nothing, and no sender reads their result.
  static bool IsQueued(UINT msg);

  /// Queues the notice for the window and has the window's thread deliver
  /// it. keep is held until the notice is handled or dropped. A window that
  /// is no receiver any more takes nothing: the notice is dropped.
  void Push(CYVWorkSpace* base, HWND window, UINT msg, WPARAM wParam, LPARAM lParam, std::shared_ptr<void> keep);
  /// Hands the queued notices to their window, in order, on the windows'
  /// thread: with all, every one; else for one slice at most, the rest left
  /// to a delivery of its own after the window's other work. A call from
  /// inside a handler it runs returns at once.
  void Deliver(bool all);
  /// The longest the window's thread hands notices over before its loop
  /// has a turn: short enough for the user not to see it, long enough for
  /// the panes to take many notices at one repaint.
  static constexpr std::chrono::milliseconds kSlice{40};
  /// Lets every queued notice that names items go unhandled (the lines, the
  /// statuses and the other notices stay for the window); waits for one
  /// under way on another thread. The base calls it before it destroys its
  /// items.
  void DropItemNotices();
  /// True while a notice waits.
  bool Waiting() const;

 private:
  struct CNotice {
    HWND window = 0;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool hasText = false;
    std::string text;
    /// Declared before the pins: they go first, then what keep holds (items
    /// a purge destroys once no notice names them).
    std::shared_ptr<void> keep;
    std::optional<CYVWorkSpace::CItemPin> pinW;
    std::optional<CYVWorkSpace::CItemPin> pinL;
  };
  struct CDeliveryTask;
  /// Has the window's thread deliver; the flag that says so is set.
  void Schedule(HWND window);
  /// The delivery task went without running: the next notice asks again.
  void Unschedule();

  mutable std::mutex m_mutex;
  std::deque<CNotice> m_notices;
  bool m_bScheduled = false;
  bool m_bDelivering = false;
  /// Held while a notice is handled, so that Drop on another thread waits
  /// for it; re-entrant, since a handler may empty the base.
  std::recursive_mutex m_deliverMutex;
};
