/// @brief CYVQuery: refresh, launch and stop of a run, parameter records.
#include "core/CYVQuery.h"

#include "core/CParamDB.h"
#include "core/CYVQueryPlugin.h"
#include "core/CYVTextWriter.h"
#include "core/CYVWorkSpace.h"
#include "core/CYVXmlElement.h"
#include "platform/Messages.h"
#include "platform/Text.h"

// Keeps a query's run state and its XML form. Launch and Stop bracket a run: each sets m_nStatus
// before it notifies the program, so a handler that reads the status finds the new one. Save and
// LoadXML mirror each other through the same attribute names and slot order, leaving the item part
// to CYVItem and each plug-in block to the object in its slot.
CYVQuery::CYVQuery(CYVWorkSpace* base) : CYVCenterOfInterest(base) {
  m_nType = YVITEM_QUERY;
  m_bVisible = 0;
}

CYVQuery::~CYVQuery() = default;  // the slots and the records belong to the plug-ins

bool CYVQuery::Update(bool bRemote, bool /*bThread*/) {
  if (!bRemote) return false;
  Notify(WM_YV_ITEM_UPDATE_REMOTE, reinterpret_cast<WPARAM>(this), 0);
  return true;
}

void CYVQuery::Launch(const std::string& pluginName) {
  {
    // The inner block ends the lock's scope after the walk over the sons, so it is no longer held
    // when the notice goes out.
    CBaseLock lock(m_pWorkSpace);
    for (CYVItem* son : m_lstSons) son->m_bNew = false;
  }
  m_nStatus = YVQUERY_RUNNING;
  std::string line = "Lancement : " + pluginName;
  // The message carries the address of a local string, which is gone once Launch returns.
  Notify(WM_YV_LOG_TEXT, reinterpret_cast<WPARAM>(&line), 0);
}

void CYVQuery::Stop() {
  m_nStatus = YVQUERY_STOPPED;
  m_nStepTotal = 0;
  SetStep(1);
  Notify(WM_YV_QUERY_STOPPED, reinterpret_cast<WPARAM>(this), 0);
  std::string line = "Arret de la requete : " + m_strName;
  Notify(WM_YV_LOG_TEXT, reinterpret_cast<WPARAM>(&line), 0);
  if (m_pWorkSpace != nullptr) m_pWorkSpace->UpdateItemProfiles();
}

CParamDB* CYVQuery::FindParamDB(const std::string& name) {
  // Null entries are passed over, and the comparison is case-sensitive.
  for (CParamDB* record : m_lstParamDB)
    if (record != nullptr && record->m_strName == name) return record;
  return nullptr;
}

void CYVQuery::Save(CYVTextWriter& file) {
  file.Printf(
      "<query equation=\"%s\" force=\"%d\" status=\"%d\" bper=\"%d\" per=\"%d\" nper=\"%d\" btitle=\"%d\" burl=\"%d\" "
      "bcontent=\"%d\" bresume=\"%d\" bpdf=\"%d\" bdoc=\"%d\" bhtm=\"%d\" both=\"%d\" >\n",
      Txt2Xml(m_strEquation).c_str(), m_nForce, m_nStatus, m_bPeriodic ? 1 : 0, m_nPeriod, m_nPeriods, m_bTitle ? 1 : 0,
      m_bURL ? 1 : 0, m_bContent ? 1 : 0, m_bResume ? 1 : 0, m_bPDF ? 1 : 0, m_bDOC ? 1 : 0, m_bHTM ? 1 : 0,
      m_bOther ? 1 : 0);
  CYVItem::Save(file);
  // Indexed by the YVPLUGIN_ constants, so the order must follow that enum, as must both arrays in
  // LoadXML.
  CYVQueryPlugin* const slots[] = {m_pPluginSE, m_pPluginPP, m_pPluginDB, m_pPluginWS, m_pPluginWP};
  for (int slot = YVPLUGIN_SE; slot <= YVPLUGIN_WP; ++slot) {
    CYVQueryPlugin* plugin = slots[slot];
    if (plugin != nullptr && plugin->m_bActive) plugin->Save(file, slot == YVPLUGIN_DB ? this : nullptr);
  }
  file.Write("</query>\n");
}

void CYVQuery::LoadXML(const CYVXmlElement& element) {
  std::string value;
  element.GetAttribute("equation", m_strEquation);
  // An attribute that is absent leaves its member as it was, so an element without "per" keeps the
  // current m_nPeriod.
  auto number = [&element, &value](const char* name, std::int32_t& member) {
    if (element.GetAttribute(name, value)) member = yv::ParseInt(value.c_str());
  };
  auto flag = [&element, &value](const char* name, bool& member) {
    if (element.GetAttribute(name, value)) member = yv::ParseInt(value.c_str()) != 0;
  };
  number("force", m_nForce);
  number("status", m_nStatus);
  flag("bper", m_bPeriodic);
  number("per", m_nPeriod);
  number("nper", m_nPeriods);
  flag("btitle", m_bTitle);
  flag("burl", m_bURL);
  flag("bcontent", m_bContent);
  flag("bresume", m_bResume);
  flag("bpdf", m_bPDF);
  flag("bdoc", m_bDOC);
  flag("bhtm", m_bHTM);
  flag("both", m_bOther);
  static constexpr const char* kBlocks[] = {"qpluginSE", "qpluginPP", "qpluginDB", "qpluginWS", "qpluginWP"};
  element.ForEachChild([this](const CYVXmlElement& child) {
    if (child.IsNamed("item")) {
      CYVItem::LoadXML(child);
      return;
    }
    CYVQueryPlugin* const slots[] = {m_pPluginSE, m_pPluginPP, m_pPluginDB, m_pPluginWS, m_pPluginWP};
    // For a "qpluginDB" child, slots 0 and 1 do not match and slot 2 hands it to m_pPluginDB,
    // whether or not that object is active. A child of an unknown name matches nothing and is
    // ignored.
    for (int slot = YVPLUGIN_SE; slot <= YVPLUGIN_WP; ++slot) {
      if (!child.IsNamed(kBlocks[slot])) continue;
      // The plug-in of an empty slot is not loaded here: its block is dropped.
      if (slots[slot] != nullptr) slots[slot]->LoadXML(child, this);
      return;
    }
  });
}
