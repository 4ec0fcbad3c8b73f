/// @brief Fuzz target: arbitrary bytes as a web page read by the HTML
/// subscriber. Frames and refresh targets are "downloaded" by a transport
/// that answers nothing, so no input reaches the network.
#include "core/CHttpQuery.h"
#include "core/CHttpTransport.h"
#include "core/CXmlNotify_HTML.h"
#include "core/CXmlReader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class Offline : public CHttpTransport {
 public:
  bool Perform(const CHttpRequest&, CHttpAnswer&) override { return false; }
};

bool IsWebLink(const std::string& link) {
  bool scheme = link.compare(0, 7, "http://") == 0 || link.compare(0, 8, "https://") == 0;
  return scheme && !CHttpQuery::IsLocalAddress(link);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Offline offline;
  CXmlReader::SetTransport(&offline);
  CXmlReader reader(std::string("host/dir/page.html"));
  CXmlNotify_HTML html;
  reader.setSubscriber(&html);
  reader.m_strText.assign(reinterpret_cast<const char*>(data), size);
  if (!reader.Parse(0)) __builtin_trap();
  // A web page only ever names web addresses, and its text is words and blanks.
  for (const std::string& link : html.m_lstLinks) {
    if (!IsWebLink(link)) __builtin_trap();
  }
  for (char c : html.m_strContent) {
    auto b = static_cast<unsigned char>(c);
    bool ascii = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    bool latin1Letter = b >= 0xC0 && b != 0xD7 && b != 0xF7;
    if (b != ' ' && !ascii && !latin1Letter) __builtin_trap();
  }
  return 0;
}
