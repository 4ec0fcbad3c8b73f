/// @brief Holds one process-wide object that is made and destroyed explicitly.
#pragma once

#include <atomic>

namespace xnf::base {

/// The holder itself is constant-initialised and trivially destructible, so
/// it exists before any code runs and nothing of it runs at static
/// destruction: the object lives from create to destroy, which the library's
/// load and unload call in a fixed order. Never destroyed, it is simply left
/// to the end of the process.
template <class T>
class ProcessWide {
 public:
  using Factory = T* (*)();

  constexpr explicit ProcessWide(Factory factory) : m_factory(factory) {}
  ProcessWide(const ProcessWide&) = delete;
  ProcessWide& operator=(const ProcessWide&) = delete;

  /// Makes the object unless it exists, and returns it.
  T& create() {
    if (T* const existing = get()) return *existing;
    T* const made = m_factory();
    T* existing = nullptr;
    if (m_object.compare_exchange_strong(existing, made)) return *made;
    delete made;
    return *existing;
  }

  /// The object, or null before create and after destroy.
  T* get() const { return m_object.load(); }

  /// Destroys the object (its destructor ends its thread); does nothing when
  /// there is none, so a second shut-down is harmless. Callers make sure no
  /// other thread still uses the object.
  void destroy() { delete m_object.exchange(nullptr); }

 private:
  const Factory m_factory;
  std::atomic<T*> m_object{nullptr};
};

}  // namespace xnf::base
