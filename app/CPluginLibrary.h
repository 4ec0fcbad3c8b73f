/// @brief CPluginLibrary: the base of the plug-in wrappers, which holds the
/// loaded library, and where the plug-ins are looked for.
#pragma once

#include "app/PluginStub.h"
#include "platform/Library.h"

#include <string>
#include <type_traits>

/// A wrapper is made empty (every entry point its PluginStub), loaded once
/// at start-up and destroyed with the application object, which frees its
/// library. Calling an entry point never tests whether the plug-in loaded:
/// an absent plug-in answers every call with false through its stubs.
///
/// Plug-ins are taken only from the plug-in folder, by absolute path: never
/// through the loader's search order, where another library of the same name
/// (on LD_LIBRARY_PATH, in a system folder) could stand in for ours.
class CPluginLibrary {
 public:
  CPluginLibrary() = default;
  CPluginLibrary(const CPluginLibrary&) = delete;
  CPluginLibrary& operator=(const CPluginLibrary&) = delete;
  /// Frees the library when one is loaded.
  virtual ~CPluginLibrary();

  /// Loads the file of that name from the plug-in folder and keeps its
  /// handle; true when it loaded.
  bool Load(const std::string& fileName);

  /// The plug-in folder: $YV_PLUGIN_DIR when set (made absolute), else
  /// <program folder>/../lib/yolvane when it holds the model library (the
  /// install), else the program folder (the build tree). No trailing "/".
  static std::string PluginFolder();
  /// The absolute path of a file in the plug-in folder.
  static std::string PluginPath(const std::string& fileName);

  /// The loaded library, or null.
  HMODULE m_hModule = nullptr;

 protected:
  /// The binding steps after the library is loaded: each entry point looked
  /// up by its exact name in binding order; a missing one frees the
  /// library, clears the handle, puts every entry point back to its stub
  /// and answers false. The wrapper lists its entry points through
  /// ForEachEntry(visitor), calling visitor(name, member) for each.
  template <class Wrapper>
  bool BindEntries(Wrapper& wrapper);

  /// Every entry point of the wrapper back to its stub.
  template <class Wrapper>
  static void ResetEntries(Wrapper& wrapper) {
    wrapper.ForEachEntry([](const char*, auto& member) {
      member = PluginStub<std::remove_reference_t<decltype(member)>>;
    });
  }

  /// Frees the library and clears the handle.
  void Free();
};

template <class Wrapper>
bool CPluginLibrary::BindEntries(Wrapper& wrapper) {
  if (m_hModule == nullptr) return false;
  bool found = true;
  wrapper.ForEachEntry([&](const char* name, auto& member) {
    if (!found) return;
    void* address = yv::Library::Symbol(m_hModule, name);
    if (address == nullptr) {
      found = false;
      return;
    }
    member = reinterpret_cast<std::remove_reference_t<decltype(member)>>(address);
  });
  if (found) return true;
  Free();
  ResetEntries(wrapper);
  return false;
}
