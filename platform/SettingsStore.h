/// @brief The user's settings file behind CYVRegistry: one typed text file,
/// read again only when it changed on disk and replaced atomically on write.
///
/// The file is "user.reg" in $YV_CONFIG_DIR when that is set (tests), else in
/// $XDG_CONFIG_HOME/Kestrova/Yolvane/ (by default ~/.config/Kestrova/Yolvane/);
/// the folder is made with mode 0700, the file has mode 0600. Its form:
///
///   YVREG 1
///   []
///   "Current Base"=sz:"/home/jo/BasesYV/Exemple.yvs"
///   [Options]
///   "Language"=dword:0000040c
///
/// In names and texts a backslash is "\\", a double quote "\"", and every
/// byte below 0x20 or from 0x7F up is "\xHH", so the file is ASCII and every
/// Latin-1 byte survives.
///
/// Processes that share the file take an flock on "user.reg.lock" beside it
/// for each write, which re-reads the file, writes a temporary file in the
/// same folder, syncs it, renames it over the old one and syncs the folder.
/// Readers never lock: the rename shows them the old file or the new one. A
/// file with lines that do not parse gives the values that do; before the
/// first write replaces it, it is copied to "user.reg.damaged" (one line on
/// standard error names the copy), so nothing stored is lost.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace yv {

struct SettingsValue {
  enum Type { String, DWord };
  Type type = String;
  std::string text;         ///< String: every byte of the value
  std::uint32_t dword = 0;  ///< DWord
};

/// Section and value names compare this way: ASCII letters without case.
bool SameSettingName(std::string_view a, std::string_view b);

/// The folder of the settings file, without a trailing "/"; empty when no
/// home folder is known.
std::string SettingsFolder();

/// The value of that section and name; false when there is none (or the file
/// cannot be read).
bool ReadSetting(const std::string& section, const std::string& name, SettingsValue& out);
/// Writes the value, keeping the case of names already there; false when the
/// file could not be written (nothing changed then).
bool WriteSetting(const std::string& section, const std::string& name, const SettingsValue& value);

}  // namespace yv
