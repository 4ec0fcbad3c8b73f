/// @brief The stamp of a routed message: 32-bit wall-clock milliseconds and a count.
#pragma once

#include <cstdint>

#include "net/base/Serialisable.h"

namespace xnf::base {

/// Binary form: dword time, dword count; text form: children "time" and
/// "count". The value time * 2^32 + count keys the router's duplicate cache.
class Stamp : public Serialisable {
 public:
  /// Source of the millisecond clock; tests install their own.
  using Clock = std::uint32_t (*)();

  /// Time = the clock now, count = 1.
  Stamp();
  Stamp(std::uint32_t time, std::uint32_t count);

  std::uint64_t getValue() const;
  /// Adds 1 to the count, takes the clock again, returns the new value.
  std::uint64_t next();
  std::uint32_t getTime() const { return m_time; }
  std::uint32_t getCount() const { return m_count; }
  void set(std::uint32_t time, std::uint32_t count);

  /// Seconds since 1970 * 1000 + milliseconds of the wall clock, in 32 bits
  /// (it wraps): the value is on the wire, so it is the wall clock, not a
  /// monotonic one.
  static std::uint32_t wallClockMs();
  /// The clock that stamps use; null restores the wall clock.
  static void setClock(Clock clock);

  void writeText(TextWriter& out) const override;
  void writeBinary(Writer& out) const override;
  void readText(TextReader& in) override;
  void readBinary(Reader& in) override;

 private:
  static std::uint32_t now();

  std::uint32_t m_time;
  std::uint32_t m_count;
};

}  // namespace xnf::base
