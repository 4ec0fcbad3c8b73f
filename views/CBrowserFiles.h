/// @brief CBrowserFiles: where the browsers keep their profiles, and their
/// databases read from a private copy, read-only, with fixed statements.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CBrowserFiles {
 public:
  /// The folder of Firefox's default profile (from ~/.mozilla/firefox/profiles.ini), or "".
  static std::string FirefoxProfile();
  /// The Default profile folder of Chromium under $XDG_CONFIG_HOME (~/.config).
  static std::string ChromiumProfile();

  /// One row of a statement's answer: its columns as texts and numbers.
  struct CRow {
    std::vector<std::string> texts;
    std::vector<std::int64_t> numbers;
  };
  /// Copies the database (and its "-wal" file) into a private temporary
  /// folder, runs the fixed statement there read-only with its bound
  /// texts, hands each row to the callback, and deletes the copy. False
  /// when anything failed (the callback may have seen rows).
  static bool Query(const std::string& database, const char* sql, const std::vector<std::string>& parameters,
                    const std::function<void(const CRow&)>& row);
};
