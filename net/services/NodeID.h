/// @brief The identifier of a component among its siblings, and the terminator that ends a path.
#pragma once

#include "net/base/Serialisable.h"
#include "net/base/String.h"

namespace xnf::framework {

/// Binary form: the text written with writeString; text form: one child
/// "nodeID" holding the text. Equal when the texts hold the same bytes
/// (case matters); ordered byte by byte as signed bytes, a proper prefix
/// first. This order is the key order of a component's children.
class NodeID : public xnf::base::Serialisable {
 public:
  /// The text of the terminator.
  NodeID();
  /// Services pass their class name ("Domain", "GraphAH", ...).
  NodeID(const char* text);  // NOLINT(google-explicit-constructor): a class name stands for its identifier
  explicit NodeID(const xnf::base::String& text);
  NodeID(const NodeID& other) = default;
  NodeID& operator=(const NodeID& other) = default;

  /// The two bytes CR LF: the end of a path. No component bears it. Made
  /// when the library loads and never destroyed, so that a thread still
  /// ending as the process exits may compare with it.
  static const NodeID& terminator;

  const xnf::base::String& getText() const { return m_text; }

  bool operator==(const NodeID& other) const;
  bool operator!=(const NodeID& other) const { return !(*this == other); }
  bool operator<(const NodeID& other) const;

  void writeText(xnf::base::TextWriter& out) const override;
  void writeBinary(xnf::base::Writer& out) const override;
  void readText(xnf::base::TextReader& in) override;
  void readBinary(xnf::base::Reader& in) override;

 private:
  xnf::base::String m_text;
};

}  // namespace xnf::framework
