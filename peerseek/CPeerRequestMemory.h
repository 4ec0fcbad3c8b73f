/// @brief CPeerRequestMemory: what the core remembers of its own requests, so that only answers to them reach the
/// program or the base.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

#include "platform/Types.h"

/// Four bounded tables, each keeping its newest entries:
///  - the reply windows that this node's requests named (online
///    announcements, public categories, sons, item details); an answer goes
///    to a window only while it is one of them and still exists;
///  - the item references given with the requests for item details, each
///    with its reply window and the user asked; an answer is delivered once
///    for each, and only when its reference, window and sender match one;
///  - the take-contact requests, user and category, for a limited time; a
///    card that answers no query is filed only when it matches one;
///  - the queries this node sent to the network, and those it launched
///    without sending them anywhere; an answer (a document or a card) is
///    filed under a query only when it is one of them, or one this plug-in
///    never saw launched (still running in the base, it was launched before
///    the plug-in last started, and its copies may still be answered).
/// Everything runs on the core's one thread: no lock.
class CPeerRequestMemory {
 public:
  using Clock = std::chrono::steady_clock;

  /// A node names a handful of windows (the main window, a list of users
  /// on line, a tree of another user's categories); a forged answer that
  /// names another can never make the table grow.
  static constexpr std::size_t kMaxReplyWindows = 64;
  /// Requests for item details go one per item the user refreshes; the
  /// answers of older ones are no longer waited for.
  static constexpr std::size_t kMaxItemRequests = 1024;
  /// Take-contact requests waiting for their card, and how long one waits:
  /// a card comes within a network round trip or not at all.
  static constexpr std::size_t kMaxContactRequests = 256;
  static constexpr std::chrono::seconds kContactWait{120};
  /// Queries sent: one per launch the user makes; the answers of older
  /// ones no longer reach the base.
  static constexpr std::size_t kMaxQueries = 256;

  /// Whether a window exists (yv::IsReceiver unless a test gives another).
  using WindowTest = std::function<bool(yv::WindowId)>;
  explicit CPeerRequestMemory(WindowTest exists = {});

  /// A request of this node named the window (0 names none).
  void nameWindow(yv::WindowId window);
  /// The window is not 0, a request named it, and it still exists. A named
  /// window that no longer exists is forgotten.
  bool isReplyWindow(yv::WindowId window);

  void noteItemRequest(std::uint32_t reference, yv::WindowId window, std::uint32_t owner);
  /// True, and the entry forgotten, when a request gave that reference
  /// with that window to that owner.
  bool takeItemAnswer(std::uint32_t reference, yv::WindowId window, std::uint32_t sender);

  void noteContactRequest(std::uint32_t peer, std::uint32_t category, Clock::time_point now = Clock::now());
  /// True, and the entry forgotten, when this node asked that user for
  /// that category less than kContactWait ago.
  bool takeContactCard(std::uint32_t sender, std::uint32_t category, Clock::time_point now = Clock::now());

  /// This node sent the query of that identifier to the network.
  void noteQuery(std::uint32_t query);
  bool sentQuery(std::uint32_t query) const;
  /// This node launched the query and sent it nowhere.
  void noteUnsentLaunch(std::uint32_t query);
  /// The answers of the query may be filed while it runs: it was sent, or
  /// launched before this memory began (not launched unsent since).
  bool vouchesFor(std::uint32_t query) const;

 private:
  struct ItemRequest {
    std::uint32_t reference;
    yv::WindowId window;
    std::uint32_t owner;
  };
  struct ContactRequest {
    std::uint32_t peer;
    std::uint32_t category;
    Clock::time_point asked;
  };

  WindowTest m_exists;
  std::deque<yv::WindowId> m_windows;
  std::deque<ItemRequest> m_items;
  std::deque<ContactRequest> m_contacts;
  std::deque<std::uint32_t> m_queries;
  std::deque<std::uint32_t> m_unsent;
};
