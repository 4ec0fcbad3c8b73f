/// @brief Binding YVPageSeek.
#include "app/CPageSeekPlugin.h"

#include "core/CXmlNotify_WPM.h"
#include "core/CXmlReader.h"

CPageSeekPlugin::CPageSeekPlugin() = default;

bool CPageSeekPlugin::Load(const std::string& /*installFolder*/, CYVWorkSpace* base) {
  if (!CPluginLibrary::Load(kFileName) || !BindEntries(*this)) return false;
  CXmlReader reader(PluginPath("YVPageSeek.dat.txt"));
  CXmlNotify_WPM notify;
  notify.m_pWorkSpace = base;
  reader.setSubscriber(&notify);
  if (reader.Load("", "")) reader.Parse(0);
  // The subscriber frees what it made except the tree in m_pResult, which
  // passes to the plug-in here.
  fSetCIAdd(notify.m_pResult);
  return true;
}
