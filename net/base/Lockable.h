/// @brief The four operations of a lock with exclusive and shared holders.
#pragma once

namespace xnf::base {

/// Implemented by Mutex and by other objects that guards can hold. Objects
/// are never deleted through this interface, hence no virtual destructor.
class Lockable {
 public:
  virtual void lockShared() = 0;
  virtual void lock() = 0;
  virtual void unlockShared() = 0;
  virtual void unlock() = 0;

 protected:
  Lockable() = default;
  Lockable(const Lockable&) = default;
  Lockable& operator=(const Lockable&) = default;
  ~Lockable() = default;
};

}  // namespace xnf::base
