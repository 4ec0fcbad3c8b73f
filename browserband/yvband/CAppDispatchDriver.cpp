/// @brief Calls of the automation object by method name, through the bus.
#include "browserband/yvband/CAppDispatchDriver.h"

namespace yvband {

// Forwards each call to the bus under the method's name, but only while attached; otherwise the
// bus is not touched and the result is false or an empty string. IsAttached tells a detached
// driver from a call that failed.
bool CAppDispatchDriver::SetVisible(bool visible) {
  return m_attached && m_bus.CallFlag("SetVisible", visible);
}

bool CAppDispatchDriver::AddHtmlDoc(const BandFrame& page, int item) {
  return m_attached && m_bus.CallPage("AddHtmlDoc", page, item);
}

bool CAppDispatchDriver::AddHtmlDocLinks(const BandFrame& page, int item) {
  return m_attached && m_bus.CallPage("AddHtmlDocLinks", page, item);
}

std::string CAppDispatchDriver::GetTopics(int item) {
  return m_attached ? m_bus.CallText("GetTopics", item) : std::string();
}

std::string CAppDispatchDriver::GetItemProfile(int item) {
  return m_attached ? m_bus.CallText("GetItemProfile", item) : std::string();
}

}  // namespace yvband
