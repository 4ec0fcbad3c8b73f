/// @brief FastUnwindForChildren: children of a test started with the
/// sanitizers' fast unwinder.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

namespace yvtest {

/// While it lives, children start with the sanitizers' fast unwinder. The
/// folder's tests take full stacks on every allocation (for the program's Qt
/// D-Bus), but the stand-in server hashes a password in 100,000 rounds of
/// libcrypto, each of which allocates: with full stacks the restore takes
/// longer than the program waits for its answer. The server runs no Qt.
class FastUnwindForChildren {
 public:
  FastUnwindForChildren() {
    const char* options = std::getenv("ASAN_OPTIONS");
    if (options == nullptr) return;
    m_saved = options;
    m_had = true;
    std::string fast = m_saved;
    for (std::size_t at; (at = fast.find("fast_unwind_on_malloc=0")) != std::string::npos;) {
      fast.replace(at, std::strlen("fast_unwind_on_malloc=0"), "fast_unwind_on_malloc=1");
    }
    setenv("ASAN_OPTIONS", fast.c_str(), 1);
  }
  ~FastUnwindForChildren() {
    if (m_had) setenv("ASAN_OPTIONS", m_saved.c_str(), 1);
  }
  FastUnwindForChildren(const FastUnwindForChildren&) = delete;
  FastUnwindForChildren& operator=(const FastUnwindForChildren&) = delete;

 private:
  bool m_had = false;
  std::string m_saved;
};

}  // namespace yvtest
