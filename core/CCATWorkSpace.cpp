/// @brief CCATWorkSpace: loading, saving, change messages, filing and scoring.
#include "core/CCATWorkSpace.h"

#include "core/CCATCategory.h"
#include "core/CCATDocument.h"
#include "core/CHttpQuery.h"
#include "core/CXmlNotify_KPX.h"
#include "core/CXmlReader.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"
#include "platform/Text.h"

#include <filesystem>
#include <mutex>

namespace {

// Puts a classifier's interface on a base. Load and Save remember the base's folder, which
// ParseXML then uses to find message files given by a relative name. AddDocument and Categorize
// first check that the document item belongs to this base, ask the base for its best category and
// return a description made by Describe. CategorizeMap needs no item of the base, since it scores
// a temporary document built from the text it is given.
const char* const kBaseFileName = "BaseYV.yvs";
const char* const kRootName = "Racine";

// The root keeps its slash, so that it is not mistaken for "no folder": "data/a.yvs" gives "data",
// "/a.yvs" gives "/", and "a.yvs" gives an empty string.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

bool IsWebAddress(const std::string& path) {
  return path.compare(0, 7, "http://") == 0 || path.compare(0, 8, "https://") == 0;
}

}  // namespace

/// What the copies of a categoriser share: the base and its folder.
struct CCATWorkSpace::CShared {
  CYVWorkSpace base;
  std::string folder;
};

// m_pWorkSpace points inside the shared block. A copy takes this pointer together with the
// shared_ptr, so the pointer stays valid as long as one copy lives.
CCATWorkSpace::CCATWorkSpace() : m_pShared(std::make_shared<CShared>()) {
  m_pWorkSpace = &m_pShared->base;
}

// The base goes with the last copy: its destructor empties it.
CCATWorkSpace::~CCATWorkSpace() = default;

bool CCATWorkSpace::Load(const char* path) {
  if (path == nullptr) return false;
  int result = m_pWorkSpace->Load(path);
  // A failed load keeps the folder of the last successful Load or Save.
  if (result >= 1) m_pShared->folder = FolderOf(path);
  // This also runs after a failed load, so the base has a root even when the result is false; only
  // a null path returns before it.
  if (m_pWorkSpace->m_pRoot == nullptr) {
    CYVCenterOfInterest* root = m_pWorkSpace->NewCategory();
    root->m_strName = kRootName;
    m_pWorkSpace->m_pRoot = root;
    m_pWorkSpace->AddItem(root);
  }
  return result >= 1;
}

bool CCATWorkSpace::Save(const char* folder) {
  if (folder == nullptr) return false;
  std::string path = std::string(folder) + "/" + kBaseFileName;
  bool saved = m_pWorkSpace->Save(path, false) == 1;
  if (saved) m_pShared->folder = folder;
  return saved;
}

bool CCATWorkSpace::ParseXML(const char* path) {
  if (path == nullptr) return false;
  std::string address = path;
  // With the folder "/data", the name "m.xml" becomes "/data/m.xml" if that is a regular file and
  // otherwise stays "m.xml" for the reader to resolve. The error_code overload makes a failed
  // lookup count as "no such file" instead of throwing.
  if (!address.empty() && !CHttpQuery::IsLocalAddress(address) && !IsWebAddress(address) &&
      !m_pShared->folder.empty()) {
    std::string inFolder = m_pShared->folder + "/" + address;
    std::error_code ec;
    if (std::filesystem::is_regular_file(inFolder, ec)) address = inFolder;
  }
  CXmlNotify_KPX notify;
  notify.m_pWorkSpace = m_pWorkSpace;
  notify.m_hWndLog = m_hWndLog;
  CXmlReader reader(address);
  reader.setSubscriber(&notify);
  try {
    if (!reader.Load("", "")) return false;
  } catch (...) {
    return false;
  }
  return reader.Parse(0);
}

void CCATWorkSpace::ComputeCategories() {
  m_pWorkSpace->UpdateCIProfile();
}

CCATCategory* CCATWorkSpace::Describe(CYVItem* item) {
  // The cast of a null item is null too, so Categorize can pass on the result of FindCIBest
  // without testing it.
  auto* category = dynamic_cast<CYVCenterOfInterest*>(item);
  if (category == nullptr) return nullptr;
  auto* result = new CCATCategory;
  result->m_pCategory = category;
  result->m_strName = category->m_strName;
  result->m_strID = yv::FormatC("%d", category->m_nIdent);
  return result;
}

bool CCATWorkSpace::IsDocumentOfBase(CCATDocument* document) {
  // Filing a document of another base (or a freed one) into this tree
  // would leave this base pointing at an item it does not own.
  return document != nullptr && document->m_pDoc != nullptr && m_pWorkSpace->IsKnownItem(document->m_pDoc);
}

CCATCategory* CCATWorkSpace::AddDocument(CCATDocument* document) {
  if (!IsDocumentOfBase(document)) return nullptr;
  CYVCenterOfInterest* best = m_pWorkSpace->FindCIBest(document->m_pDoc);
  if (best == nullptr) return nullptr;
  best->SonAttach(document->m_pDoc, true);
  return Describe(best);
}

CCATCategory* CCATWorkSpace::Categorize(CCATDocument* document) {
  if (!IsDocumentOfBase(document)) return nullptr;
  return Describe(m_pWorkSpace->FindCIBest(document->m_pDoc));
}

std::map<int, int>* CCATWorkSpace::CategorizeMap(CCATDocument* document) {
  auto* scores = new std::map<int, int>;
  CYVDocument scratch(m_pWorkSpace);
  // A null document is profiled as a single space, so the caller gets a map in that case as well.
  std::string text = document != nullptr ? document->m_strTitle + " " + document->m_strContent : std::string(" ");
  scratch.BuildProfile(text);
  std::vector<CYVCenterOfInterest*> categories;
  {
    // The lock covers only the copying of the list; the scoring then walks the copy without
    // holding it.
    std::lock_guard lock(m_pWorkSpace->m_hMutex);
    categories = m_pWorkSpace->m_arCategories;
  }
  for (CYVCenterOfInterest* category : categories)
    (*scores)[category->m_nIdent] = category->ComputeDistanceTo(&scratch, false);
  return scores;
}

bool CCATWorkSpace::Delete(const std::string& id, std::int32_t type, bool bRecursive, bool bUpdate) {
  CYVItem* item = m_pWorkSpace->FindItemByIdent(yv::ParseInt(id.c_str()));
  // Documents and categories are looked up by the same call, so the type test keeps DelDocument
  // from deleting a category whose identifier it was given, and the reverse.
  if (item == nullptr || item->m_nType != type) return false;
  m_pWorkSpace->DeleteItem(item, bRecursive ? 1 : 0);
  if (bUpdate) m_pWorkSpace->UpdateCIProfile();
  return true;
}

bool CCATWorkSpace::DelDocument(const std::string& id, bool bUpdate) {
  return Delete(id, YVITEM_DOCUMENT, false, bUpdate);
}

bool CCATWorkSpace::DelCategory(const std::string& id, bool bRecursive, bool bUpdate) {
  return Delete(id, YVITEM_CATEGORY, bRecursive, bUpdate);
}

CCATCategory* CCATWorkSpace::CreateCategory(std::vector<std::string>& /*names*/) {
  return nullptr;
}
