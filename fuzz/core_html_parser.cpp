/// @brief Fuzz target: arbitrary bytes as a web page, decoded as the reader
/// decodes a download (the first byte picks the answer's charset) and read
/// by the HTML subscriber. Frames and refresh targets are "downloaded" by a
/// transport that answers nothing, so no input reaches the network.
#include "core/CHttpQuery.h"
#include "core/CHttpTransport.h"
#include "core/CTextDecoder.h"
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
  static const char* const kCharsets[] = {"", "UTF-8", "ISO-8859-1", "UTF-16LE", "UTF-16BE", "Shift_JIS",
                                          "GB18030", "KOI8-R", "UTF-32", "x-bogus"};
  if (size == 0) return 0;
  const char* given = kCharsets[data[0] % (sizeof kCharsets / sizeof kCharsets[0])];
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!CTextDecoder::Decode(bytes, given, true)) return 0;
  // Every byte of the upper half is a Latin-1 character's: no C1 control.
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 && b < 0xA0) __builtin_trap();
  }
  reader.m_strText = std::move(bytes);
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
