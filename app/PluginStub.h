/// @brief PluginStub: what every entry point of a plug-in wrapper holds while
/// it is not bound: a function of the entry point's own type that ignores
/// its arguments and answers false.
#pragma once

#include <type_traits>

namespace yvstub {

template <class F>
struct PluginStubOf;

template <class... Args>
struct PluginStubOf<bool (*)(Args...)> {
  static bool Call(Args...) { return false; }
};

}  // namespace yvstub

/// One stub per entry-point type, rather than one untyped function called
/// through every pointer type: a call through a pointer of another function
/// type is undefined behaviour (and the sanitizer's function check says so).
template <class F>
inline constexpr F PluginStub = &yvstub::PluginStubOf<std::remove_cv_t<F>>::Call;
