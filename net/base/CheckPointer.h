/// @brief checkPointer: a null pointer becomes ENullPtr.
#pragma once

#include "net/base/Exception.h"

namespace xnf::base {

/// Returns the pointer; throws ENullPtr when it is null.
template <class T>
T* checkPointer(T* pointer) {
  if (pointer == nullptr) throw ENullPtr();
  return pointer;
}

}  // namespace xnf::base
