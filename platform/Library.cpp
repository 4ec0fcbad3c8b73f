/// @brief Dynamic libraries over dlopen.
#include "platform/Library.h"

#include <dlfcn.h>

namespace yv {
namespace {

// Wraps the dl calls and keeps the outcome of the last Open or Symbol as one text per thread,
// emptied by a success.
thread_local std::string t_error;

void TakeError(const char* fallback) {
  // dlerror clears its text as it returns it, so a second call here would give null.
  const char* text = dlerror();
  t_error = text != nullptr ? text : fallback;
}

}  // namespace

HMODULE Library::Open(const std::string& absolutePath) {
  if (absolutePath.empty() || absolutePath[0] != '/') {
    t_error = "not an absolute path: " + absolutePath;
    return nullptr;
  }
  // Discards an error left by an earlier dl call, so TakeError cannot report it for this one.
  dlerror();
  void* handle = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    TakeError("cannot open the library");
  } else {
    t_error.clear();
  }
  return handle;
}

void* Library::Symbol(HMODULE library, const char* name) {
  if (library == nullptr || name == nullptr) {
    t_error = "no library";
    return nullptr;
  }
  dlerror();
  void* address = dlsym(library, name);
  // A name whose address is null also lands here; dlerror then has no text and the fallback is
  // stored.
  if (address == nullptr) {
    TakeError("name not found");
  } else {
    t_error.clear();
  }
  return address;
}

void Library::Close(HMODULE library) {
  if (library != nullptr) dlclose(library);
}

std::string Library::Error() { return t_error; }

}  // namespace yv
