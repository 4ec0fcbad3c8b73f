/// @brief CYVWorkSpace: the base, the container of every item of one
/// knowledge base, its vocabulary and its lock.
#pragma once

#include "core/CYVTrie.h"
#include "platform/Types.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CYVItem;
class CYVDocument;
class CYVCenterOfInterest;
class CYVQuery;
class CYVContact;
class CYVProfile;
class CYVItemIndex;
class CYVNoticeQueue;
class CYVTextWriter;
class CYVXmlElement;

/// The base. The program, the acquisition workers and the peer plug-in all
/// work on the one base of the program and read several of these members
/// directly, so the member list is part of the contract between them.
///
/// Locking: the base lock (Lock/Unlock, re-entrant) guards the arrays, the
/// list of deleted items and the son and parent lists of every item. The
/// order is base, item, profile, vocabulary: nothing takes the base lock
/// while it holds an item lock. The base lock is released before any
/// notification is sent, since the receiving handlers take it; the one
/// exception is the load progress that InitData sends to the load window
/// during a load, on the loading thread.
///
/// Lifetime of items: the base owns an item from AddItem on, and the items
/// marked deleted. It destroys an item only once nothing of the base refers
/// to it any more (its sons and parents are detached, the selection and the
/// best categories that named it go back to the root, the scores against it
/// are dropped), and never while a pin (CItemPin) holds it.
///
/// Work in flight: every worker thread that uses the base holds a
/// CWorkerToken for as long as it runs. A base is not emptied or replaced
/// while one runs: the destructor asks them to stop and waits for them.
class CYVWorkSpace {
 public:
  /// Counts one worker thread of a base for its lifetime. The starter of a
  /// worker makes the token before it starts the thread and moves it into
  /// the thread, which lets it go as its very last act: so the count never
  /// reads 0 while a worker is on its way.
  class CWorkerToken {
   public:
    explicit CWorkerToken(CYVWorkSpace* base);
    ~CWorkerToken();
    CWorkerToken(CWorkerToken&& other) noexcept;
    CWorkerToken& operator=(CWorkerToken&&) = delete;
    CWorkerToken(const CWorkerToken&) = delete;
    CWorkerToken& operator=(const CWorkerToken&) = delete;

   private:
    CYVWorkSpace* m_pBase;
  };

  /// Keeps an item from being destroyed for its lifetime: an item marked
  /// deleted while pinned stays whole (in the arrays, in the tree) until
  /// the last pin goes, which then runs a profile pass to purge it. A batch
  /// pins its query and its category (and a document it is filing); like
  /// the token, the starter pins them before the thread starts and moves
  /// the pins in. An item found under the base lock (FindCIBest) is pinned
  /// before that lock is released. A pin is let go without holding the base
  /// lock or an item lock (the purge it may run sends notifications). A
  /// null item or base pins nothing.
  class CItemPin {
   public:
    CItemPin(CYVWorkSpace* base, CYVItem* item);
    ~CItemPin();
    CItemPin(CItemPin&& other) noexcept;
    CItemPin& operator=(CItemPin&&) = delete;
    CItemPin(const CItemPin&) = delete;
    CItemPin& operator=(const CItemPin&) = delete;

   private:
    CYVWorkSpace* m_pBase;
    CYVItem* m_pItem;
  };

  /// Marks the calling thread as the one that loads a base, for the
  /// lifetime of the scope: only there does InitData report its progress
  /// to the load window. Scopes nest (the loader opens one, the reader it
  /// calls another): each gives back the mark it found.
  class CLoadScope {
   public:
    explicit CLoadScope(CYVWorkSpace& base);
    ~CLoadScope();
    CLoadScope(const CLoadScope&) = delete;
    CLoadScope& operator=(const CLoadScope&) = delete;

   private:
    CYVWorkSpace& m_base;
    std::thread::id m_previous;
  };

  /// An empty base; broadcasts WM_YV_WORKSPACE_CREATED to the program's receivers.
  CYVWorkSpace();
  /// True while a base file is being read into this base (inside a
  /// CLoadScope, on whichever thread).
  bool IsLoading() const { return m_loadThread.load() != std::thread::id{}; }
  /// Detaches the windows (nothing is sent any more), stops and waits for
  /// the workers, then empties the base (Clean).
  ~CYVWorkSpace();
  CYVWorkSpace(const CYVWorkSpace&) = delete;
  CYVWorkSpace& operator=(const CYVWorkSpace&) = delete;

