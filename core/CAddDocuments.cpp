/// @brief CAddDocuments: the acquisition workers (new documents, refresh,
/// result pages, check-box pages), the refresh of one document and the
/// reachability test of its address.
#include "core/CAddDocuments.h"

#include "core/CHttpQuery.h"
#include "core/CHttpTransport.h"
#include "core/CXmlNotify_DLG.h"
#include "core/CXmlNotify_HTML.h"
#include "core/CXmlNotify_RES.h"
#include "core/CXmlNotify_TXT.h"
#include "core/CXmlReader.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVNoticeQueue.h"
#include "core/CYVQuery.h"
#include "core/CYVWorkSpace.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "platform/UiHooks.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

std::atomic<std::int32_t> g_nPendingBatches{0};

namespace {

using Pin = CYVWorkSpace::CItemPin;
using Token = CYVWorkSpace::CWorkerToken;

// How much nicer than its starter a worker runs: below normal, so that the
// user interface stays responsive.
constexpr int kBelowNormal = 5;

// The query's counters and status are plain members that the program and
// the peer plug-in read and write too; the workers change them atomically,
// since several batches of one query run at once.
std::int32_t Read(std::int32_t& value) {
  return std::atomic_ref<std::int32_t>(value).load();
}

std::int32_t Add(std::int32_t& value, std::int32_t n) {
  return std::atomic_ref<std::int32_t>(value).fetch_add(n) + n;
}

// A count that went below 0 (the program empties a query's count when the
// user stops it, and its batches still count themselves out) comes back to
// 0, unless another batch has counted itself in meanwhile.
template <class Counter>
void ResetIfNegative(Counter counter, std::int32_t seen) {
  while (seen < 0 && !counter.compare_exchange_weak(seen, 0)) {
  }
}

LRESULT Send(CYVWorkSpace* base, UINT msg, WPARAM wParam, LPARAM lParam) {
  return base != nullptr ? base->Notify(msg, wParam, lParam) : 0;
}

void Log(CYVWorkSpace* base, std::string line) {
  Send(base, WM_YV_LOG_TEXT, reinterpret_cast<WPARAM>(&line), 0);
}

void LowerThreadPriority() {
  // Best effort: a thread that cannot be made nicer runs at normal priority.
  pid_t self = gettid();
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(self));
  if (errno != 0) return;
  setpriority(PRIO_PROCESS, static_cast<id_t>(self), std::min(nice + kBelowNormal, 19));
}

// The acquisition's threads: at most MaxWorkerThreads at once, each taking
// the batches in the order they were started; a thread ends when none is
// left. A thread per batch made a burst of pages handed over one by one
// start thousands of threads, each with its stack.
class CWorkerQueue {
 public:
  static CWorkerQueue& Instance() {
    static auto* queue = new CWorkerQueue;  // never destroyed: its threads may run at exit
    return *queue;
  }

  // False when no thread runs and none could be started: the job was not
  // kept.
  bool Push(std::function<void()> job) {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
    if (m_nThreads >= CAddDocuments::MaxWorkerThreads()) return true;
    try {
      std::thread([this] { Serve(); }).detach();
      ++m_nThreads;
    } catch (const std::system_error&) {
      if (m_nThreads > 0) return true;  // a running thread takes it
      m_jobs.pop_back();
      return false;
    }
    return true;
  }

  int Threads() {
    std::lock_guard lock(m_mutex);
    return m_nThreads;
  }

 private:
  void Serve() {
    LowerThreadPriority();
    std::unique_lock lock(m_mutex);
    while (!m_jobs.empty()) {
      std::function<void()> job = std::move(m_jobs.front());
      m_jobs.pop_front();
      lock.unlock();
      job();
      job = nullptr;  // what it holds goes before the next one starts
      lock.lock();
    }
    --m_nThreads;
  }

  std::mutex m_mutex;
  std::deque<std::function<void()>> m_jobs;
  int m_nThreads = 0;
};

