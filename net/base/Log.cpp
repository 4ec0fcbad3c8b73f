/// @brief The process-wide trace log on standard output.
#include "net/base/Log.h"

#include <ctime>
#include <iostream>

#include "net/base/Thread.h"

namespace xnf::base {

// The static is built on the first call, and the language guarantees a single initialisation even
// when several threads trace at once.
Log& Log::instance() {
  static Log log;
  return log;
}

void Log::write(const String& text, const String& level, const String& threadId, std::uint16_t /*maskSet*/) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char time[32];
  std::strftime(time, sizeof time, "%d-%m-%y %H:%M:%S", &local);

  // The whole line is put together before the lock is taken, so threads wait for each other only
  // during the output, where one write keeps lines unmixed.
  String line(time);
  line += "\t[";
  line += threadId;
  line += "] \t";
  line += level;
  line += "\t";
  line += text;
  line.append('\n');

  std::lock_guard<std::mutex> guard(m_lock);
  std::cout.write(line.data(), line.length());
  std::cout.flush();
}

void Log::trace(const String& className, const String& method, const String& message) {
  instance().write(className + "\t" + method + "\t" + message, "TRACE", Thread::currentThreadIdText(), 0);
}

}  // namespace xnf::base
