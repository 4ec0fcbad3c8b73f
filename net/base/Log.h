/// @brief The process-wide trace log on standard output.
#pragma once

#include <cstdint>
#include <mutex>

#include "net/base/String.h"

namespace xnf::base {

/// Each line is the local time "DD-MM-YY HH:MM:SS", a tab, the thread id in
/// brackets followed by a blank, a tab, the level, a tab and the text, and
/// each reaches standard output whole whatever the number of threads
/// writing. Nothing in the system registers other outputs, listeners or
/// levels, so every line goes to standard output and no routing table is
/// kept.
class Log {
 public:
  static Log& instance();

  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  /// maskSet selects a set of output masks per level; 0 at every call.
  void write(const String& text, const String& level, const String& threadId, std::uint16_t maskSet);

  /// The framework's trace: class, tab, method, tab, message at level
  /// "TRACE" with the calling thread's id.
  static void trace(const String& className, const String& method, const String& message);

 private:
  Log() = default;

  std::mutex m_lock;
};

}  // namespace xnf::base
