/// @brief What a readiness wait on a socket found: readable, writable, error.
#pragma once

#include <cstdint>

namespace xnf::base {

/// Three flags, each 0 or 1; all three 0 after a wait that timed out.
class SelectState {
 public:
  SelectState() = default;
  SelectState(bool readable, bool writable, bool error) { set(readable, writable, error); }

  void set(bool readable, bool writable, bool error) {
    m_readable = readable ? 1 : 0;
    m_writable = writable ? 1 : 0;
    m_error = error ? 1 : 0;
  }
  bool isReadable() const { return m_readable != 0; }
  bool isWritable() const { return m_writable != 0; }
  bool isError() const { return m_error != 0; }

 private:
  std::uint8_t m_readable = 0;
  std::uint8_t m_writable = 0;
  std::uint8_t m_error = 0;
};

}  // namespace xnf::base
