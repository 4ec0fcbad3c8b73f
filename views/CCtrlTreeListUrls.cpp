/// @brief CCtrlTreeListUrls: typed addresses, the local import the sources
/// share, and the worker that reads a document away from the
/// user-interface thread.
#include "views/CCtrlTreeListUrls.h"

#include "core/CAddDocuments.h"
#include "core/CHttpQuery.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"
#include "views/IViewHost.h"
#include "widgets/CAppStrings.h"

#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <filesystem>
#include <string_view>
#include <thread>

namespace {
std::atomic<int> g_nWorkers{0};

// The texts of a typed address that is not indexed: the console's line, and
// each reason (its row shows it).
constexpr UINT kNotIndexed = 62132;
constexpr UINT kNotAnAddress = 62133;
constexpr UINT kNoSuchFile = 62134;
constexpr UINT kHttpError = 62135;
constexpr UINT kRefused = 62136;
constexpr UINT kTimedOut = 62137;
constexpr UINT kHostNotFound = 62138;
constexpr UINT kDownloadFailed = 62139;
constexpr UINT kNotText = 62192;

/// Why a typed address is refused before any download (0: it is not): a
/// text that cannot be an address, a local path that names no file.
UINT RefusedAddress(const std::string& address) {
  if (CHttpQuery::IsLocalAddress(address)) {
    std::error_code ec;
    return std::filesystem::is_regular_file(address, ec) ? 0 : kNoSuchFile;
  }
  for (char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F) return kNotAnAddress;
  }
  std::string_view host = address;
  for (std::string_view scheme : {"http://", "https://"})
    if (host.substr(0, scheme.size()) == scheme) host.remove_prefix(scheme.size());
  return host.empty() || host.front() == '/' ? kNotAnAddress : 0;
}

/// The reason the reachability test gives, empty when the address answers.
std::string ReachFailure(const CYVDocument::CReachability& reach) {
  if (reach.Reachable()) return {};
  if (reach.bAnswered) return CAppStrings::Load(kHttpError) + " " + std::to_string(reach.nStatus);
  switch (reach.eFailure) {
    case EHttpFailure::kBadAddress: return CAppStrings::Load(kNotAnAddress);
    case EHttpFailure::kHostNotFound: return CAppStrings::Load(kHostNotFound);
    case EHttpFailure::kRefused: return CAppStrings::Load(kRefused);
    case EHttpFailure::kTimedOut: return CAppStrings::Load(kTimedOut);
    default: return CAppStrings::Load(kDownloadFailed);
  }
}

}  // namespace

void ShowRowFailure(CCtrlTreeList& list, QTreeWidgetItem* row, const std::string& address, const std::string& reason) {
  list.FreeRowItem(row);
  if (CTreeListItem* record = CCtrlTreeList::RecordOf(row)) {
    record->SetColumnText(1, reason);
    record->m_crText = QColor(170, 0, 0);
  }
  row->setData(0, Qt::CheckStateRole, QVariant());
  list.viewport()->update();
  if (IViewHost* host = list.Host()) host->AddConsoleLine(CAppStrings::Load(kNotIndexed) + " (" + reason + ") : " + address);
}

bool LocalImportRow(CCtrlTreeList& list, CYVItem* item, CCtrlTreeList::CImportResult& result) {
  CYVWorkSpace* base = list.Base();
  if (item == nullptr || base == nullptr || item->m_pBestCI == nullptr) return false;
  CYVItem* best = item->m_pBestCI;
  base->AddItem(item);
  best->SonAttach(item, true);
  result.bHanded = true;
  if (!CCtrlTreeList::ProfileHasWords(item)) list.m_lstImport.push_back(item);
  return true;
}

int CCtrlTreeListUrls::RunningWorkers() {
  return g_nWorkers.load();
}

