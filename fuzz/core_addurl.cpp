/// @brief Fuzz target: link resolution. The input is a document address, a
/// line break, and a link found in that document.
#include "core/CHttpQuery.h"
#include "core/CXmlNotify_HTML.h"
#include "core/CXmlReader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class Probe : public CXmlNotify_HTML {
 public:
  using CXmlNotify::ResolveURL;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t newline = input.find('\n');
  if (newline == std::string::npos) return 0;
  CXmlReader reader(input.substr(0, newline));
  Probe probe;
  reader.setSubscriber(&probe);
  std::string link = input.substr(newline + 1);
  if (!probe.ResolveURL(link)) return 0;
  if (link.empty()) __builtin_trap();
  // The link's own bytes are checked; the document's address is what it is.
  auto printable = [](const std::string& text) {
    for (char c : text) {
      auto b = static_cast<unsigned char>(c);
      if (b < 0x20 || b > 0x7F) return false;
    }
    return true;
  };
  if (printable(reader.m_strBase) && !printable(link)) __builtin_trap();
  // Only a local document's links may be local paths.
  bool localDocument = !reader.m_strBase.empty() && reader.m_strBase[0] == '/';
  if (!localDocument) {
    bool scheme = link.compare(0, 7, "http://") == 0 || link.compare(0, 8, "https://") == 0;
    if (!scheme || CHttpQuery::IsLocalAddress(link)) __builtin_trap();
  }
  return 0;
}