  // Items ----------------------------------------------------------------------

  /// Takes ownership of the item: an identifier when it has none (0), the
  /// arrays, its scores against the categories, then WM_YV_ITEM_ADDED.
  /// Always null. An item that is already in the base is left as it is.
  CYVCenterOfInterest* AddItem(CYVItem* item);
  /// Marks the item (with bRecursive, everything below it too) deleted; the
  /// root is never marked. The items are destroyed by the next profile pass.
  void DeleteItem(CYVItem* item, int bRecursive);
  /// Removes the item from the arrays and detaches it from its parents
  /// (WM_YV_SON_DETACHED for each), after its marked sons; destroys it when
  /// it is marked deleted. A pinned item is left alone.
  void CleanThisDeletedItems(CYVItem* item, bool bUpdateProfiles);
  /// Empties the base: destroys every item (those marked deleted too) and
  /// the vocabulary; no root, no selection, identifiers from 0 again. The
  /// program's views must hold no item of the base when it is called.
  void Clean();
  /// A new category or query of this base, not added, the base's modified
  /// flag left alone. NewQuery first sends WM_YV_QUERY_CREATED so that the
  /// search plug-ins fill its slots.
  CYVCenterOfInterest* NewCategory();
  CYVQuery* NewQuery();

  /// The identifier helper: the next identifier handed out becomes greater
  /// than ident (saturating at the largest identifier); a negative ident is
  /// ignored. AddItem, the base file readers and the categoriser call it for
  /// every identifier they meet.
  void RaiseNextIdentAbove(std::int32_t ident);
  /// Tells the lookups that the item's identifier, address (a document) or
  /// user or category identifier (a contact) changed while it is in the
  /// base. CYVDocument::SetURL calls it; whoever writes these members
  /// directly calls it after.
  void ReindexItem(CYVItem* item);

  // Profiles and scores -------------------------------------------------------------

  /// Purges the items marked deleted, recomputes the profiles marked dirty
  /// and rescores the base, then sends WM_YV_UPDATE_DONE. One pass at a
  /// time: a call while one runs returns at once.
  void UpdateItemProfiles();
  /// The same operation.
  void UpdateCIProfile();
  /// Recomputes the profile of the item (unless a document or a contact)
  /// and of every ancestor.
  void UpdateCIProfileToTop(CYVItem* item);
  /// Scores every document and contact against the categories and keeps the maxima.
  void InitData();
  /// The same on that many threads (0: ScoringThreads, or one for a small
  /// base); the scores do not depend on it.
  void InitData(unsigned threads);
  /// The threads InitData shares a large base among: one per processor.
  static unsigned ScoringThreads();
  /// Below this many (item, category) pairs InitData scores on its own thread.
  static constexpr std::size_t kScoresPerThread = 200000;
  /// The best category for the item's profile, also stored in the item; null for none.
  CYVCenterOfInterest* FindCIBest(CYVItem* item);
  /// The best category (or query) for the profile: the root unless another
  /// scores strictly higher; categories before queries. Null without a root.
  CYVCenterOfInterest* FindCIBest(CYVProfile* profile);
  /// FindCIBest for every document.
  void ReinitBestCI();
  /// Turns a word list received from a peer into a profile of this base:
  /// each word cut to m_nWordLength, through the vocabulary's refusing form,
  /// with its weight (the shorter list decides how many), unless the profile
  /// holds it already. The profile is emptied first.
  void ProjectProfile(const std::vector<std::string>& words, const std::vector<float>& weights,
                      CYVProfile& profile);
  /// Clears every selection mark, then marks the documents (by content) and
  /// the contacts below the item that match the keywords.
  void FilterDocuments(CYVItem* item, const std::string& keywords);
  /// Whether the item is a document that passes the query's filters (any
  /// document when query is not a query).
  bool IsValidDocument(CYVItem* query, CYVItem* item);

  // Lookups (the first match in array order; null for none) ---------------------

  /// 0 gives the root.
  CYVItem* FindItemByIdent(int ident);
  CYVItem* FindItemofID(std::uint32_t originUid, std::uint32_t originId);
  /// The document with exactly that address, else, for a web address with
  /// a "#fragment", the one with the address without it; null for an empty one.
  CYVDocument* DocumentIsKnown(const std::string& url);
  CYVCenterOfInterest* CategoryIsKnown(const std::string& path);
  CYVContact* FindContactOfUID(std::uint32_t uid);
  CYVContact* FindContactOfUIDandCIID(std::uint32_t uid, std::uint32_t ciid);
  /// Sets the online flag of every contact of that user; the last of them.
  CYVContact* ContactWithIDOnline(int uid, bool bOnline);
  /// Whether the pointer is an item of the base.
  bool IsKnownItem(CYVItem* item);


