/// @brief A node of a keyed text tree that values write their fields into.
#pragma once

namespace xnf::base {

class String;
class Writer;

/// Each field goes into a named child through one Writer slot. A child
/// writer's writeObject makes the object write its text form under that
/// child. Nothing in the system implements this; only the binary form
/// travels.
class TextWriter {
 public:
  virtual ~TextWriter();
  /// A writer for a new child of that name.
  virtual Writer& child(const String& name) = 0;

 protected:
  TextWriter() = default;
  TextWriter(const TextWriter&) = default;
  TextWriter& operator=(const TextWriter&) = default;
};

}  // namespace xnf::base