// Runs proc (block) on an acquisition thread. When no thread can be
// started, abandon (block) drops the work, and proc runs on the calling
// thread to end the batch as every batch ends.
template <class Block>
void StartWorker(std::unique_ptr<Block> block, void (*proc)(std::unique_ptr<Block>), void (*abandon)(Block&)) {
  // Shared: a job is copied into the queue, and one that never runs (no
  // thread could start) hands the block back here.
  auto shared = std::make_shared<std::unique_ptr<Block>>(std::move(block));
  if (CWorkerQueue::Instance().Push([shared, proc] { proc(std::move(*shared)); })) return;
  abandon(**shared);
  proc(std::move(*shared));
}

// Document kinds from addresses ------------------------------------------------

bool EndsWith(const std::string& lower, const char* ending) {
  std::size_t n = std::char_traits<char>::length(ending);
  return lower.size() >= n && lower.compare(lower.size() - n, n, ending) == 0;
}

// The kind of a document told by its address's last four characters, or
// YVDOC_OTHER when they tell none of the converted or plain-text kinds.
std::int32_t ConvertedKindOf(const std::string& lower) {
  if (EndsWith(lower, ".pdf") || EndsWith(lower, ".out")) return YVDOC_PDF;
  if (EndsWith(lower, ".doc") || EndsWith(lower, ".rtf")) return YVDOC_WORD;
  if (EndsWith(lower, ".txt")) return YVDOC_TEXT;
  return YVDOC_OTHER;
}

bool HasHtmlEnding(const std::string& lower) {
  for (const char* ending : {".htm", "html", ".xml", ".php", ".asp", ".jsp"})
    if (EndsWith(lower, ending)) return true;
  return false;
}

// The kind a new document gets from its address: a converted or plain-text
// kind, otherwise a web page.
std::int32_t NewDocumentKind(const std::string& address) {
  std::int32_t kind = ConvertedKindOf(yv::ToLower(address));
  return kind != YVDOC_OTHER ? kind : YVDOC_HTML;
}

// The kind a refreshed document gets: as for a new one, except that an
// address whose ending tells nothing keeps the document's kind. byText: the
// address told a converted or plain-text kind, which the text subscriber reads.
std::int32_t RefreshedKind(const std::string& address, std::int32_t current, bool& byText) {
  std::string lower = yv::ToLower(address);
  std::int32_t kind = ConvertedKindOf(lower);
  byText = kind != YVDOC_OTHER;
  if (byText) return kind;
  bool folder = !lower.empty() && (lower.back() == '/' || lower.back() == '\\');
  bool noPath = lower.find('/') == std::string::npos && lower.find('\\') == std::string::npos;
  if (folder || noPath || HasHtmlEnding(lower)) return YVDOC_HTML;
  return current;
}

bool ReadAsText(std::int32_t kind) {
  return kind == YVDOC_PDF || kind == YVDOC_WORD || kind == YVDOC_TEXT;
}

// The name a document gets from its address before its title or keywords
// replace it: a local file's name, or the whole web address (the part after
// a last backslash when it holds one).
std::string NameFromAddress(const std::string& address) {
  if (CHttpQuery::IsLocalAddress(address)) return address.substr(address.rfind('/') + 1);
  std::size_t backslash = address.rfind('\\');
  return backslash == std::string::npos ? address : address.substr(backslash + 1);
}

}  // namespace

// The parameter blocks: each is made by its starter, which counts the
// worker in (token) and pins what it names before the thread starts, and
// owned by the worker, which lets all of it go when it ends. The token is
// the first member, so that it goes last.

struct _tagADDDOCPARAMS {
  std::optional<Token> token;
  std::optional<Pin> queryPin;
  std::optional<Pin> categoryPin;
  /// The documents not yet taken; a taken one is set to null.
  std::vector<CYVDocument*> documents;
  std::string origin;
  std::string installPath;
  std::string pagesPath;
  CYVWorkSpace* base = nullptr;
  CYVItem* category = nullptr;
  CYVQuery* query = nullptr;

