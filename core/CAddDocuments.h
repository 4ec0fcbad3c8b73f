/// @brief CAddDocuments: the entry points that start the acquisition
/// workers, and the count of running batches without a query.
#pragma once

#include "platform/Types.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CHttpQuery;
class CYVDocument;
class CYVItem;
class CYVQuery;
class CYVWorkSpace;

/// New-documents batches without a query that are running, in the whole
/// process. The last one to end runs the profile pass.
extern std::atomic<std::int32_t> g_nPendingBatches;

/// A class without state that groups the static entry points of the
/// acquisition workers. Each hands its batch to the acquisition threads
/// (below normal priority, at most MaxWorkerThreads at once, the batches
/// taken in the order they were started) and returns true at once; the
/// worker reports only through notifications sent to the base's main window.
///
/// A worker holds a worker token of its base for its whole life and pins
/// the query, the category and the items it works on, so that the base is
/// neither emptied nor rid of them while it runs. It tests the base's stop
/// request before each document.
///
/// Every batch for a query, however it ends (its last document, the stop
/// rule, the user's stop, an error, a result page read while the query was
/// being stopped), counts itself out of the query's m_nPending, and the last
/// one stops the query.
class CAddDocuments {
 public:
  CAddDocuments() = default;
  CAddDocuments(const CAddDocuments&) = default;
  CAddDocuments& operator=(const CAddDocuments&) = default;
  virtual ~CAddDocuments() = default;

  /// The batches run on at most this many threads at once (the number of
  /// cores, at least 2); the others wait their turn in the order they were
  /// started.
  static int MaxWorkerThreads();
  /// The acquisition threads alive now.
  static int WorkerThreads();

  /// Acquires a batch of new documents, each with its address set: the
  /// pointers are copied from the caller's list, whose object stays the
  /// caller's; the documents pass to the worker, which files them in the
  /// base or frees them, so the caller must not use them afterwards. origin
  /// becomes each document's origin; category (may be null) receives them;
  /// a query's batch must have been counted in its m_nPending by the caller.
  static bool GoAddDocuments(std::vector<CYVDocument*>* documents, const std::string& origin, CYVWorkSpace* base,
                             CYVItem* category, CYVQuery* query);
  /// Refreshes items of the base (their virtual Update), counting itself in
  /// and out of the query when one is given. The pointers are copied; the
  /// items stay the base's. window (may be 0) is repainted after each item.
  /// A document whose page is refused as not text is left as it was, and
  /// the console says so; with bImported (items that entered the base just
  /// now, unread) it leaves the base again, as a new document would never
  /// have entered it.
  static bool GoUpdate(std::vector<CYVItem*>* items, CYVWorkSpace* base, CYVItem* category, CYVQuery* query,
                       bool bIgnored, HWND window, bool bRemote, bool bImported = false);
  /// Reads a result page (a GET of url whose links containing one of the
  /// rejected words are dropped), then acquires the documents it links to
  /// for the query, filed under the query. The caller counts the batch in
  /// the query's m_nPending.
  static bool GoGetContent(const std::string& url, CYVQuery* query, const std::vector<std::string>* rejectedWords,
                           const std::string& name);
  /// The same for a request of the caller's, copied whole.
  static bool GoGetContent(const CHttpQuery& request, CYVQuery* query, const std::string& name);
  /// Makes one document under the query for each check-box row of the page.
  /// Changes no counter of the query and does not stop it.
  static bool GoGetDialog(const std::string& url, CYVQuery* query, const std::string& name);

  /// Reads the document again from its address and rebuilds its profile,
  /// its best category and its scores, on the calling thread. The name,
  /// title and comment stay. False when its page could not be read (the
  /// document is then unchanged): notText, when given, receives why its
  /// content is not text (the answer's content type, or that its bytes are
  /// binary), or "" when it was not found. Any other error ends it, silently.
  static bool RefreshDocument(CYVDocument* document, std::string* notText = nullptr);
};
