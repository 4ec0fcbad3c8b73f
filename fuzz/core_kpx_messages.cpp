/// @brief Fuzz target: arbitrary bytes as a change message applied to a
/// small base (nested elements, repeated and unknown identifiers, unclosed
/// elements). Nothing of the base may be freed by the message, and the base
/// must still empty itself cleanly afterwards.
#include "core/CHttpTransport.h"
#include "core/CXmlNotify_KPX.h"
#include "core/CXmlReader.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class Offline : public CHttpTransport {
 public:
  bool Perform(const CHttpRequest&, CHttpAnswer&) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Offline offline;
  CXmlReader::SetTransport(&offline);
  CYVWorkSpace base;
  CYVCenterOfInterest* root = base.NewCategory();
  base.m_pRoot = root;
  base.AddItem(root);
  auto* sport = new CYVCenterOfInterest(&base);
  sport->m_nIdent = 12;
  base.AddItem(sport);
  root->SonAttach(sport, true);
  auto* match = new CYVDocument(&base);
  match->m_nIdent = 40;
  base.AddItem(match);
  sport->SonAttach(match, true);
  {
    CXmlNotify_KPX notify;
    notify.m_pWorkSpace = &base;
    CXmlReader reader(std::string("/message.xml"));
    reader.setSubscriber(&notify);
    reader.m_strText.assign(reinterpret_cast<const char*>(data), size);
    reader.Parse(0);
  }
  // Every item the message met is still the base's, and still readable.
  for (CYVItem* item : base.m_arItems)
    if (base.FindItemByIdent(item->m_nIdent) == nullptr) __builtin_trap();
  return 0;
}
