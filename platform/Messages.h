/// @brief Notification messages between the model, the peer plug-in and the
/// program's windows, and the registry of the windows that receive them.
///
/// A receiver is a handler bound to a Dispatcher, the thread that runs its
/// handlers (the program's user-interface thread, or a test's own thread).
///
/// Sending rules:
///  - SendMessage is synchronous: from the receiver's own thread it calls the
///    handler directly; from any other thread it blocks until the handler has
///    run on the receiver's thread, and returns its result.
///  - PostMessage queues the message and returns at once.
///  - A null or unknown handle (one never handed out, or a receiver already
///    unregistered) has no effect: SendMessage gives 0, PostMessage false.
///  - HWND_BROADCAST sends to every registered receiver, one after the other.
///
/// Ownership of what the parameters point to:
///  - a text or an item pointer belongs to the sender and is valid only during
///    the call; the receiver copies what it keeps;
///  - WM_YV_ITEMS_PUSHED is the one posted message: its heap record changes
///    hands and the receiver deletes it;
///  - the chat record of WM_YV_CHAT_RECEIVED is made on the heap by the peer
///    plug-in and deleted by the receiving main frame;
///  - the online-user record of WM_YV_ONLINE_USER stays the plug-in's, which
///    deletes it after the send.
/// A record that changes hands does so at the send or the post, whatever its
/// outcome: when the message reaches no receiver (a null or unknown handle, a
/// receiver gone before the message's turn, a queued message dropped by its
/// dispatcher) its parameters go to the unhandled-message handler registered
/// for that number, which frees the record.
/// The model releases the base lock before it sends, so a handler may take it.
#pragma once

#include "platform/Types.h"

#include <functional>

/// Message numbers. The values are part of the contract between the
/// deliverables: keep them, and the gaps between them, as they are.
enum : UINT {
  WM_APP = 0x8000,

  WM_YV_CATEGORIZER_LOG = 0x8001,     ///< wParam std::string* log line
  WM_YV_PUBLIC_CATEGORIES = 0x8015,   ///< wParam public-categories record (kind 51)
  WM_YV_LOG_TEXT = 0x8016,            ///< wParam std::string* console line
  WM_YV_CHAT_RECEIVED = 0x8017,       ///< wParam chat record (kind 62), handed over
  WM_YV_P2P_CONNECTED = 0x8018,       ///< no parameters
  WM_YV_P2P_DISCONNECTED = 0x8019,    ///< no parameters
  WM_YV_ONLINE_USER = 0x801A,         ///< wParam online-user record (kind 63)
  WM_YV_DOCUMENT_INSERTED = 0x801B,   ///< wParam query or 0, lParam document
  WM_YV_ITEMS_PUSHED = 0x801C,        ///< wParam pushed-items record (kind 22), posted, handed over
  /// wParam std::vector<std::string>* participant names, lParam std::vector<std::uint32_t>* their identifiers
  WM_YV_OPEN_CHAT = 0x801D,
  WM_YV_SEND_MAIL = 0x801E,           ///< wParam std::vector<std::string>* e-mail addresses
  WM_YV_QUERY_CREATED = 0x8020,       ///< wParam new query, not yet in the base
  WM_YV_UPDATE_DONE = 0x8021,         ///< no parameters
  WM_YV_SON_ATTACHED = 0x8022,        ///< wParam son, lParam parent
  WM_YV_SON_DETACHED = 0x8023,        ///< wParam son, lParam parent
  WM_YV_BASE_RESET = 0x8024,          ///< no parameters
  WM_YV_QUERY_STOPPED = 0x8025,       ///< wParam query
  WM_YV_QUERY_ALERT = 0x8026,         ///< wParam query, lParam document
  WM_YV_CONTACT_ONLINE = 0x8027,      ///< wParam std::string* peer node name
  WM_YV_CONTACT_OFFLINE = 0x8028,     ///< wParam std::string* peer node name
  WM_YV_CATEGORY_DETAILS = 0x8029,    ///< wParam category-details record (kind 53)
  WM_YV_ITEM_DETAILS = 0x802A,        ///< wParam item-info record (kind 42)
  WM_YV_ITEM_UPDATE_REMOTE = 0x802B,  ///< wParam item to refresh from its owner
  WM_YV_ITEM_ADDED = 0x802C,          ///< wParam item just added
  WM_YV_ITEM_DETAILS_EX = 0x802D,     ///< wParam item-info record (kind 46)
  WM_YV_CATEGORY_UPDATE = 0x802E,     ///< wParam category about to recompute its profile
  WM_YV_REDRAW_ITEM = 0x802F,         ///< wParam item
  WM_YV_PROGRESS_RANGE = 0x8030,      ///< wParam number of steps to come
  WM_YV_PROGRESS_STEP = 0x8031,       ///< no parameters
  WM_YV_WORKSPACE_CREATED = 0x803C,   ///< broadcast, no parameters; every receiver ignores it
  WM_YV_STATUS_TEXT = 0x8064,         ///< wParam std::string* status-bar text
  WM_YV_ITEM_PROGRESS = 0x8065,       ///< no parameters
};

