/// @brief One reference to a reference-counted object (a packet, a route), released with its holder.
#pragma once

#include <utility>

namespace xnf::framework {

/// The Router's bound calls carry their packets and routes in these, so a
/// call that is dropped unrun (its Router going) still gives its
/// references back. T has addRef and release.
template <class T>
class Counted {
 public:
  Counted() = default;
  /// Takes over a reference the caller holds.
  static Counted adopt(T* object) { return Counted(object); }
  /// Adds a reference of its own.
  static Counted share(T* object) {
    if (object != nullptr) object->addRef();
    return Counted(object);
  }

  Counted(const Counted& other) : m_object(other.m_object) {
    if (m_object != nullptr) m_object->addRef();
  }
  Counted(Counted&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  Counted& operator=(Counted other) noexcept {
    std::swap(m_object, other.m_object);
    return *this;
  }
  ~Counted() { reset(); }

  T* get() const { return m_object; }
  T* operator->() const { return m_object; }
  T& operator*() const { return *m_object; }
  explicit operator bool() const { return m_object != nullptr; }

  /// Gives the reference up to the caller.
  T* detach() { return std::exchange(m_object, nullptr); }

  void reset() {
    if (m_object != nullptr) std::exchange(m_object, nullptr)->release();
  }

 private:
  explicit Counted(T* object) : m_object(object) {}

  T* m_object = nullptr;
};

}  // namespace xnf::framework
