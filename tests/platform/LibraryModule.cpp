/// @brief A tiny library for the dynamic-library tests: one name, and a
/// destructor function that says it ran.
#include <cstdlib>

extern "C" int yvlib_answer() { return 42; }

__attribute__((destructor)) static void Unloaded() {
  if (const char* flag = std::getenv("YVLIB_UNLOAD_FLAG")) {
    // The test reads the variable back after Close.
    setenv(flag, "1", 1);
  }
}