  _tagADDDOCPARAMS() = default;
  _tagADDDOCPARAMS(const _tagADDDOCPARAMS&) = delete;
  _tagADDDOCPARAMS& operator=(const _tagADDDOCPARAMS&) = delete;
  ~_tagADDDOCPARAMS() { FreeDocuments(); }
  void FreeDocuments() {
    for (CYVDocument*& document : documents) {
      delete document;
      document = nullptr;
    }
  }
};

struct _tagUPDATEPARAMS {
  std::optional<Token> token;
  std::optional<Pin> queryPin;
  std::optional<Pin> categoryPin;
  std::vector<Pin> itemPins;
  std::vector<CYVItem*> items;
  CYVItem* category = nullptr;
  CYVQuery* query = nullptr;
  CYVWorkSpace* base = nullptr;
  HWND window = 0;
  bool bRemote = false;
  bool bImported = false;
};

struct _tagGETCONTENTPARAMS {
  explicit _tagGETCONTENTPARAMS(const CHttpQuery& r) : request(r) {}
  std::optional<Token> token;
  std::optional<Pin> queryPin;
  CHttpQuery request;
  std::string name;
  std::string installPath;
  std::string pagesPath;
  CYVQuery* query = nullptr;
  /// No thread could be started: the job only ends its batch.
  bool bAbandoned = false;
};