  /// Recomputes from scratch, for every item of the base and every item
  /// below one, the number of documents below it counted once per path (see
  /// CYVItem::m_nDocumentPaths). SonAttach and SonDetach keep these numbers
  /// in step; whoever links or unlinks items without them (a loader building
  /// the lists directly) calls this once it is done.
  void RecountDocumentPaths();

  // The base file -----------------------------------------------------------------------
  //
  // A base lives in one file: XML in ISO 8859-1 with CR LF line ends,
  // compressed as a gzip stream (a plain XML file is read as well). ".yvs"
  // is a base, ".yvb" its backup (the file as it was loaded, copied by the
  // first save after the load) and ".yvr" a reader export (no queries, no
  // contacts). Neither Save nor Load throws.

  /// Writes the base (with bReaderExport, the reader export) to path: 1
  /// when written, 0 when not, the file at path then left as it was. The
  /// file is replaced whole, never written in place. A save clears
  /// m_bModified, a failed one sets it again; a reader export leaves it and
  /// the backup alone. With m_bBackup set, the file at path is first copied
  /// to its backup, the name with the file name's ".yvs" made ".yvb" (no
  /// backup for another name), and m_bBackup is cleared; when that copy
  /// cannot be made, nothing is saved (0, the user told) and m_bBackup stays.
  /// textTaken, when given, is called once the text has been taken from the
  /// items (the base lock let go, the modified flag cleared): what remains
  /// is the compression and the disk, which need nothing of the base.
  int Save(const std::string& path, bool bReaderExport, const std::function<void()>& textTaken = {});
  /// Save (path, true); true when the file was written.
  bool ExportReader(const std::string& path);
  /// The XML text of the base (the reader export without its queries and
  /// contacts), under the base lock.
  void SaveXML(CYVTextWriter& file, bool bReaderExport);
  void SaveRootWords(CYVTextWriter& file);
  void SaveDocuments(CYVTextWriter& file);
  void SaveCategories(CYVTextWriter& file);
  void SaveQueries(CYVTextWriter& file);
  void SaveContacts(CYVTextWriter& file);

  /// Replaces the base by the one in the file at path, read into memory
  /// (the file is never changed): 1 for an XML base, the legacy reader's
  /// result for a legacy one, -1 when nothing could be read, the base then
  /// being a new empty one whose root is "Nouvelle base de connaissance".
  /// A file that has a base's name but that neither reader takes is a
  /// damaged base: the user is told and its backup is read in its place
  /// (never the file itself again); after that, or after the empty base,
  /// the next save leaves the backup as it is. The base counts as not
  /// modified afterwards. While a worker of the base runs, the load is
  /// refused, the user told, and the result is 0 with the base unchanged.
  ///
  /// The file is read into a base of its own, whose window passes on only
  /// the new queries and the status texts, and its contents are swapped in
  /// once read; then WM_YV_BASE_RESET tells the window to build its views
  /// again. So a base that has a root (one the program shows) is never left
  /// with nothing: when something is at path but neither the file nor its
  /// backup can be read, the user is told and the result is 0 with the base
  /// unchanged. A missing or empty file still gives the new empty base.
  int Load(const std::string& path);
  /// The last Load found something at its path that neither it nor the
  /// backup could read: the new empty base comes from no file, and the file
  /// (which may be no base at all) is not the one to save it to.
  bool LoadFailed() const { return m_bLoadFailed; }
  /// The XML reader on the file at path (decompressed when it is a gzip
  /// stream): 1 when read, -1 when the file is not an XML base (no base
  /// name, no XML). A damaged base (no category, a vocabulary it cannot
  /// take) raises CYVFileError, as a failed allocation raises its error.
  int LoadWorkSpaceXML(const std::string& path);
  /// The same on the file's text, already decompressed; path only gives
  /// the name. The text is parsed in place and emptied once its sections
  /// are read; a text that is not XML is left as it was.
  int LoadWorkSpaceXML(const std::string& path, std::string& text);
  /// The legacy binary reader on the file's bytes (decompressed when they
  /// came compressed); path gives the name: -1 when the name is refused, 0
  /// when the bytes are not a legacy base, else its version. A damaged
  /// legacy base raises CYVFileError.
  int LoadWorkSpace(const std::string& path, std::string_view bytes);
  /// The section readers of the XML reader.
  void LoadRootWordsXML(const CYVXmlElement& element);
  void LoadDocumentsXML(const CYVXmlElement& element);
  void LoadCategoriesXML(const CYVXmlElement& element);
  void LoadQueriesXML(const CYVXmlElement& element);
  void LoadContactsXML(const CYVXmlElement& element);

