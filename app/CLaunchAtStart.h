/// @brief CLaunchAtStart: starting the program with the user's session, as
/// the desktop's autostart entry $XDG_CONFIG_HOME/autostart/yolvane.desktop.
#pragma once

#include <string>

/// The machine-wide start-up list needs root here, so the entry is the
/// user's own. Every failure is silent: the option is a convenience.
class CLaunchAtStart {
 public:
  /// On: writes the entry for <installPath>/bin/yolvane (nothing for an
  /// empty install path or one holding a control character). Off: removes
  /// the entry, silently also when there is none.
  static void Apply(bool on, const std::string& installPath);

  /// The entry's path: $XDG_CONFIG_HOME/autostart/yolvane.desktop, the
  /// configuration folder defaulting to ~/.config.
  static std::string EntryPath();

  /// The "Exec=" value that runs this program path, quoted by the desktop
  /// entry rules: the argument in double quotes with a backslash before `"`,
  /// "`", "$" and "\", "%" doubled, then every backslash doubled again by
  /// the rule of string values.
  static std::string ExecValue(const std::string& program);
};
