/// @brief Base of the keep-alive messages: a kind written as a dword, a name.
#include "net/base/KeepAliveMessage.h"

#include "net/base/String.h"
#include "net/base/TextWriter.h"
#include "net/base/Writer.h"

namespace xnf::base {

void KeepAliveMessage::writeText(TextWriter& out) const { out.child("type").writeString(m_name); }

void KeepAliveMessage::writeBinary(Writer& out) const { out.writeDword(m_kind); }

}  // namespace xnf::base
