/// @brief Helpers of the peer message tests: a record's body, what a receiver makes of a body, the record a message
/// holds.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/base/String.h"
#include "peerseek/CPeerMessage.h"
#include "peerseek/CPeerSearchCore.h"

namespace peertest {

/// The bytes of a literal, its NULs included, without the final one.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

/// The body a record writes ("" when it cannot be written).
inline std::string bodyOf(CPeerMessage& record) {
  std::vector<char> buffer(CPeerMessage::kBodyBufferSize);
  const unsigned n = record.write(buffer.data());
  return std::string(buffer.data(), n);
}

/// The text that carries the body under the kind and mode.
inline xnf::base::String textOf(int kind, const std::string& body, short mode = 1) {
  xnf::base::String text;
  CPeerSearchCore::buildFrame(kind, mode, body.data(), static_cast<std::uint32_t>(body.size()), text);
  return text;
}

/// What a receiver makes of the body under the kind: framed, checked and
/// read as the core does; null when dropped.
inline std::unique_ptr<CPeerMessage> received(int kind, const std::string& body, short mode = 1) {
  return CPeerSearchCore::readReceived(7, textOf(kind, body, mode));
}

/// The record read from a body, as its class.
template <class Record>
Record* as(const std::unique_ptr<CPeerMessage>& message) {
  return dynamic_cast<Record*>(message.get());
}

template <class Wire>
auto* recordOf(const std::unique_ptr<CPeerMessage>& message) {
  auto* wire = dynamic_cast<Wire*>(message.get());
  return wire == nullptr ? nullptr : wire->record();
}

}  // namespace peertest
