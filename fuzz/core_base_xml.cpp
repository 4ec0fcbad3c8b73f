/// @brief Fuzz target: arbitrary bytes (a gzip stream or plain text) as a
/// base file read by the XML reader; whatever it takes is saved again and
/// must give a well-formed text. The reader's check of a text and its
/// reading element by element must agree with the parser's whole parse.
#include "core/CYVBaseFile.h"
#include "core/CYVBinaryReader.h"
#include "core/CYVStringWriter.h"
#include "core/CYVWorkSpace.h"
#include "core/CYVXmlDocument.h"
#include "tests/core/XmlDump.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CYVWorkSpace* base = new CYVWorkSpace;  // one base, emptied by each read
  std::string text(reinterpret_cast<const char*>(data), size);
  if (CYVBaseFile::IsGzip(text)) {
    std::string inflated;
    if (!CYVBaseFile::Inflate(text, inflated)) return 0;
    text.swap(inflated);
  }
  {
    // Checked and read where it stands, or parsed whole: the same verdict
    // and, when it is taken, the same elements and values.
    std::string whole = text, opened = text;
    CYVXmlDocument parsed, standing;
    bool parses = parsed.ParseInPlace(whole);
    if (standing.OpenInPlace(opened, std::size_t{1} << 40) != parses) __builtin_trap();
    if (parses) {
      std::string a, b;
      yvtest::DumpXml(*parsed.Root(), 0, a);
      yvtest::DumpXml(*standing.Root(), 0, b);
      if (a != b) __builtin_trap();
    } else if (opened != text) {
      __builtin_trap();  // a text refused is left as it was
    }
  }
  int result;
  try {
    result = base->LoadWorkSpaceXML("fuzz.yvs", text);
  } catch (const CYVFileError&) {
    // A damaged base: the load goes to its recovery path. The base must
    // still be usable (emptied by the next read).
    return 0;
  }
  if (result != 1 && result != -1) __builtin_trap();
  if (result == -1) return 0;
  if (base->m_pRoot == nullptr || base->m_trie.m_ppIndex != nullptr) __builtin_trap();
  // What was read is written again as a text that the next load can parse:
  // no byte of a name or a value can make it ill-formed.
  CYVStringWriter out;
  base->SaveXML(out, false);
  std::string saved = out.GetText();
  CYVXmlDocument document;
  if (!document.ParseInPlace(saved)) __builtin_trap();
  return 0;
}
