/// @brief CYVTextWriter: the text output that the base file and the query
/// plug-ins write their elements to, with CR LF line ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Text output in the manner of a file opened in text mode on the system the
/// base file comes from: every "\n" written goes out as "\r\n", so writers
/// write plain "\n" and the file gets its CR LF line ends. Bytes other than
/// "\n" pass unchanged (model text is ISO 8859-1); Printf formats numbers in
/// the C locale whatever the process locale is.
///
/// The base file provides WriteBytes (its output, in memory before it is
/// compressed); a query plug-in's block is written with Write and Printf.
/// A failed write is remembered: later writes are skipped and Failed() tells
/// the owner, which then treats the whole output as lost.
class CYVTextWriter {
 public:
  CYVTextWriter() = default;
  virtual ~CYVTextWriter() = default;
  CYVTextWriter(const CYVTextWriter&) = delete;
  CYVTextWriter& operator=(const CYVTextWriter&) = delete;

  /// Writes the text, each "\n" as "\r\n". False once any write has failed.
  bool Write(std::string_view text);
  /// printf-style, in the C locale, then as Write.
  bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  /// Text that another writer already gave its file form (CR LF line ends),
  /// handed over whole: parts of one file written apart, one after the other.
  bool WriteWritten(std::string&& bytes);

  bool Failed() const { return m_bFailed; }

 protected:
  /// Writes the bytes as they are; false when they could not be written.
  virtual bool WriteBytes(const char* data, std::size_t size) = 0;
  /// The same with bytes the writer may keep; by default WriteBytes.
  virtual bool WriteBlock(std::string&& bytes) { return WriteBytes(bytes.data(), bytes.size()); }

 private:
  bool m_bFailed = false;
};
