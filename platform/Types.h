/// @brief Fixed-width names for the values that cross the model, the program
/// and the plug-ins: window handles, message numbers and their parameters,
/// the roots of the settings.
#pragma once

#include <cstdint>

namespace yv {

/// A window handle: an identifier handed out by the receiver registry
/// (Messages.h). 32 bits, because handles travel in 32-bit fields of peer
/// messages; identifiers are never reused and 0 is "no window".
using WindowId = std::uint32_t;

}  // namespace yv

using HWND = yv::WindowId;
using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

/// A root of the settings (CYVRegistry): the user's own settings, or the
/// machine's, which are read-only and come from the install layout.
using HKEY = std::uint32_t;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

/// Sending to this handle reaches every receiver the program registered
/// (there is no desktop-wide broadcast here).
constexpr HWND HWND_BROADCAST = 0xFFFFFFFFu;
