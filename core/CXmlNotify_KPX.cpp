/// @brief CXmlNotify_KPX: applying change messages to the categoriser's base.
#include "core/CXmlNotify_KPX.h"

#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"
#include "platform/Messages.h"
#include "platform/Text.h"

#include <mutex>

namespace {

enum : std::int32_t { ACTION_NONE = 0, ACTION_ADD = 1, ACTION_DELETE = 2, ACTION_MODIFY = 3 };

}  // namespace

CXmlNotify_KPX::~CXmlNotify_KPX() {
  // A message that ended with elements still open: their new items were
  // never handed to the base.
  for (CYVItem* item : m_lstOpen)
    if (IsOwn(item)) FreeOwn(item);
}

void CXmlNotify_KPX::Log(const std::string& line) {
  std::string text = line;
  yv::SendMessage(m_hWndLog, WM_YV_CATEGORIZER_LOG, reinterpret_cast<WPARAM>(&text), 0);
}

void CXmlNotify_KPX::Open(CYVItem* item) {
  m_setOwn.insert(item);
  m_lstOpen.push_back(item);
}

void CXmlNotify_KPX::FreeOwn(CYVItem* item) {
  m_setOwn.erase(item);
  // Its sons were added to the base under it; they stay, without it.
  std::vector<CYVItem*> sons;
  {
    std::lock_guard lock(m_pWorkSpace->m_hMutex);
    sons = item->m_lstSons;
  }
  for (CYVItem* son : sons) item->SonDetach(son, false);
  delete item;
}

void CXmlNotify_KPX::Append(CYVItem* item) {
  {
    std::lock_guard lock(m_pWorkSpace->m_hMutex);
    if (auto* document = dynamic_cast<CYVDocument*>(item))
      m_pWorkSpace->m_arDocuments.push_back(document);
    else if (auto* category = dynamic_cast<CYVCenterOfInterest*>(item))
      m_pWorkSpace->m_arCategories.push_back(category);
    m_pWorkSpace->m_arItems.push_back(item);
  }
  // Items added by AddItem later must never be given this identifier.
  m_pWorkSpace->RaiseNextIdentAbove(item->m_nIdent);
  m_setOwn.erase(item);
}

void CXmlNotify_KPX::OnElementStart(std::string& name) {
  m_nField = FIELD_NONE;
  if (m_pWorkSpace == nullptr) return;
  std::string tag = yv::ToLower(name);
  if (tag == "workspace") {
    for (CYVItem* item : m_lstOpen)
      if (IsOwn(item)) FreeOwn(item);
    m_lstOpen.clear();
    if (m_pWorkSpace->m_pRoot != nullptr) m_lstOpen.push_back(m_pWorkSpace->m_pRoot);
  } else if (tag == "category") {
    Open(m_pWorkSpace->NewCategory());
  } else if (tag == "document") {
    Open(new CYVDocument(m_pWorkSpace));
  } else if (tag == "name") {
    m_nField = FIELD_NAME;
  } else if (tag == "id") {
    m_nField = FIELD_ID;
  } else if (tag == "content") {
    m_nField = FIELD_CONTENT;
  }
}

void CXmlNotify_KPX::OnAttribute(std::string& name, std::string& value) {
  if (name != "type") Log(yv::FormatC("Atribu inconnu : %s ", name.c_str()));
  std::string v;
  for (char c : value)
    if (c != '"' && c != '\'') v += c;
  CYVItem* open = OpenItem();
  if (open == nullptr) return;
  if (v == "add") open->m_nAction = ACTION_ADD;
  if (v == "del") open->m_nAction = ACTION_DELETE;
  if (v == "modify") open->m_nAction = ACTION_MODIFY;
}

