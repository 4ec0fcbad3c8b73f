/// @brief CYVRegistry: the program's settings, typed string and DWORD values
/// by section and name.
///
/// Every section lies under the program key "Software\Kestrova\Yolvane\"; the
/// empty section is the key itself. Sections in use: "", "Options",
/// "InfoMap", "MainFrame", "P2P", "User Login". Section and value names
/// compare case-insensitively (ASCII) and keep the case first written. Texts
/// are Latin-1 bytes.
///
/// HKEY_CURRENT_USER is the user's settings file (SettingsStore.h);
/// HKEY_LOCAL_MACHINE is read-only and answers only "Install Path" of the
/// empty section, the install prefix. Every failure is silent: a read gives
/// the default, a write is lost. Usable from any thread; no state is kept
/// between calls but the root.
#pragma once

#include "platform/Types.h"

#include <string>

class CYVRegistry {
 public:
  explicit CYVRegistry(HKEY hRoot = HKEY_CURRENT_USER);
  CYVRegistry(const CYVRegistry& other) = default;
  CYVRegistry& operator=(const CYVRegistry& other) = default;
  virtual ~CYVRegistry();

  /// The value whatever its type, as text up to its first zero byte and never
  /// past its stored length (a DWORD is its four little-endian bytes: 100
  /// reads "d"); the default when it is missing.
  std::string GetString(const std::string& section, const std::string& name, const std::string& def) const;
  /// A DWORD value as it is; a string value read as decimal text the way
  /// atoi does (leading blanks skipped, digits up to the first other byte, no
  /// digit gives 0, out of range clamped), except that a text starting with
  /// "-" has the rest read and negated ("-12" gives 0xFFFFFFF4, "--5" gives
  /// 5). The default when it is missing.
  DWORD GetDWord(const std::string& section, const std::string& name, DWORD def) const;
  /// Writes a string value (every byte kept).
  void SetString(const std::string& section, const std::string& name, const std::string& text) const;
  void SetDWord(const std::string& section, const std::string& name, DWORD value) const;

  HKEY m_hRoot;
};
