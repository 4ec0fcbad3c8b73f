/// @brief CCtrlTreeListUrls: typed addresses, the local import the sources
/// share, and the worker that reads a document away from the
/// user-interface thread.
#include "views/CCtrlTreeListUrls.h"

#include "app/CYolvaneApp.h"
#include "core/CAddDocuments.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"

#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <thread>

namespace {
std::atomic<int> g_nWorkers{0};
}  // namespace

std::string LocalLogin() {
  return theApp != nullptr ? theApp->m_user.m_strLogin : std::string();
}

bool LocalImportRow(CCtrlTreeList& list, CYVItem* item, CCtrlTreeList::CImportResult& result) {
  CYVWorkSpace* base = CCtrlTreeList::Base();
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
                     std::function<void(CCtrlTreeList*, bool)> done) {
  CYVWorkSpace* base = CCtrlTreeList::Base();
  QPointer<CCtrlTreeList> guard(list);
  ++g_nWorkers;
  // The pin keeps the document from the base's purge until the answer was handled.
  auto pin = std::make_shared<CYVWorkSpace::CItemPin>(base, document);
  try {
    std::thread([base, document, bCheck, guard, done = std::move(done), pin] {
      CYVWorkSpace::CWorkerToken token(base);
      bool ok = true;
      if (bCheck) ok = document->IsInternetFile();
      if (ok) CAddDocuments::RefreshDocument(document);
      // The answer goes to the user-interface thread; a closed list receives nothing.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [guard, done, ok, pin] {
            --g_nWorkers;
            if (!guard.isNull()) done(guard.data(), ok);
          },
          Qt::QueuedConnection);
    }).detach();
  } catch (const std::system_error&) {
    --g_nWorkers;
  }
}

CCtrlTreeListUrls::CCtrlTreeListUrls(QWidget* parent) : CCtrlTreeList(parent) {}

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
    RefreshOnWorker(this, known, false, [known](CCtrlTreeList* list, bool) {
      QTreeWidgetItem* marked = nullptr;
      for (int i = 0; i < list->topLevelItemCount() && marked == nullptr; ++i)
        if (list->IsImported(list->topLevelItem(i)) && list->GetRowPath(list->topLevelItem(i)) == known->m_strURL &&
            list->topLevelItem(i)->childCount() == 0)
          marked = list->topLevelItem(i);
      if (marked != nullptr && CCtrlTreeList::Base() != nullptr && CCtrlTreeList::Base()->IsKnownItem(known))
        list->AddLinkRows(marked, known->m_lstLinks);
      list->viewport()->update();
    });
    return;
  }
  auto* document = new CYVDocument(base);
  document->m_strName = address;
  document->SetURL(address.c_str());
  document->m_strFrom = LocalLogin();
  document->m_nDocType = YVDOC_HTML;
  // The row shows the check and the download as progress; it goes when
  // the address does not answer.
  QTreeWidgetItem* row = InsertRow(address, parent);
  SetRowItem(row, document);
  SetRowPath(row, address);
  row->setCheckState(0, Qt::Checked);
  document->m_nStepTotal = 6;
  document->m_nStep = 0;
  RefreshOnWorker(this, document, true, [document](CCtrlTreeList* list, bool ok) {
    QTreeWidgetItem* found = list->FindRowOfItem(document);
    if (found == nullptr) return;  // imported or freed meanwhile
    if (!ok) {
      document->m_nStepTotal = 0;
      document->m_nStep = 0;
      list->DeleteRow(found);
      return;
    }
    list->AddLinkRows(found, document->m_lstLinks);
    list->viewport()->update();
  });
}
