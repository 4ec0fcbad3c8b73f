// The string tables compiled into the program.
#include "platform/CYVRegistry.h"
#include "tests/support/PrivateConfig.h"
#include "widgets/CAppStrings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringDecoder>

#include <string>

namespace {

// The language is shared by all the tests in the process. The destructor puts French back even
// when a failed ASSERT leaves the test early; it does not remember which language was set before.
struct LanguageGuard {
  ~LanguageGuard() { CAppStrings::SetLanguage(CAppStrings::kFrench); }
};

}  // namespace

TEST(Strings, BothTablesHoldTheSameIds) {
  const auto& french = CAppStrings::Table(CAppStrings::kFrench);
  const auto& english = CAppStrings::Table(CAppStrings::kEnglish);
  ASSERT_FALSE(french.empty());
  // The sizes must agree before the loop, which checks only the French iterator against its end:
  // with a shorter English table, the other iterator would run past its last entry.
  ASSERT_EQ(french.size(), english.size());
  for (auto f = french.begin(), e = english.begin(); f != french.end(); ++f, ++e) EXPECT_EQ(f->first, e->first);
}

TEST(Strings, EveryTextIsValidUtf8AndFitsLatin1) {
  CAppStrings::Table(CAppStrings::kFrench);  // the resource is there from the first use
  for (const char* name : {":/strings/1036.tsv", ":/strings/1033.tsv"}) {
    QFile file(QString::fromLatin1(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Decoding happens in the conversion to QString, so hasError() means something only after this
    // line.
    QString text = utf8(file.readAll());
    EXPECT_FALSE(utf8.hasError()) << name;
    int line = 1;
    for (QChar c : text) {
      if (c == u'\n') ++line;
      // One character above 0xFF cannot be held in a Latin-1 byte: é (U+00E9) passes, the euro
      // sign (U+20AC) fails. The line count is there to locate it in the table.
      EXPECT_LE(c.unicode(), 0xFF) << name << " line " << line;
    }
  }
}

TEST(Strings, TheMessageTextsAreExactInBothLanguages) {
  // Expected texts are Latin-1 bytes, one per accented letter. A hex escape takes in every hex
  // digit after it, so "\xE9" followed by an e has to be split into two literals.
  struct {
    UINT id;
    const char* french;
    const char* english;
  } table[] = {
      {61453, "Enregistrer les modifications dans la base ?", "Save database update ?"},
      {61454, "Choisissez un mot de passe", "Choose a password"},
      {61455, "Votre mot de passe doit comporter au moins 8 carat\xE8res",
       "Your password must contains at least 8 characters"},
      {61458, "Choisissez un login", "Choose a login"},
      {61460, "Mot de passe incorrect", "Invalid password"},
      {61461, "Vous n'\xEAtes pas un utilisateur enregistr\xE9", "You are not a registered user"},
      {61466, "Impossible de se connecter et de s'enregistrer dans le r\xE9seau P2P",
       "Unable to join and register P2P network"},
      {61572, "Email invalide", "Invalid email"},
      {61573, "Entrer votre email", "Enter your email"},
      {61579, "Le serveur n'a pas pu traiter votre demande correctement", "The server failed on your request"},
      {61583, "Impossible de se connecter au r\xE9seau P2P", "Impossible to connect to the P2P network"},
      {61586, "Voulez vous convertir cette requ\xEAte en une cat\xE9gorie ?",
       "Do you want to convert this query into a new category ?"},
      {61587, "Voulez vous mettre \xE0 jours tous ces \xE9l\xE9ments ?", "Do you want to update all those items ?"},
      {61588, "Voulez vous fusionner ces cat\xE9gories en une seule ?",
       "Do you want to merge those categories into once ?"},
      {61589, "Votre application est enregistr\xE9" "e. OK", "You are registered. OK"},
      {62001,
       "Aucun trousseau de cl\xE9s (Secret Service) n'est disponible : le mot de passe ne sera pas m\xE9moris\xE9.",
       "No keyring (Secret Service) is available: the password will not be remembered."},
  };
  LanguageGuard restore;
  // Both languages are set for each row, so every id is also looked up right after a switch.
  for (auto row : table) {
    CAppStrings::SetLanguage(CAppStrings::kFrench);
    EXPECT_EQ(CAppStrings::Load(row.id), row.french) << row.id;
    CAppStrings::SetLanguage(CAppStrings::kEnglish);
    EXPECT_EQ(CAppStrings::Load(row.id), row.english) << row.id;
  }
}

TEST(Strings, AnUnknownIdIsEmptyAndSaysSo) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(CAppStrings::Load(1), "");
  // The space after the 1 keeps a message about another id, such as 10, from matching.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no string 1 "), std::string::npos);
}

TEST(Strings, AnyLanguageButEnglishIsFrench) {
  LanguageGuard restore;
  // 1031 and 0 stand for values with no table of their own here; both must end up as French, not
  // be kept as given.
  for (UINT language : {1036u, 1031u, 0u}) {
    CAppStrings::SetLanguage(language);
    EXPECT_EQ(CAppStrings::Language(), CAppStrings::kFrench) << language;
    EXPECT_EQ(CAppStrings::Pick("Oui", "Yes"), "Oui");
  }
  CAppStrings::SetLanguage(1033);
  EXPECT_EQ(CAppStrings::Pick("Oui", "Yes"), "Yes");
}

TEST(Strings, TheLanguageIsTheOptionsSetting) {
  LanguageGuard restore;
  // In the row with set false nothing is written, and its value serves only to label a failure.
  struct {
    bool set;
    DWORD value;
    UINT language;
  } table[] = {{false, 0, CAppStrings::kFrench},
               {true, 1033, CAppStrings::kEnglish},
               {true, 1036, CAppStrings::kFrench},
               {true, 7, CAppStrings::kFrench}};
  for (auto row : table) {
    yvtest::PrivateConfig config;
    if (row.set) CYVRegistry().SetDWord("Options", "Language", row.value);
    // Starting from the opposite language makes the load do the work. The row with 7 expects
    // French, so it begins in English; a load that did nothing would leave English and fail.
    CAppStrings::SetLanguage(row.language == CAppStrings::kFrench ? CAppStrings::kEnglish : CAppStrings::kFrench);
    CAppStrings::LoadLanguageSetting();
    EXPECT_EQ(CAppStrings::Language(), row.language) << row.value;
  }
}
