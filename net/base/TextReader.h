/// @brief A node of a keyed text tree that values read their fields from.
#pragma once

#include <cstdint>

namespace xnf::base {

class Reader;
class String;

class TextReader {
 public:
  virtual ~TextReader();
  /// Number of children of that name.
  virtual std::uint32_t count(const String& name) = 0;
  /// A reader for the next child of that name.
  virtual Reader& child(const String& name) = 0;

 protected:
  TextReader() = default;
  TextReader(const TextReader&) = default;
  TextReader& operator=(const TextReader&) = default;
};

}  // namespace xnf::base
