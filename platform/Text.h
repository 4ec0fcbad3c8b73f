/// @brief Text helpers for the model's single-byte ISO 8859-1 strings, and
/// number formatting and reading that ignore the user's locale.
///
/// Model text is Latin-1 held in std::string. Never lower-case it with
/// std::tolower: under the process locale that leaves accented capitals alone.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace yv {

/// Latin-1 lower case: A-Z and 0xC0-0xDE except 0xD7 get +0x20; every other
/// byte (0xDF and 0xFF included) is unchanged.
constexpr char Latin1Lower(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) return static_cast<char>(u + 0x20);
  return c;
}

/// Lower-cases the string in place.
void MakeLower(std::string& text);
std::string ToLower(std::string_view text);

/// Trims blanks (0x20 only) at both ends, in place.
void TrimBlanks(std::string& text);
void TrimLeftBlanks(std::string& text);
void TrimRightBlanks(std::string& text);
/// Trims blanks and tabs at both ends, in place.
void TrimBlanksAndTabs(std::string& text);

/// printf-style formatting in the C locale, whatever the process locale is
/// ("%f" of 12.5 is "12.500000" under a French locale too).
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormatC(const char* format, std::va_list args);

/// Reads a decimal integer the way the C library's atoi does: leading
/// white space, an optional sign, digits up to the first other byte; no digit
/// gives 0. A value out of range is clamped to the int range.
int ParseInt(const char* text);
/// Reads a floating-point number in the C locale the way atof does; no number
/// gives 0.
double ParseDouble(const char* text);

}  // namespace yv
