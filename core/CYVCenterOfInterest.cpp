/// @brief CYVCenterOfInterest: refresh, history of document counts, shortcut files.
#include "core/CYVCenterOfInterest.h"

#include "core/CYVTextWriter.h"
#include "core/CYVWorkSpace.h"
#include "core/CYVXmlElement.h"
#include "platform/Messages.h"
#include "platform/Text.h"

#include <cstdio>

CYVCenterOfInterest::CYVCenterOfInterest(CYVWorkSpace* base) : CYVItem(base) {
  m_nType = YVITEM_CATEGORY;
  m_bVisible = 1;
  m_bExpanded = 0;
  m_pSonsProfile = new CYVProfile;
}

CYVCenterOfInterest::~CYVCenterOfInterest() {
  if (m_pSonsProfile != m_pProfile) delete m_pSonsProfile;
  m_pSonsProfile = nullptr;
}

bool CYVCenterOfInterest::Update(bool bRemote, bool /*bThread*/) {
  if (bRemote) {
    Notify(WM_YV_ITEM_UPDATE_REMOTE, reinterpret_cast<WPARAM>(this), 0);
    return true;
  }
  Notify(WM_YV_CATEGORY_UPDATE, reinterpret_cast<WPARAM>(this), 0);
  ComputeProfile();
  return true;
}

void CYVCenterOfInterest::BuildHistory(int /*delta*/) {
  CBaseLock lock(m_pWorkSpace);  // the walk up reads the parent lists
  std::string day, month, year;
  SplitDate(TodayText(), day, month, year);
  RecordHistory(day, month, year);
}

void CYVCenterOfInterest::RecordHistory(const std::string& day, const std::string& month, const std::string& year) {
  // The count kept up to date by the tree, equal to NumberOfSons(YVITEM_DOCUMENT).
  auto count = static_cast<std::int32_t>(m_nDocumentPaths);
  CYVHistory* record = nullptr;
  for (CYVHistory& h : m_lstHistory) {
    if (h.strDay == day && h.strMonth == month && h.strYear == year) {
      record = &h;
      break;
    }
  }
  if (record != nullptr)
    record->nCount = count;
  else if (count != 0)
    m_lstHistory.push_back(CYVHistory{day, month, year, count});
  // Up through category parents only: a query parent is not followed.
  for (CYVItem* parent : m_lstParents)
    if (parent->m_nType == YVITEM_CATEGORY)
      if (auto* category = dynamic_cast<CYVCenterOfInterest*>(parent)) category->RecordHistory(day, month, year);
}

long CYVCenterOfInterest::CreateInterShortcut(const char* url, const char* fileName, const char* iconFile,
                                              int iconIndex) {
  std::string text = "[InternetShortcut]\r\nURL=";
  text += url != nullptr ? url : "";
  text += "\r\n";
  if (iconFile != nullptr && *iconFile != '\0') {
    text += "IconFile=";
    text += iconFile;
    text += "\r\n";
  }
  if (iconIndex != -1) text += yv::FormatC("IconIndex=%i\r\n", iconIndex);
  std::string path = m_strPath + (fileName != nullptr ? fileName : "");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  written = std::fclose(file) == 0 && written;
  return written ? 1 : 0;
}

void CYVCenterOfInterest::Save(CYVTextWriter& file) {
  file.Printf("<category adv=\"%d\" path=\"%s\">\n", m_nAdv, Txt2Xml(m_strPath).c_str());
  CYVItem::Save(file);
  std::string tail;
  for (const std::string& word : m_lstRootWords) tail += "<rword>" + Txt2Xml(word) + "</rword>";
  for (const CYVHistory& h : m_lstHistory)
    tail += yv::FormatC("<hist year=\"%s\" month=\"%s\" day=\"%s\">%d</hist>\n", Txt2Xml(h.strYear).c_str(),
                        Txt2Xml(h.strMonth).c_str(), Txt2Xml(h.strDay).c_str(), h.nCount);
  for (std::int32_t uid : m_lstUIDBack) tail += yv::FormatC("<uidback >%d</uidback>", uid);
  tail += "</category>\n\n";
  file.Write(tail);
}

void CYVCenterOfInterest::LoadXML(const CYVXmlElement& element) {
  std::string value;
  if (element.GetAttribute("adv", value)) m_nAdv = yv::ParseInt(value.c_str());
  element.GetAttribute("path", m_strPath);
  element.ForEachChild([this](const CYVXmlElement& child) {
    if (child.IsNamed("item")) {
      CYVItem::LoadXML(child);
    } else if (child.IsNamed("rword")) {
      m_lstRootWords.push_back(child.GetText());
    } else if (child.IsNamed("hist")) {
      CYVHistory h;
      child.GetAttribute("year", h.strYear);
      child.GetAttribute("month", h.strMonth);
      child.GetAttribute("day", h.strDay);
      h.nCount = yv::ParseInt(child.GetText().c_str());
      m_lstHistory.push_back(std::move(h));
    } else if (child.IsNamed("uidback")) {
      m_lstUIDBack.push_back(yv::ParseInt(child.GetText().c_str()));
    }
  });
}
