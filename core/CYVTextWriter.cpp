/// @brief CYVTextWriter: line-end translation and C-locale formatting.
#include "core/CYVTextWriter.h"

#include "platform/Text.h"

#include <cstdarg>
#include <string>
#include <utility>

// Cuts text at its newlines and passes the runs to WriteBytes, with m_bFailed shared by all three
// methods so that the first failure stops later output.
bool CYVTextWriter::Write(std::string_view text) {
  while (!m_bFailed && !text.empty()) {
    // For "a\nb", end is 1: "a" and CR LF go out, then "b" is written and the loop ends.
    std::size_t end = text.find('\n');
    std::size_t run = end == std::string_view::npos ? text.size() : end;
    if (run != 0 && !WriteBytes(text.data(), run)) m_bFailed = true;
    if (end == std::string_view::npos) break;
    if (!m_bFailed && !WriteBytes("\r\n", 2)) m_bFailed = true;
    text.remove_prefix(end + 1);
  }
  return !m_bFailed;
}

bool CYVTextWriter::Printf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = yv::VFormatC(format, args);
  va_end(args);
  return Write(text);
}

bool CYVTextWriter::WriteWritten(std::string&& bytes) {
  // Bypasses Write, which would turn each CR LF into CR CR LF.
  if (!m_bFailed && !bytes.empty() && !WriteBlock(std::move(bytes))) m_bFailed = true;
  return !m_bFailed;
}