namespace {

// Batch ends ------------------------------------------------------------------------

// Marks the query stopped; true for the one caller that did it. Two last
// batches can meet here (the program empties the count when the user stops
// a query, so each of them then finds no batch left): only one of them
// stops it, and the query is stopped, notified and recomputed once.
bool ClaimStop(CYVQuery* query) {
  std::atomic_ref<std::int32_t> status(query->m_nStatus);
  std::int32_t seen = status.load();
  while (seen != YVQUERY_STOPPED)
    if (status.compare_exchange_weak(seen, YVQUERY_STOPPED)) return true;
  return false;
}

// A query's batch counts itself out; the last one stops the query unless it
// is stopped already.
void EndQueryBatch(CYVWorkSpace* base, CYVQuery* query) {
  std::int32_t left = Add(query->m_nPending, -1);
  ResetIfNegative(std::atomic_ref<std::int32_t>(query->m_nPending), left);
  if (left > 0 || !ClaimStop(query)) return;
  query->Stop();
  Send(base, WM_YV_UPDATE_DONE, 0, 0);
}

// A batch without a query counts itself out; the last one in the process
// recomputes the profiles.
void EndFreeBatch(CYVWorkSpace* base) {
  std::int32_t left = g_nPendingBatches.fetch_sub(1) - 1;
  if (left > 0) return;
  ResetIfNegative<std::atomic<std::int32_t>&>(g_nPendingBatches, left);
  base->UpdateItemProfiles();
  Send(base, WM_YV_UPDATE_DONE, 0, 0);
}

// New documents -------------------------------------------------------------------

std::unique_ptr<CXmlNotify> SubscriberFor(std::int32_t kind) {
  if (ReadAsText(kind)) return std::make_unique<CXmlNotify_TXT>();
  return std::make_unique<CXmlNotify_HTML>();
}

// Loads, profiles, tests and files one document of the batch, or frees it.
void AcquireDocument(_tagADDDOCPARAMS& p, std::unique_ptr<CYVDocument> document) {
  CYVWorkSpace* base = p.base;
  CYVQuery* query = p.query;

  std::string address = document->m_strURL;
  if (!address.empty() && (address.back() == '/' || address.back() == '\\')) address.pop_back();
  if (query != nullptr) Add(query->m_nDocsRead, 1);

  if (base->DocumentIsKnown(address) != nullptr) {
    Log(base, "Document d\xE9j\xE0 connu : " + address);
    if (query != nullptr) Add(query->m_nDocsKnown, 1);
    return;
  }

  document->BuildDate();
  document->m_strFrom = p.origin;
  document->m_bNew = true;
  if (base->m_hWnd.load() != 0) {
    std::string status = address;
    Send(base, WM_YV_STATUS_TEXT, reinterpret_cast<WPARAM>(&status), 0);
  }

  std::int32_t kind = NewDocumentKind(address);
  document->m_nDocType = kind;
  std::string url = address;
  document->SetURL(url);

  std::unique_ptr<CXmlNotify> subscriber = SubscriberFor(kind);
  CXmlReader reader(address);
  reader.setSubscriber(subscriber.get());
  if (!reader.Load(p.installPath, p.pagesPath)) {
    if (query != nullptr) Add(query->m_nDocsNotFound, 1);
    Log(base, reader.m_strNotText.empty() ? "Page non trouv\xE9" "e : " + address : reader.NotTextLine(address));
    return;
  }

  document->m_strName = NameFromAddress(address);
  reader.Parse(0);
  document->m_lstLinks.insert(document->m_lstLinks.end(), subscriber->m_lstLinks.begin(),
                              subscriber->m_lstLinks.end());
  if (kind == YVDOC_HTML) {
    auto& html = static_cast<CXmlNotify_HTML&>(*subscriber);
    if (!html.m_strKeywords.empty()) {
      std::string keywords = html.m_strKeywords;  // AddKeywords empties what it is given
      document->AddKeywords(keywords);
      document->m_strName = html.m_strKeywords;
    }
    if (!html.m_strTitle.empty()) document->m_strName = html.m_strTitle;
    if (!html.m_strDescription.empty()) document->m_strComment = html.m_strDescription;
  }
  document->BuildProfile(subscriber->m_strContent);

  // The pins go after the filing lock is released and the notices sent:
  // letting one go may run a profile pass, which sends notifications.
  std::optional<Pin> documentPin;
  std::optional<Pin> bestPin;
  // The notices of the filing that are sent, and waited for, go in their
  // order once the lock below is let go: a window's handler never runs
  // while a worker holds it, and the other batches file meanwhile. Those a
  // window takes queued go at once, and the worker does not wait for them;
  // they wake the window once.
  CYVNoticeQueue::CBatch queued;
  yv::CHeldSends notices;
  // Two batches given one address both pass the first known-address test
  // while they load it; the second test and the filing are one step, so
  // that only one of them files it.
  std::lock_guard filing(base->FilingMutex());
  if (!base->IsValidDocument(query, document.get()) || base->DocumentIsKnown(document->m_strURL) != nullptr) {
    if (query != nullptr) {
      Add(query->m_nDocsIrrelevant, 1);
      Log(base, query->m_strName + " : Document non pertinent : " + address);
    }
    return;
  }

  CYVDocument* filed = document.get();
  documentPin.emplace(base, filed);
  // AddItem has scored it against every category, which is the filing's
  // scoring: nothing between the two changes a category's profile (filing
  // adds to the profiles of the sons, which are recomputed into them after
  // the batches), so a second pass under the filing lock gave the same
  // scores and colour and only held up the other batches.
  base->AddItem(document.release());
  if (query != nullptr) Add(query->m_nDocsInserted, 1);
  CYVCenterOfInterest* best;
  {
    std::lock_guard lock(base->m_hMutex);
    best = base->FindCIBest(filed);
    bestPin.emplace(base, best);
  }
  if (best != nullptr && (p.category == nullptr || base->m_bAutoInsert)) {
    best->SonAttach(filed, true);
    Log(base, best->m_strName + " : Insertion automatique du document : " + address);
  }
  if (p.category != nullptr) {
    p.category->SonAttach(filed, true);
    Log(base, p.category->m_strName + " : Insertion du document : " + address);
  }
  Send(base, WM_YV_DOCUMENT_INSERTED, reinterpret_cast<WPARAM>(query), reinterpret_cast<LPARAM>(filed));
}

// Whether the batch takes no more documents.
bool BatchStops(CYVWorkSpace* base, CYVQuery* query) {
  if (base->WorkersStopRequested()) return true;
  if (query == nullptr) return false;
  return Read(query->m_nStatus) != YVQUERY_RUNNING ||
         Read(query->m_nDocsInserted) >= Read(query->m_nMaxDocs) - Read(query->m_nPending) + 1;
}

void AddDocumentsProc(std::unique_ptr<_tagADDDOCPARAMS> block) {
  _tagADDDOCPARAMS& p = *block;
  CYVWorkSpace* base = p.base;
  CYVQuery* query = p.query;
  if (base != nullptr) {
    if (p.category != nullptr)
      std::atomic_ref<std::int32_t>(p.category->m_nStepTotal).fetch_add(static_cast<std::int32_t>(p.documents.size()));
    // An error (a failed write to the cache, exhausted memory) ends the
    // batch: what is left is freed and the batch ends as any other does.
    try {
      for (CYVDocument*& slot : p.documents) {
        if (BatchStops(base, query)) break;
        std::unique_ptr<CYVDocument> document(std::exchange(slot, nullptr));
        if (document == nullptr) continue;
        AcquireDocument(p, std::move(document));
        if (p.category != nullptr) p.category->SetStep(1);
      }
    } catch (...) {
    }
  }
  p.FreeDocuments();
  if (query != nullptr) {
    EndQueryBatch(base, query);
  } else if (base != nullptr) {
    EndFreeBatch(base);
  }
}

void AbandonDocuments(_tagADDDOCPARAMS& p) {
  p.FreeDocuments();
}

// Refresh -------------------------------------------------------------------------------

void UpdateItemsProc(std::unique_ptr<_tagUPDATEPARAMS> block) {
  _tagUPDATEPARAMS& p = *block;
  CYVWorkSpace* base = p.base;
  CYVQuery* query = p.query;
  if (p.category != nullptr)
    std::atomic_ref<std::int32_t>(p.category->m_nStepTotal).fetch_add(static_cast<std::int32_t>(p.items.size()));
  try {
    for (CYVItem* item : p.items) {
      if (item == nullptr) continue;
      if (base != nullptr && base->WorkersStopRequested()) break;
      if (query != nullptr) {
        Add(query->m_nDocsRead, 1);
        if (Read(query->m_nStatus) != YVQUERY_RUNNING) break;
      }
      // A document is read here, so that a page refused as not text is
      // told as every road tells it (its Update reads it the same way).
      std::string notText;
      bool refused = false;
      if (!p.bRemote && item->m_nType == YVITEM_DOCUMENT) {
        auto* document = static_cast<CYVDocument*>(item);
        refused = !CAddDocuments::RefreshDocument(document, &notText) && !notText.empty();
        if (refused) Log(base, CXmlReader::NotTextLine(document->m_strURL, notText));
      } else {
        item->Update(p.bRemote, false);
      }
      if (refused) {
        // Nothing was updated. Imported unread, it never was a document of
        // the base: it goes once this batch lets go of it.
        if (p.bImported && base != nullptr) base->DeleteItem(item, 0);
        if (p.category != nullptr) p.category->SetStep(1);
        continue;
      }
      if (query != nullptr && base != nullptr && base->IsValidDocument(query, item)) {
        item->m_bNew = true;
        query->SonAttach(item, true);
        Add(query->m_nDocsInserted, 1);
        if (query->m_bAlert != 0)
          Send(base, WM_YV_QUERY_ALERT, reinterpret_cast<WPARAM>(query), reinterpret_cast<LPARAM>(item));
      }
      Log(base, "Mise \xE0 jour de l'\xE9l\xE9ment : " + item->m_strName);
      Send(base, WM_YV_DOCUMENT_INSERTED, 0, reinterpret_cast<LPARAM>(item));
      if (p.category != nullptr) p.category->SetStep(1);
      if (p.window != 0 && yv::IsReceiver(p.window)) yv::RepaintWindowNow(p.window);
    }
  } catch (...) {
  }
  if (query != nullptr) {
    std::int32_t left = Add(query->m_nPending, -1);
    if (left <= 0) {
      ResetIfNegative(std::atomic_ref<std::int32_t>(query->m_nPending), left);
      query->Stop();
    }
  } else if (base != nullptr) {
    base->UpdateCIProfile();
  }
  Send(base, WM_YV_UPDATE_DONE, 0, 0);
}

void AbandonItems(_tagUPDATEPARAMS& p) {
  p.items.clear();
}

// Result pages -----------------------------------------------------------------------

void GetContentProc(std::unique_ptr<_tagGETCONTENTPARAMS> block) {
  _tagGETCONTENTPARAMS& p = *block;
  CYVQuery* query = p.query;
  if (query == nullptr) return;
  CYVWorkSpace* base = query->m_pWorkSpace;
  auto batch = std::make_unique<_tagADDDOCPARAMS>();
  try {
    if (!p.bAbandoned) {
      const CHttpQuery& request = p.request;
      std::unique_ptr<CXmlNotify> subscriber;
      if (request.m_nAnswerKind == YVDOC_RESULTLIST)
        subscriber = std::make_unique<CXmlNotify_RES>();
      else
        subscriber = std::make_unique<CXmlNotify_HTML>();
      CXmlReader reader(request);
      reader.setSubscriber(subscriber.get());
      if (reader.Load(p.installPath, p.pagesPath)) reader.Parse(0);
      for (std::string link : subscriber->m_lstLinks) {
        if (request.m_extractor.m_nMode != 0) link = request.m_extractor.ExtractUrl(link);
        if (link.empty()) continue;
        if (!request.AcceptsLink(link) || Read(query->m_nStatus) != YVQUERY_RUNNING) continue;
        auto* document = new CYVDocument(base);
        batch->documents.push_back(document);
        document->SetURL(link);
      }
      Log(base, yv::FormatC("%d Resultats sur : %s", static_cast<int>(batch->documents.size()), p.name.c_str()));
      if (Read(query->m_nStatus) == YVQUERY_RUNNING) {
        // This worker's token and pin of the query cover the batch, which
        // runs on this thread.
        batch->origin = p.name;
        batch->installPath = p.installPath;
        batch->pagesPath = p.pagesPath;
        batch->base = base;
        batch->category = query;
        batch->query = query;
        AddDocumentsProc(std::move(batch));
        return;
      }
    }
  } catch (...) {
  }
  // The query was stopped while its result page loaded, or the page could
  // not be read: the batch its starter counted in still counts itself out.
  batch.reset();
  EndQueryBatch(base, query);
}

void AbandonContent(_tagGETCONTENTPARAMS& p) {
  p.bAbandoned = true;
}

// Check-box pages ----------------------------------------------------------------------

void GetDialogProc(std::unique_ptr<_tagGETCONTENTPARAMS> block) {
  _tagGETCONTENTPARAMS& p = *block;
  CYVQuery* query = p.query;
  if (query == nullptr || p.bAbandoned) return;
  CYVWorkSpace* base = query->m_pWorkSpace;
  const std::string& address = p.request.m_strURL;
  try {
    CXmlNotify_DLG dialog;
    CXmlReader reader(address);
    reader.setSubscriber(&dialog);
    if (!reader.Load(p.installPath, p.pagesPath)) {
      Log(base, "Impossible de r\xE9" "cup\xE9rer : " + address);
      return;
    }
    reader.Parse(0);
    for (const std::string& label : dialog.m_lstChecks) {
      if (base != nullptr && base->WorkersStopRequested()) break;
      auto* document = new CYVDocument(base);
      std::string url = address;
      document->SetURL(url);
      document->m_strName = label;
      document->m_nDocType = YVDOC_HTML;
      std::string text = label;
      document->BuildProfile(text);
      document->m_strFrom = p.name;
      document->m_bNew = true;
      Pin pin(base, document);
      query->SonAttach(document, true);
      Log(base, "Insertion du document : " + address);
      if (base != nullptr) base->AddItem(document);
      Send(base, WM_YV_DOCUMENT_INSERTED, 0, reinterpret_cast<LPARAM>(document));
    }
  } catch (...) {
    Log(base, "Impossible de r\xE9" "cup\xE9rer : " + address);
    return;
  }
  if (base != nullptr) base->UpdateItemProfiles();
  Send(base, WM_YV_UPDATE_DONE, 0, 0);
}

std::unique_ptr<_tagGETCONTENTPARAMS> ContentBlock(const CHttpQuery& request, CYVQuery* query,
                                                   const std::string& name) {
  CYVWorkSpace* base = query->m_pWorkSpace;
  auto block = std::make_unique<_tagGETCONTENTPARAMS>(request);
  block->token.emplace(base);
  block->queryPin.emplace(base, query);
  block->name = name;
  if (base != nullptr) {
    block->installPath = base->m_strInstallPath;
    block->pagesPath = base->m_strPagesPath;
  }
  block->query = query;
  return block;
}

}  // namespace

