/// @brief The band's driver of the program's automation object.
///
/// It holds the program once attached; a driver that holds nothing does
/// nothing and gives empty results, as the band expects when the program
/// could not be reached.
#pragma once

#include <string>

#include "browserband/yvband/IProgramBus.h"

namespace yvband {

class CAppDispatchDriver {
 public:
  explicit CAppDispatchDriver(IProgramBus& bus) : m_bus(bus) {}

  void Attach() { m_attached = true; }
  void Release() { m_attached = false; }
  bool IsAttached() const { return m_attached; }

  bool SetVisible(bool visible);
  bool AddHtmlDoc(const BandFrame& page, int item);
  bool AddHtmlDocLinks(const BandFrame& page, int item);
  std::string GetTopics(int item);
  std::string GetItemProfile(int item);

 private:
  IProgramBus& m_bus;
  bool m_attached = false;
};

}  // namespace yvband