  /// Most identifier slots a vocabulary may ask for: many times the words
  /// of any base, and a damaged "size" cannot make the reader allocate more.
  static constexpr std::int32_t kMaxIndexSlots = 16777216;

  // Work in flight --------------------------------------------------------------------

  /// The worker threads of this base that hold a token. A base is loaded
  /// only while this is 0.
  int RunningWorkers();
  /// True while StopWorkers waits: a worker tests it before each piece of
  /// work (each document of a batch) and ends when it is set.
  bool WorkersStopRequested() const { return m_nStopRequests.load() > 0; }
  /// Asks the workers to stop and waits until none runs. Never call it on a
  /// worker, nor on a thread whose messages a worker may be waiting for.
  void StopWorkers();

  // Notices --------------------------------------------------------------------------

  /// A notice of the base, its items or its workers to the main window
  /// (m_hWnd): sent, or, from a thread other than the window's when the
  /// window takes queued notices, queued in order without waiting (see
  /// CYVNoticeQueue), its items pinned and keep held until it is handled.
  /// Every road that tells the main window what changed goes through it.
  LRESULT Notify(UINT msg, WPARAM wParam, LPARAM lParam, std::shared_ptr<void> keep = {});
  /// Hands the window every queued notice now; on the window's thread.
  void DeliverNotices();
  /// True while a queued notice waits for the window.
  bool NoticesWaiting() const;

  void Lock() { m_hMutex.lock(); }
  void Unlock() { m_hMutex.unlock(); }

  /// Held by an acquisition worker from its last known-address test of a
  /// document to the end of its filing, so that two batches given one
  /// address never both file it. Taken only by the workers, with no other
  /// lock held, and never by a user-interface handler. The notifications of
  /// the filing are kept while it is held and sent once it is let go.
  std::mutex& FilingMutex() { return m_filingMutex; }

  // The first data members of the base, in this order: the peer network's
  // statistics, zeroed by the program and written by the peer plug-in's
  // central-server client on its own thread while the program reads them.
  /// Documents indexed on the whole network.
  std::atomic<std::int32_t> m_nStatDocuments{0};
  /// Users on line.
  std::atomic<std::int32_t> m_nStatOnline{0};
  /// Registered users.
  std::atomic<std::int32_t> m_nStatUsers{0};

  // Peer query settings, written by the program and read by the peer plug-in.
  std::int32_t m_nEnergyQry = 0;
  std::int32_t m_nNbCtcByQry = 0;
  std::int32_t m_nPertinenceQry = 0;
  /// Length to which words received from peers are cut.
  std::int32_t m_nWordLength = 15;
  /// Identifier of the next item added without one.
  std::int32_t m_nNextIdent = 0;
  /// Largest sum of squared category scores of a document, of a contact.
  std::int32_t m_nMaxDocScore = 0;
  std::int32_t m_nMaxContactScore = 0;
  /// Installation folder, and folder of the stored web pages.
  std::string m_strInstallPath;
  std::string m_strPagesPath;
  /// The vocabulary.
  CYVTrie m_trie;
  /// The items of each type, in order of addition; the root is the first category.
  std::vector<CYVDocument*> m_arDocuments;
  std::vector<CYVCenterOfInterest*> m_arCategories;
  std::vector<CYVQuery*> m_arQueries;
  std::vector<CYVContact*> m_arContacts;
  /// Every item of the base, in order of addition.
  std::vector<CYVItem*> m_arItems;
  CYVCenterOfInterest* m_pRoot = nullptr;
  /// The item selected in the views.
  CYVItem* m_pSelected = nullptr;
  /// On line on the peer network; written only by the peer plug-in (on its
  /// own threads) while the program reads it.
  std::atomic<bool> m_bOnline{false};
  /// Changed since it was loaded or saved.
  bool m_bModified = false;
  /// Acquisition also files documents under their best category.
  bool m_bAutoInsert = false;
  /// The item lists sort themselves by similarity.
  bool m_bFillLists = true;
  /// A profile pass is running; tested and set in one step.
  std::atomic<bool> m_bProfilesBusy{false};
  /// Copy the base file to its backup at the next save.
  bool m_bBackup = true;
  /// See LoadFailed.
  bool m_bLoadFailed = false;
  /// The main window, which receives the notifications; 0 until the program
  /// sets it. Read by workers while the program may clear it.
  std::atomic<HWND> m_hWnd{0};
  /// The window that shows load progress; 0 outside a load.
  std::atomic<HWND> m_hWndLoad{0};
  /// The base lock.
  std::recursive_mutex m_hMutex;
  /// Items marked for deletion and not yet removed, each once; changed only by the base.
  std::vector<CYVItem*> m_lstDeleted;

