/// @brief CXmlNotify_WPM: a category tree from the web-pages plug-in's file.
#include "core/CXmlNotify_WPM.h"

#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "platform/Text.h"

#include <unordered_set>

// Builds a tree of categories and documents from tags, with a stack of open items as the state its
// callbacks share. A start tag makes an item and pushes it, attributes and text fill the top one,
// and an end tag pops it and attaches it to the item below. Items are made only once m_pWorkSpace
// is set.
CXmlNotify_WPM::~CXmlNotify_WPM() {
  FreeLeftOver();
}

void CXmlNotify_WPM::FreeLeftOver() {
  std::unordered_set<CYVItem*> handedOver;
  std::vector<CYVItem*> stack;
  if (m_pResult != nullptr) stack.push_back(m_pResult);
  while (!stack.empty()) {
    CYVItem* item = stack.back();
    stack.pop_back();
    // An item already seen is not walked again, so the loop ends even if one is reached twice.
    if (!handedOver.insert(item).second) continue;
    for (CYVItem* son : item->m_lstSons) stack.push_back(son);
  }
  for (CYVItem* item : m_lstMade) {
    if (handedOver.count(item) == 0) delete item;
  }
  // Emptied so that the destructor's call, after End, has nothing left to delete.
  m_lstMade.clear();
  m_lstOpen.clear();
}

void CXmlNotify_WPM::OnElementStart(std::string& name) {
  if (m_pWorkSpace == nullptr) return;
  yv::MakeLower(name);
  CYVItem* item = nullptr;
  if (name == "category") item = new CYVCenterOfInterest(m_pWorkSpace);
  if (name == "link") item = new CYVDocument(m_pWorkSpace);
  if (item == nullptr) return;
  m_lstMade.push_back(item);
  m_lstOpen.push_back(item);
}

void CXmlNotify_WPM::OnAttribute(std::string& name, std::string& value) {
  if (m_lstOpen.empty()) return;
  std::erase_if(value, [](char c) { return c == '"' || c == '\''; });
  if (name == "name") m_lstOpen.back()->m_strName = value;
}

void CXmlNotify_WPM::OnElementValue(std::string& text) {
  if (text.empty() || m_lstOpen.empty()) return;
  if (m_lstOpen.back()->m_nType == YVITEM_DOCUMENT) static_cast<CYVDocument*>(m_lstOpen.back())->SetURL(text);
}

void CXmlNotify_WPM::OnElementEnd(std::string& name) {
  yv::MakeLower(name);
  if ((name != "link" && name != "category") || m_lstOpen.empty()) return;
  CYVItem* closed = m_lstOpen.back();
  m_lstOpen.pop_back();
  // The outermost item has no parent to join; m_pResult stays as the inner closings left it.
  if (m_lstOpen.empty()) return;
  CYVItem* parent = m_lstOpen.back();
  parent->SonAttach(closed, true);
  // With C in B in A, closing C sets B, then closing B sets A: the outermost wins.
  if (closed->m_nType == YVITEM_CATEGORY && parent->m_nType == YVITEM_CATEGORY)
    m_pResult = static_cast<CYVCenterOfInterest*>(parent);
}

int CXmlNotify_WPM::ReadNextNode(const std::string& text, std::size_t& pos, std::string& token) {
  return ReadTag(text, pos, token, false, false);
}

void CXmlNotify_WPM::End(int /*depth*/) {
  // Once the file is read the tree is complete and not yet the caller's:
  // what lies outside it is freed now.
  FreeLeftOver();
}