/// Sent by the category chooser's drop-down tree to the chooser's owner
/// window; outside the application range on purpose.
constexpr UINT WM_YV_CATEGORY_CHOSEN = 0xA8;

/// Name of the tray icon's callback message (see RegisterWindowMessage).
constexpr const char* YV_TRAY_ICON_CLICK_MESSAGE = "YV Tray Icon Click";

namespace yv {

/// The thread on which a receiver's handlers run.
class Dispatcher {
 public:
  virtual ~Dispatcher() = default;
  /// True when called on the thread that runs the handlers.
  virtual bool IsDispatchThread() const = 0;
  /// Queues a task to run on that thread. A dispatcher runs each task or
  /// destroys it unrun (shutting down, its context gone): destroying the task
  /// is the drop path, and all a dispatcher has to do for it. It releases a
  /// sender that waits for the task with 0, and hands the parameters of the
  /// message the task carried to the unhandled-message handler.
  virtual void Dispatch(std::function<void()> task) = 0;
  /// True when the receivers of this thread take the model's notices from
  /// other threads through the base's queue (CYVWorkSpace::Notify): the
  /// sender goes on at once and the notice is handled here later, in order.
  /// The program's user-interface thread does; a dispatcher that answers
  /// false gets every notice as a send, waited for.
  virtual bool TakesQueuedNotices() const { return false; }
};

using MessageHandler = std::function<LRESULT(UINT msg, WPARAM wParam, LPARAM lParam)>;

/// Registers a receiver and hands out its window handle (never 0, never
/// reused). The dispatcher must outlive the registration.
WindowId RegisterReceiver(Dispatcher& dispatcher, MessageHandler handler);

/// Forgets a receiver: no handler of it starts afterwards, and a sender still
/// waiting for it gets 0. Call it on the receiver's own thread.
void UnregisterReceiver(WindowId window);

/// True while the handle names a registered receiver.
bool IsReceiver(WindowId window);

LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

/// Sends to every receiver registered at the time of the call.
void BroadcastMessage(UINT msg, WPARAM wParam, LPARAM lParam);

/// Takes the parameters of a message that reached no receiver.
using UnhandledMessageHandler = std::function<void(WPARAM wParam, LPARAM lParam)>;

/// Registers what becomes of a message of that number that reaches no
/// receiver, in place of dropping it: the handler frees the record the
/// message hands over. It runs once per such message, on the thread that
/// found no receiver (the sender's, the dispatcher's, or the one that
/// destroyed a dropped task), so it must be safe on any thread and do no more
/// than free. An empty handler removes it. Messages sent to HWND_BROADCAST
/// never reach it.
void SetUnhandledMessageHandler(UINT msg, UnhandledMessageHandler handler);

/// True while the calling thread runs a handler for a message that another
/// thread sent or posted (a worker's notice), false for a send of its own.
bool IsDeliveredFromAnotherThread();

/// True when a notice for the window from the calling thread is to be
/// queued rather than sent: the window is a receiver whose dispatcher takes
/// queued notices, and the caller is not on that dispatcher's thread.
bool QueuesNoticesFor(HWND window);

/// Queues a task to the thread of the window's receiver; false when the
/// handle names no receiver. The task may be destroyed unrun.
bool RunOnWindowThread(HWND window, std::function<void()> task);

/// While one lives, the calling thread counts as running handlers for
/// messages of another thread (IsDeliveredFromAnotherThread): a queue of
/// notices delivers its notices inside one.
class CDeliveredScope {
 public:
  CDeliveredScope();
  ~CDeliveredScope();
  CDeliveredScope(const CDeliveredScope&) = delete;
  CDeliveredScope& operator=(const CDeliveredScope&) = delete;
};

/// While one lives on a thread, what that thread sends is kept, in order,
/// and sent when it goes (the last one, when they nest): a worker that files
/// a document under a lock of its own sends the document's notices once it
/// has let the lock go, so that no window's handler runs while it is held.
/// The texts of the text messages (a console, status or log line, a peer's
/// node name) are copied; every other pointer sent meanwhile must stay valid
/// until the hold goes (items pinned). The results of the kept sends are 0.
class CHeldSends {
 public:
  CHeldSends();
  ~CHeldSends();
  CHeldSends(const CHeldSends&) = delete;
  CHeldSends& operator=(const CHeldSends&) = delete;
};

/// The number of a message known by its name: the same name always gives the
/// same number (0xC000 to 0xFFFF) within the process; an empty name gives 0.
UINT RegisterWindowMessage(const char* name);

}  // namespace yv