// Entry points -------------------------------------------------------------------------

int CAddDocuments::MaxWorkerThreads() {
  return static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
}

int CAddDocuments::WorkerThreads() { return CWorkerQueue::Instance().Threads(); }

bool CAddDocuments::GoAddDocuments(std::vector<CYVDocument*>* documents, const std::string& origin,
                                   CYVWorkSpace* base, CYVItem* category, CYVQuery* query) {
  auto block = std::make_unique<_tagADDDOCPARAMS>();
  if (documents != nullptr) block->documents = *documents;
  block->origin = origin;
  block->base = base;
  block->category = category;
  block->query = query;
  if (base != nullptr) {
    block->installPath = base->m_strInstallPath;
    block->pagesPath = base->m_strPagesPath;
    block->token.emplace(base);
    block->queryPin.emplace(base, query);
    block->categoryPin.emplace(base, category);
    // Counted in here rather than on the worker: a batch started right
    // after another must find it counted, or the first one's end would
    // recompute the profiles in the middle of the second.
    if (query == nullptr) g_nPendingBatches.fetch_add(1);
  }
  StartWorker(std::move(block), &AddDocumentsProc, &AbandonDocuments);
  return true;
}

bool CAddDocuments::GoUpdate(std::vector<CYVItem*>* items, CYVWorkSpace* base, CYVItem* category, CYVQuery* query,
                             bool /*bIgnored*/, HWND window, bool bRemote, bool bImported) {
  auto block = std::make_unique<_tagUPDATEPARAMS>();
  block->token.emplace(base);
  block->queryPin.emplace(base, query);
  block->categoryPin.emplace(base, category);
  if (items != nullptr) {
    block->items = *items;
    block->itemPins.reserve(items->size());
    for (CYVItem* item : *items) block->itemPins.emplace_back(base, item);
  }
  block->category = category;
  block->query = query;
  block->base = base;
  block->window = window;
  block->bRemote = bRemote;
  block->bImported = bImported;
  // Counted in before the thread starts, so that the query's other batches
  // cannot all end, and stop it, before this one has begun.
  if (query != nullptr) Add(query->m_nPending, 1);
  StartWorker(std::move(block), &UpdateItemsProc, &AbandonItems);
  return true;
}

