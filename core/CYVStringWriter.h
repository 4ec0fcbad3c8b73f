/// @brief CYVStringWriter: a text writer that collects its output in memory.
#pragma once

#include "core/CYVTextWriter.h"

#include <string>
#include <utility>

/// The written text, CR LF line ends included, in a string.
class CYVStringWriter : public CYVTextWriter {
 public:
  const std::string& GetText() const { return m_text; }
  /// Hands the text over and starts again from empty.
  std::string TakeText() { return std::exchange(m_text, std::string()); }

 protected:
  bool WriteBytes(const char* data, std::size_t size) override {
    m_text.append(data, size);
    return true;
  }

 private:
  std::string m_text;
};
