/// @brief The program's string tables, French (1036) and English (1033),
/// compiled in as a Qt resource from resources/strings/<language>.tsv.
#pragma once

#include "platform/Types.h"

#include <map>
#include <string>

class QCoreApplication;

/// Texts are Latin-1, like every model text; the Qt edge converts them with
/// QString::fromLatin1. Usable from any thread.
class CAppStrings {
 public:
  static constexpr UINT kFrench = 1036;
  static constexpr UINT kEnglish = 1033;

  /// 1033 selects English, any other value French.
  static void SetLanguage(UINT language);
  static UINT Language();

  /// Reads the language from the setting "Options" "Language" (1036 when
  /// missing), as the program does at start.
  static void LoadLanguageSetting();

  /// The string of the current language; an unknown id gives "" and one line
  /// on standard error.
  static std::string Load(UINT id);

  /// The text of the current language among two literals (Latin-1), for the
  /// dialogs' captions and labels, which are not in the tables.
  static std::string Pick(const std::string& french, const std::string& english);

  /// In French, Qt's own translation of its standard buttons ("Oui", "Non",
  /// "Annuler"), from the Qt translations folder. False when it is missing.
  static bool InstallQtTranslation(QCoreApplication& application);

  /// A whole table, by language (1036 or 1033).
  static const std::map<UINT, std::string>& Table(UINT language);
};