void RefreshOnWorker(CCtrlTreeList* list, CYVDocument* document, bool bCheck,
                     std::function<void(CCtrlTreeList*, const std::string&)> done) {
  CYVWorkSpace* base = list->Base();
  QPointer<CCtrlTreeList> guard(list);
  ++g_nWorkers;
  // The pin keeps the document from the base's purge until the answer was handled.
  auto pin = std::make_shared<CYVWorkSpace::CItemPin>(base, document);
  try {
    std::thread([base, document, bCheck, guard, done = std::move(done), pin] {
      CYVWorkSpace::CWorkerToken token(base);
      std::string failure;
      if (bCheck) failure = ReachFailure(document->ProbeInternetFile());
      // Content that is not text is refused here as a drop refuses it.
      std::string notText;
      if (failure.empty() && !CAddDocuments::RefreshDocument(document, &notText) && !notText.empty())
        failure = CAppStrings::Load(kNotText) + " (" + notText + ")";
      // The answer goes to the user-interface thread; a closed list receives nothing.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [guard, done, failure, pin] {
            --g_nWorkers;
            if (!guard.isNull()) done(guard.data(), failure);
          },
          Qt::QueuedConnection);
    }).detach();
  } catch (const std::system_error&) {
    --g_nWorkers;
  }
}

CCtrlTreeListUrls::CCtrlTreeListUrls(IViewHost* host, QWidget* parent) : CCtrlTreeList(host, parent) {}

void CCtrlTreeListUrls::Fill(const std::string& address) {
  AddUrl(address, nullptr);
}

bool CCtrlTreeListUrls::ImportRow(CYVItem* item, CImportResult& result) {
  return LocalImportRow(*this, item, result);
}

void CCtrlTreeListUrls::AddUrl(const std::string& address, QTreeWidgetItem* parent) {
  CYVWorkSpace* base = Base();
  if (base == nullptr || address.empty()) return;
  if (CYVDocument* known = base->DocumentIsKnown(address)) {
    QTreeWidgetItem* row = InsertRow(address, parent);
    SetImported(row, true);
    SetRowPath(row, address);
    RefreshOnWorker(this, known, false, [known](CCtrlTreeList* list, const std::string&) {
      QTreeWidgetItem* marked = nullptr;
      for (int i = 0; i < list->topLevelItemCount() && marked == nullptr; ++i)
        if (list->IsImported(list->topLevelItem(i)) && list->GetRowPath(list->topLevelItem(i)) == known->m_strURL &&
            list->topLevelItem(i)->childCount() == 0)
          marked = list->topLevelItem(i);
      if (marked != nullptr && list->Base() != nullptr && list->Base()->IsKnownItem(known))
        list->AddLinkRows(marked, known->m_lstLinks);
      list->viewport()->update();
    });
    return;
  }
  if (const UINT refused = RefusedAddress(address)) {
    QTreeWidgetItem* row = InsertRow(address, parent);
    SetRowPath(row, address);
    ShowRowFailure(*this, row, address, CAppStrings::Load(refused));
    return;
  }
  auto* document = new CYVDocument(base);
  document->m_strName = address;
  document->SetURL(address.c_str());
  document->m_strFrom = LocalLogin();
  document->m_nDocType = YVDOC_HTML;
  // The row shows the check and the download as progress, and why when the
  // address does not answer. A local file (there, as tested above) needs no
  // check: its reading is the local road's.
  QTreeWidgetItem* row = InsertRow(address, parent);
  SetRowItem(row, document);
  SetRowPath(row, address);
  row->setCheckState(0, Qt::Checked);
  document->m_nStepTotal = 6;
  document->m_nStep = 0;
  const bool web = !CHttpQuery::IsLocalAddress(address);
  RefreshOnWorker(this, document, web, [document, address](CCtrlTreeList* list, const std::string& failure) {
    QTreeWidgetItem* found = list->FindRowOfItem(document);
    if (found == nullptr) return;  // imported or freed meanwhile
    if (!failure.empty()) {
      document->m_nStepTotal = 0;
      document->m_nStep = 0;
      ShowRowFailure(*list, found, address, failure);
      return;
    }
    list->AddLinkRows(found, document->m_lstLinks);
    list->viewport()->update();
  });
}
