/// @brief Fuzz target: arbitrary bytes as a search engine's result list
/// read by the result-list subscriber (CDATA sections, url, redir, cost).
#include "core/CHttpQuery.h"
#include "core/CHttpTransport.h"
#include "core/CXmlNotify_RES.h"
#include "core/CXmlReader.h"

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
  CXmlReader reader(std::string("engine/search?q=x"));
  CXmlNotify_RES res;
  reader.setSubscriber(&res);
  reader.m_strText.assign(reinterpret_cast<const char*>(data), size);
  if (!reader.Parse(0)) __builtin_trap();
  for (const std::string& link : res.m_lstLinks) {
    if (link.empty() || CHttpQuery::IsLocalAddress(link)) __builtin_trap();
  }
  return 0;
}