bool CAddDocuments::GoGetContent(const std::string& url, CYVQuery* query,
                                 const std::vector<std::string>* rejectedWords, const std::string& name) {
  CHttpQuery request(url.c_str(), CHttpQuery::GET, YVDOC_HTML);
  request.AddRejectedWords(rejectedWords);
  return GoGetContent(request, query, name);
}

bool CAddDocuments::GoGetContent(const CHttpQuery& request, CYVQuery* query, const std::string& name) {
  if (query == nullptr) return true;
  StartWorker(ContentBlock(request, query, name), &GetContentProc, &AbandonContent);
  return true;
}

bool CAddDocuments::GoGetDialog(const std::string& url, CYVQuery* query, const std::string& name) {
  if (query == nullptr) return true;
  CHttpQuery request(url.c_str(), CHttpQuery::GET, YVDOC_HTML);
  StartWorker(ContentBlock(request, query, name), &GetDialogProc, &AbandonContent);
  return true;
}

// One document ---------------------------------------------------------------------------

bool CAddDocuments::RefreshDocument(CYVDocument* document, std::string* notText) {
  if (notText != nullptr) notText->clear();
  if (document == nullptr) return false;
  try {
    CYVWorkSpace* base = document->m_pWorkSpace;
    std::string address = document->m_strURL;
    bool byText = false;
    std::int32_t kind = RefreshedKind(address, document->m_nDocType, byText);
    CXmlNotify_HTML html;
    CXmlNotify_TXT text;
    CXmlNotify* subscriber = byText ? static_cast<CXmlNotify*>(&text) : static_cast<CXmlNotify*>(&html);
    document->m_nDocType = kind;
    document->m_nStepTotal = 6;
    CXmlReader reader(address);
    reader.setSubscriber(subscriber);
    if (kind != YVDOC_OTHER) {
      std::string install = base != nullptr ? base->m_strInstallPath : std::string();
      std::string pages = base != nullptr ? base->m_strPagesPath : std::string();
      if (!reader.Load(install, pages)) {
        // A failed download ends the progress too, or the item shows it for ever.
        document->SetStep(document->m_nStepTotal - document->m_nStep);
        if (notText != nullptr) *notText = reader.m_strNotText;
        return false;
      }
    }
    reader.Parse(0);
    document->SetStep(1);
    document->m_lstLinks.insert(document->m_lstLinks.end(), subscriber->m_lstLinks.begin(),
                                subscriber->m_lstLinks.end());
    document->SetStep(1);
    // The ancestors count, per word, the documents below them that hold it
    // (what attaching a document adds): its old words' presence goes out,
    // and its new words' presence comes in. Taking its raw counts out of
    // them would leave wrong, even negative, document frequencies.
    CYVProfile presence;
    presence.Copy(document->m_pProfile);
    presence.SetOne();
    document->RecursiveDelProfile(&presence);
    document->m_pProfile->Lock();
    document->m_pProfile->ClearProfile();
    document->m_pProfile->Unlock();
    document->SetStep(1);
    document->BuildProfile(subscriber->m_strContent);
    document->SetStep(1);
    if (base != nullptr) base->FindCIBest(document);
    document->SetStep(1);
    document->ComputeNodeDistanceToCIs();
    document->BuildDate();
    presence.Copy(document->m_pProfile);
    presence.SetOne();
    document->RecursiveAddProfile(&presence);
    document->SetStep(1);
  } catch (...) {
    if (document->m_nStepTotal != 0) document->SetStep(document->m_nStepTotal - document->m_nStep);
    return false;
  }
  return true;
}

