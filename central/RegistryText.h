/// @brief The text forms of the registry file: escaped fields, hexadecimal bytes, decimal numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace yvcentral {

/// Every byte below 0x20, 0x7F and the backslash become "\xHH", so that a
/// field holds no tab and no line end; the other bytes stay as they are
/// (texts are Latin-1).
std::string escapeField(const std::string& text);
/// The inverse; false for a backslash not followed by "x" and two
/// hexadecimal digits, or for a raw byte that escapeField never leaves.
bool unescapeField(const std::string& field, std::string& text);

/// Lower-case, two digits per byte.
std::string toHex(const std::string& bytes);
/// False for an odd length or a byte that is no hexadecimal digit.
bool fromHex(const std::string& hex, std::string& bytes);

/// The parts between the separators; n separators give n + 1 parts.
std::vector<std::string> splitFields(const std::string& line, char separator);
/// Plain decimal digits only (no sign, no blank), at most 32 bits.
bool parseNumber(const std::string& text, std::uint32_t& value);

}  // namespace yvcentral
