/// @brief A keyed text tree for the tests of the values' text forms.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/base/Exception.h"
#include "net/base/Serialisable.h"
#include "net/base/String.h"
#include "net/base/TextReader.h"
#include "net/base/TextWriter.h"

namespace nettest {

/// A keyed text tree of the kind the text forms are meant for: each node
/// holds a text and named children in order.
struct TextNode {
  std::string text;
  std::vector<std::pair<std::string, std::unique_ptr<TextNode>>> children;

  std::string dump() const {
    std::string out;
    for (const auto& [name, node] : children) {
      if (!out.empty()) out += " ";
      out += name + (node->children.empty() ? "=" + node->text : "{" + node->dump() + "}");
    }
    return out;
  }
};

class TreeWriter : public xnf::base::String, public xnf::base::TextWriter {
 public:
  explicit TreeWriter(TextNode& node) : m_node(node) {}
  xnf::base::Writer& child(const xnf::base::String& name) override {
    m_node.children.emplace_back(name.toCString(), std::make_unique<TextNode>());
    m_writers.push_back(std::make_unique<TreeWriter>(*m_node.children.back().second));
    return *m_writers.back();
  }
  void writeObject(const xnf::base::SerialOutput& object) override { object.writeText(*this); }
  void writeString(const xnf::base::String& value) override { m_node.text = value.toCString(); }
  void writeDword(std::uint32_t value) override { m_node.text = std::to_string(value); }
  void writeRaw(const void* bytes, std::int32_t count) override {
    m_node.text.assign(static_cast<const char*>(bytes), static_cast<std::size_t>(count));
  }

 private:
  TextNode& m_node;
  std::vector<std::unique_ptr<TreeWriter>> m_writers;
};

class TreeReader : public xnf::base::String, public xnf::base::TextReader {
 public:
  explicit TreeReader(const TextNode& node) : m_node(node) {}
  std::uint32_t count(const xnf::base::String& name) override {
    std::uint32_t n = 0;
    for (const auto& entry : m_node.children) n += entry.first == name.toCString() ? 1 : 0;
    return n;
  }
  xnf::base::Reader& child(const xnf::base::String& name) override {
    std::size_t& next = m_next[name.toCString()];
    for (; next < m_node.children.size(); ++next) {
      if (m_node.children[next].first == name.toCString()) {
        m_readers.push_back(std::make_unique<TreeReader>(*m_node.children[next++].second));
        return *m_readers.back();
      }
    }
    throw xnf::base::Exception();
  }
  void readObject(xnf::base::SerialInput& object) override { object.readText(*this); }
  void readString(xnf::base::String& value) override { value = m_node.text.c_str(); }
  void readDword(std::uint32_t& value) override { value = static_cast<std::uint32_t>(std::stoul(m_node.text)); }
  /// The node's text as bytes, from where the last raw read stopped.
  void readRaw(void* bytes, std::int32_t count) override {
    const auto n = static_cast<std::size_t>(count);
    if (n > m_node.text.size() - m_raw) throw xnf::base::Exception();
    std::memcpy(bytes, m_node.text.data() + m_raw, n);
    m_raw += n;
  }

 private:
  const TextNode& m_node;
  std::map<std::string, std::size_t> m_next;
  std::vector<std::unique_ptr<TreeReader>> m_readers;
  std::size_t m_raw = 0;
};

/// Writes the value's text form, reads it back into fresh, and returns the
/// tree as "name=text name{...}".
inline std::string textRoundTrip(const xnf::base::Serialisable& value, xnf::base::Serialisable& fresh) {
  TextNode root;
  TreeWriter writer(root);
  value.writeText(writer);
  TreeReader reader(root);
  fresh.readText(reader);
  return root.dump();
}

}  // namespace nettest
