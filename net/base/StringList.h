/// @brief An ordered list of Strings with its binary and text forms.
#pragma once

#include <vector>

#include "net/base/Serialisable.h"
#include "net/base/String.h"

namespace xnf::base {

/// Used as the list it wraps. Binary form: dword count, then each string
/// (writeString); text form: one child "element" per string. A read first
/// empties the list.
class StringList : public Serialisable, public std::vector<String> {
 public:
  using std::vector<String>::vector;

  void writeText(TextWriter& out) const override;
  void writeBinary(Writer& out) const override;
  void readText(TextReader& in) override;
  void readBinary(Reader& in) override;
};

}  // namespace xnf::base