 private:
  /// A SON_DETACHED to send once the base lock is released.
  struct CDetachNotice {
    CYVItem* son;
    CYVItem* parent;
  };
  /// What a purge leaves to do outside the lock: the notices, then the destruction.
  struct CPurge {
    std::vector<CDetachNotice> notices;
    std::vector<CYVItem*> doomed;
  };

  bool IsMarked(const CYVItem* item) const { return m_setDeleted.count(item) != 0; }
  bool IsPinned(const CYVItem* item) const { return m_pins.count(item) != 0; }
  /// Unmarks the item, keeping the list and its mirror in step.
  void Unmark(CYVItem* item);
  /// CleanThisDeletedItems' work under the base lock.
  void CleanLocked(CYVItem* item, bool bUpdateProfiles, CPurge& purge);
  /// Removes every pointer of the base to an item about to be destroyed.
  void ForgetLocked(CYVItem* item, CPurge& purge);
  /// Sends the notices, then destroys the items.
  void Finish(CPurge& purge);
  /// Cleans the first marked, unpinned item of the array; false when there is none.
  template <class T>
  bool PurgeFirstMarked(std::vector<T*>& array);
  /// Step of the pass over the categories or the queries: false when it
  /// cleaned one, and the pass must start again.
  bool RecomputeProfiles(bool bQueries);
  /// Destroys the marked items that never were in the arrays.
  void PurgeMarkedOutsideArrays();
  void Pin(CYVItem* item);
  void Unpin(CYVItem* item);
  bool IsLoadingThread() const;

  /// The XML reader, then the legacy reader, on the file at path; damaged
  /// is set when the file has a base's name and is there but neither takes
  /// it, or one raises an error; found when the file holds something to read.
  int ReadBase(const std::string& path, bool& damaged, bool& found);
  /// The base a load reads its file into: no WM_YV_WORKSPACE_CREATED, it
  /// is no base of the program's until TakeOver.
  struct CForReading {};
  explicit CYVWorkSpace(CForReading);
  /// Empties the base and gives it its one root category.
  void NewEmptyBase();
  /// Empties the base, then takes the contents of the base read (its items,
  /// now this base's, its vocabulary, its lookups and counters); the base
  /// read is left empty. The settings of this base stay as they were.
  void TakeOver(CYVWorkSpace& read);
  /// One item read from the file into its typed array and m_arItems.
  template <class T>
  void AppendLoaded(std::vector<T*>& array, T* item);
  /// A section of items of one kind: its count, then each element so named.
  template <class T, class Make>
  void LoadSectionXML(const CYVXmlElement& element, const char* countName, const char* itemName,
                      std::vector<T*>& array, Make make);
  /// Load progress, to the load window when there is one.
  void LoadLog(const char* text);
  void LoadProgressRange(std::int64_t steps);
  void LoadProgressStep();

  std::unique_ptr<CYVItemIndex> m_pIndex;
  /// The notices on their way to the window.
  std::shared_ptr<CYVNoticeQueue> m_pNotices;
  /// m_lstDeleted as a set.
  std::unordered_set<const CYVItem*> m_setDeleted;
  /// Pin counts.
  std::unordered_map<const CYVItem*, int> m_pins;
  /// Worker tokens.
  std::mutex m_workersMutex;
  std::condition_variable m_workersDone;
  int m_nWorkers = 0;
  std::atomic<int> m_nStopRequests{0};
  /// The thread inside a CLoadScope; none outside a load.
  std::atomic<std::thread::id> m_loadThread{};
  std::mutex m_filingMutex;
};
