/// @brief CAddDocuments: acquisition entry points, and the refresh of one document.
#include "core/CAddDocuments.h"

#include "core/CYVDocument.h"
#include "platform/Messages.h"

bool CAddDocuments::GoAddDocuments(std::vector<CYVDocument*>* documents, const std::string& /*origin*/,
                                   CYVWorkSpace* /*base*/, CYVItem* /*category*/, CYVQuery* /*query*/) {
  // Until the download and filing workers exist, a batch ends at once: the
  // documents it was given are freed, as a worker frees those it cannot file.
  if (documents == nullptr) return true;
  for (CYVDocument* document : *documents) delete document;
  return true;
}

bool CYVDocument::Update(bool bRemote, bool /*bThread*/) {
  if (bRemote) {
    Notify(WM_YV_ITEM_UPDATE_REMOTE, reinterpret_cast<WPARAM>(this), 0);
    return true;
  }
  // Re-reading the document from its address comes with the acquisition workers.
  return true;
}
