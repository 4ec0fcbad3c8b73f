/// @brief CYVQuery: refresh, launch and stop of a run, parameter records.
#include "core/CYVQuery.h"

#include "core/CParamDB.h"
#include "core/CYVWorkSpace.h"
#include "platform/Messages.h"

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
    CBaseLock lock(m_pWorkSpace);
    for (CYVItem* son : m_lstSons) son->m_bNew = false;
  }
  m_nStatus = YVQUERY_RUNNING;
  std::string line = "Lancement : " + pluginName;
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
  for (CParamDB* record : m_lstParamDB)
    if (record != nullptr && record->m_strName == name) return record;
  return nullptr;
}