void CXmlNotify_KPX::OnElementValue(std::string& text) {
  if (text.empty() || m_pWorkSpace == nullptr) return;
  CYVItem* open = OpenItem();
  if (open == nullptr) return;
  switch (m_nField) {
    case FIELD_NAME: {
      std::string filtered = text;
      Filter(filtered);
      open->m_strName = filtered;
      break;
    }
    case FIELD_ID: {
      int ident = yv::ParseInt(text.c_str());
      CYVItem* existing = m_pWorkSpace->FindItemByIdent(ident);
      if (existing == open) break;
      if (existing != nullptr) {
        // The element is about that item: it takes the element's change.
        existing->m_nAction = open->m_nAction;
        m_lstOpen.back() = existing;
        // Only the element's own new item goes: after a first "id" the open
        // item is one of the base's, which a second "id" must not free.
        if (IsOwn(open)) FreeOwn(open);
      } else {
        open->m_nIdent = ident;
        if (!IsOwn(open)) m_pWorkSpace->ReindexItem(open);
      }
      break;
    }
    case FIELD_CONTENT: {
      auto* document = dynamic_cast<CYVDocument*>(open);
      if (document == nullptr) break;
      std::string filtered = text;
      Filter(filtered);
      std::string words = document->m_strName + " " + filtered;
      document->BuildProfile(words);
      break;
    }
    default:
      break;
  }
}

void CXmlNotify_KPX::ApplyAdd(CYVItem* item, CYVItem* parent) {
  const char* format =
      item->m_nType == YVITEM_DOCUMENT ? "Cr\xE9" "ation du document (%s:%d) " : "Cr\xE9" "ation de la cat\xE9gorie (%s:%d) ";
  Log(yv::FormatC(format, item->m_strName.c_str(), item->m_nIdent));
  if (IsOwn(item)) {
    // Another item holding the identifier would make the two one in every
    // lookup and in the saved tree. 0, which an item given none keeps, is
    // the root's even in a base that has no root yet.
    if (item->m_nIdent == 0 || m_pWorkSpace->FindItemByIdent(item->m_nIdent) != nullptr) {
      Log(yv::FormatC("Erreur : identifiant d\xE9j\xE0 utilis\xE9 (%s:%d) ", item->m_strName.c_str(), item->m_nIdent));
      return;
    }
    Append(item);
  }
  if (parent == nullptr) return;
  if (parent->SonAttach(item, true))
    Log(yv::FormatC("Ajout d'un \xE9l\xE9ment (%d:%d) ", parent->m_nIdent, item->m_nIdent));
  else
    Log(yv::FormatC("Erreur : Ajout multiple d'un \xE9l\xE9ment (%d:%d) ", parent->m_nIdent, item->m_nIdent));
}

void CXmlNotify_KPX::OnElementEnd(std::string& name) {
  m_nField = FIELD_NONE;
  std::string tag = yv::ToLower(name);
  if ((tag != "document" && tag != "category") || m_lstOpen.empty()) return;
  CYVItem* item = m_lstOpen.back();
  m_lstOpen.pop_back();
  CYVItem* parent = OpenItem();
  switch (item->m_nAction) {
    case ACTION_ADD:
      ApplyAdd(item, parent);
      break;
    case ACTION_DELETE:
      if (parent != nullptr && parent->SonDetach(item, true))
        Log(yv::FormatC("Destruction de l'\xE9l\xE9ment (%s,%d) ", item->m_strName.c_str(), item->m_nIdent));
      else
        Log(yv::FormatC("Impossible de d\xE9truire l'\xE9l\xE9ment (%s,%d) ", item->m_strName.c_str(), item->m_nIdent));
      break;
    case ACTION_MODIFY:
      Log(yv::FormatC("Modification de l'\xE9l\xE9ment (%s,%d) ", item->m_strName.c_str(), item->m_nIdent));
      break;
    default:
      break;
  }
  // A new item that did not enter the base.
  if (IsOwn(item)) FreeOwn(item);
}

int CXmlNotify_KPX::ReadNextNode(const std::string& text, std::size_t& pos, std::string& token) {
  return ReadTag(text, pos, token, false, false);
}

void CXmlNotify_KPX::End(int /*depth*/) {}
