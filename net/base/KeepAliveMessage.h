/// @brief Base of the keep-alive messages: a kind written as a dword, a name.
#pragma once

#include <cstdint>

#include "net/base/Serialisable.h"

namespace xnf::base {

/// Only ever written: binary form the dword kind, the packet kind it is
/// received as; text form child "type" holding the name.
class KeepAliveMessage : public SerialOutput {
 public:
  void writeText(TextWriter& out) const override;
  void writeBinary(Writer& out) const override;

 protected:
  KeepAliveMessage(std::uint32_t kind, const char* name) : m_kind(kind), m_name(name) {}

 private:
  const std::uint32_t m_kind;
  const char* const m_name;
};

}  // namespace xnf::base