bool CYVDocument::Update(bool bRemote, bool bThread) {
  if (bRemote) {
    Notify(WM_YV_ITEM_UPDATE_REMOTE, reinterpret_cast<WPARAM>(this), 0);
    return true;
  }
  if (!bThread) {
    CAddDocuments::RefreshDocument(this);
    return true;
  }
  try {
    std::thread([this, token = Token(m_pWorkSpace), pin = Pin(m_pWorkSpace, this)] {
      LowerThreadPriority();
      CAddDocuments::RefreshDocument(this);
    }).detach();
  } catch (const std::system_error&) {
    // No thread: the document is left as it is.
  }
  return true;
}

namespace {

// The head of an answer is all the reachability test wants.
class HeadProbe : public CHttpAnswer {
 public:
  void Opened(long status, const std::string& /*contentType*/) override {
    m_bAnswered = true;
    m_nStatus = status;
  }
  bool Body(const char* /*data*/, std::size_t /*size*/) override { return false; }
  void NoAnswer(EHttpFailure why) override { m_eFailure = why; }

  bool m_bAnswered = false;
  long m_nStatus = 0;
  EHttpFailure m_eFailure = EHttpFailure::kOther;
};

}  // namespace

bool CYVDocument::IsInternetFile() {
  return ProbeInternetFile().Reachable();
}

CYVDocument::CReachability CYVDocument::ProbeInternetFile() {
  HeadProbe probe;
  CHttpRequest request;
  request.strURL = CXmlReader::RequestAddress(m_strURL);
  CReachability result;
  try {
    CXmlReader::Transport().Perform(request, probe);
  } catch (...) {
    result.eFailure = EHttpFailure::kOther;
    return result;
  }
  result.bAnswered = probe.m_bAnswered;
  result.nStatus = probe.m_nStatus;
  result.eFailure = probe.m_bAnswered ? EHttpFailure::kNone : probe.m_eFailure;
  return result;
}
