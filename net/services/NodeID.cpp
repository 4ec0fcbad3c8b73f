/// @brief The identifier of a component among its siblings, and the terminator that ends a path.
#include "net/services/NodeID.h"

#include <cstdint>
#include <cstring>

#include "net/base/ProcessObjects.h"
#include "net/base/Reader.h"
#include "net/base/TextReader.h"
#include "net/base/TextWriter.h"
#include "net/base/Writer.h"

namespace xnf::framework {

using xnf::base::String;

namespace {

constexpr char kTerminatorText[] = "\r\n";

}  // namespace

// Kept to the end of the process (freed with the module that carries it).
const NodeID& NodeID::terminator = *xnf::base::ProcessObjects::keep(new NodeID());

NodeID::NodeID() : m_text(kTerminatorText) {}

NodeID::NodeID(const char* text) : m_text(text) {}

NodeID::NodeID(const String& text) : m_text(text) {}

bool NodeID::operator==(const NodeID& other) const {
  return m_text.length() == other.m_text.length() &&
         std::memcmp(m_text.data(), other.m_text.data(), static_cast<std::size_t>(m_text.length())) == 0;
}

bool NodeID::operator<(const NodeID& other) const {
  const std::int32_t common = m_text.length() < other.m_text.length() ? m_text.length() : other.m_text.length();
  for (std::int32_t i = 0; i < common; ++i) {
    const auto a = static_cast<std::int8_t>(m_text[i]);
    const auto b = static_cast<std::int8_t>(other.m_text[i]);
    if (a != b) return a < b;
  }
  return m_text.length() < other.m_text.length();
}

void NodeID::writeText(xnf::base::TextWriter& out) const { out.child("nodeID").writeString(m_text); }

void NodeID::writeBinary(xnf::base::Writer& out) const { out.writeString(m_text); }

void NodeID::readText(xnf::base::TextReader& in) { in.child("nodeID").readString(m_text); }

void NodeID::readBinary(xnf::base::Reader& in) { in.readString(m_text); }

}  // namespace xnf::framework
