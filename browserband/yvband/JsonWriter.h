/// @brief A small JSON writer for the host's messages to the browser.
///
/// The browser reads the host's messages as UTF-8 JSON and drops the
/// connection on a malformed one, so every string is escaped and any byte
/// sequence that is not UTF-8 becomes U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace yvband {

/// Appends text as a JSON string literal, quotes included.
void AppendJsonString(std::string& out, std::string_view text);
/// The length of that literal.
std::size_t JsonStringSize(std::string_view text);

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  JsonWriter& Key(std::string_view key);
  JsonWriter& String(std::string_view value);
  JsonWriter& Int(std::int64_t value);
  JsonWriter& Bool(bool value);

  /// The text written so far; its size tells how large the message grows.
  const std::string& Text() const { return m_out; }
  std::string Take() { return std::move(m_out); }

 private:
  void Separate();

  std::string m_out;
  std::vector<bool> m_first;  // per open container: nothing written in it yet
  bool m_afterKey = false;
};

}  // namespace yvband
