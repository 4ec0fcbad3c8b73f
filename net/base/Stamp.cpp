/// @brief The stamp of a routed message: 32-bit wall-clock milliseconds and a count.
#include "net/base/Stamp.h"

#include <atomic>
#include <chrono>

#include "net/base/Reader.h"
#include "net/base/String.h"
#include "net/base/TextReader.h"
#include "net/base/TextWriter.h"
#include "net/base/Writer.h"

namespace xnf::base {

namespace {

// Shared by all stamps; null stands for the wall clock. Being atomic, it can be replaced while
// other threads take the time.
std::atomic<Stamp::Clock> g_clock{nullptr};

}  // namespace

std::uint32_t Stamp::wallClockMs() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  // Keeps the low 32 bits, so the value starts again about every 49.7 days: 4294967301 ms becomes
  // 5.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms.count()));
}

void Stamp::setClock(Clock clock) { g_clock.store(clock); }

std::uint32_t Stamp::now() {
  // Loaded once, so the pointer tested is also the one called, even when setClock runs in between.
  const Clock clock = g_clock.load();
  return clock != nullptr ? clock() : wallClockMs();
}

Stamp::Stamp() : m_time(now()), m_count(1) {}

Stamp::Stamp(std::uint32_t time, std::uint32_t count) : m_time(time), m_count(count) {}

// Widened before the shift, because a 32-bit value cannot be shifted by 32. Time 1 and count 2
// give 4294967298.
std::uint64_t Stamp::getValue() const { return (static_cast<std::uint64_t>(m_time) << 32) | m_count; }

std::uint64_t Stamp::next() {
  // Two calls within one millisecond still differ, through the count.
  ++m_count;
  m_time = now();
  return getValue();
}

void Stamp::set(std::uint32_t time, std::uint32_t count) {
  m_time = time;
  m_count = count;
}

void Stamp::writeText(TextWriter& out) const {
  out.child("time").writeDword(m_time);
  out.child("count").writeDword(m_count);
}

void Stamp::writeBinary(Writer& out) const {
  out.writeDword(m_time);
  out.writeDword(m_count);
}

void Stamp::readText(TextReader& in) {
  in.child("time").readDword(m_time);
  in.child("count").readDword(m_count);
}

void Stamp::readBinary(Reader& in) {
  // The order must match writeBinary.
  in.readDword(m_time);
  in.readDword(m_count);
}

}  // namespace xnf::base
