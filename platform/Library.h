/// @brief Dynamic libraries: open one by its absolute path, look a name up
/// in it, close it, and the loader's error text.
#pragma once

#include <string>

/// A loaded library, or null.
using HMODULE = void*;

namespace yv {

/// Plug-ins are opened only by absolute path, never through the loader's
/// search order, so that no other library of the same name on
/// LD_LIBRARY_PATH or in the system folders is taken in their place.
struct Library {
  /// dlopen with RTLD_NOW | RTLD_LOCAL: every symbol is resolved at once, so
  /// a library that misses one fails here and not at its first call, and its
  /// names never bind another library's. A path that is not absolute is
  /// refused. Null on failure; Error() then says why.
  static HMODULE Open(const std::string& absolutePath);
  /// The address of the name in the library; null when it is missing (or
  /// for a null library).
  static void* Symbol(HMODULE library, const char* name);
  /// Closes the library (null is allowed). The library's destructor
  /// functions run when this was its last reference.
  static void Close(HMODULE library);
  /// The loader's text for the last failure of Open or Symbol on the
  /// calling thread; empty when there was none.
  static std::string Error();
};

}  // namespace yv
