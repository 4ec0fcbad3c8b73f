// Documents: the address rules, text to profile with stop words and refused
// words (and against adding the words one by one), keywords, the equation
// parser and the four keyword tests.
#include "core/CYVStringWriter.h"
#include "platform/Text.h"
#include "tests/core/ItemFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

using yvtest::ItemFixture;
using yvtest::Weights;

namespace {

class DocumentTest : public ItemFixture {};

using Words = std::vector<std::string>;

}  // namespace

TEST_F(DocumentTest, AddressRules) {
  struct Case {
    const char* given;
    const char* stored;      // the address afterwards (it starts as "avant")
    const char* callerText;  // the caller's string afterwards
  } cases[] = {
      {"http://www.yv.fr/jazz", "www.yv.fr/jazz", "www.yv.fr/jazz"},
      {"HTTP://www.yv.fr", "HTTP://www.yv.fr", "HTTP://www.yv.fr"},  // only the lower-case prefix goes
      {"/home/moi/a.html", "/home/moi/a.html", "/home/moi/a.html"},
      {"", "", ""},
      {"http://caf\xE9.fr", "avant", "caf\xE9.fr"},  // a byte of 128 or more: unchanged
      {"a\tb", "avant", "a\tb"},                     // a control byte: unchanged
      {"del\x7F", "del\x7F", "del\x7F"},             // 127 is taken
      // A place in a page is that page; a local file's name may hold a "#".
      {"http://www.yv.fr/doc#part", "www.yv.fr/doc", "www.yv.fr/doc"},
      {"https://h/p?q=1#x#y", "https://h/p?q=1", "https://h/p?q=1"},
      {"/home/moi/C#.html", "/home/moi/C#.html", "/home/moi/C#.html"},
  };
  for (const Case& k : cases) {
    CYVDocument doc(&m_base);
    doc.m_strURL = "avant";
    std::string url = k.given;
    doc.SetURL(url);
    EXPECT_EQ(doc.m_strURL, k.stored) << k.given;
    EXPECT_EQ(url, k.callerText) << k.given;
    CYVDocument fromC(&m_base);
    fromC.m_strURL = "avant";
    fromC.SetURL(k.given);
    EXPECT_EQ(fromC.m_strURL, k.stored) << k.given;
  }
}

TEST_F(DocumentTest, TextBecomesTermCountsWithoutStopWords) {
  CYVDocument* doc = Document("");
  std::string text = "Le chat  noir CHAT \xC9t\xC9 the";
  EXPECT_TRUE(doc->BuildProfile(text));
  EXPECT_EQ(text.back(), ' ');
  EXPECT_EQ(doc->m_nLength, 6);  // stop words counted, empty pieces not
  EXPECT_EQ(Read(doc->m_pProfile), (Weights{{"chat", 2}, {"noir", 1}, {"\xE9t\xE9", 1}}));

  std::string word = "Ordinateur";
  EXPECT_TRUE(doc->AddWord(word));
  EXPECT_EQ(word, "ordinateur");
  for (std::string refused : {std::string(), std::string("le"), std::string("Pour"), std::string("because")})
    EXPECT_FALSE(doc->AddWord(refused)) << refused;
}

TEST_F(DocumentTest, WordsTheSavedVocabularyCannotCarryNeverEnterAProfile) {
  CYVDocument* doc = Document("");
  int words = m_base.m_trie.GetCount();
  // Pieces are cut at blanks only: tabs, line ends and control bytes stay in them.
  std::string text = "prix$ c#sharp tab\tule ligne\r\nsuite bip\x01 valide";
  doc->BuildProfile(text);
  EXPECT_EQ(doc->m_nLength, 6);
  EXPECT_EQ(Read(doc->m_pProfile), (Weights{{"valide", 1}}));
  EXPECT_EQ(m_base.m_trie.GetCount(), words + 1);
  for (std::string refused : {std::string("a b"), std::string("sharp#"), std::string("$dollar")})
    EXPECT_FALSE(doc->AddWord(refused)) << refused;
  // A byte beyond the 20 that are kept does not refuse the word.
  std::string longWord = "abcdefghijklmnopqrst#";
  EXPECT_TRUE(doc->AddWord(longWord));
  EXPECT_EQ(longWord, "abcdefghijklmnopqrst");
}

TEST_F(DocumentTest, KeywordsBecomeSingleWords) {
  struct Case {
    const char* keywords;
    Weights profile;
  } cases[] = {{"jazz, blues band,rock", {{"jazz", 1}, {"blues_band", 1}, {"rock", 1}}},
               {"solitaire", {{"solitaire", 1}}},
               {" Piano ,,", {{"piano", 1}}}};
  for (const Case& k : cases) {
    CYVDocument doc(&m_base);
    std::string keywords = k.keywords;
    doc.AddKeywords(keywords);
    EXPECT_EQ(Read(doc.m_pProfile), k.profile) << k.keywords;
    EXPECT_EQ(keywords, "") << k.keywords;
    EXPECT_EQ(doc.m_nLength, 0);
  }
}

TEST_F(DocumentTest, EquationsParseIntoRequiredExcludedAndOptionalWords) {
  struct Case {
    const char* equation;
    Words optional, excluded, required;
  } cases[] = {
      {"+chat -chien souris", {"souris"}, {"chien"}, {"chat"}},
      {"\"\xC9t\xE9\"", {"ete"}, {}, {}},
      {" \t+A  B\t", {"b"}, {}, {"a"}},
      {"\xE0\xE2\xF9\xEE\xEC\xF4\xE7\xE8\xEA \xC7" "a", {"aauiiocee", "ca"}, {}, {}},
      {"", {}, {}, {}},
      {"+ - x\ty", {"x\ty"}, {""}, {""}},
  };
  for (const Case& k : cases) {
    Words optional{"deja"}, excluded, required;
    CYVDocument::HasKeywordsBuildList(k.equation, optional, excluded, required);
    Words expected{"deja"};  // the lists are appended to
    expected.insert(expected.end(), k.optional.begin(), k.optional.end());
    EXPECT_EQ(optional, expected) << k.equation;
    EXPECT_EQ(excluded, k.excluded) << k.equation;
    EXPECT_EQ(required, k.required) << k.equation;
  }
}

TEST_F(DocumentTest, FourKeywordTests) {
  CYVDocument* doc = Document("chat noir informatique");
  doc->m_strName = "un chat noir";
  doc->m_strURL = "www.jazz.fr/page";
  doc->m_strComment = "Un r\xE9sum\xE9 sur le JAZZ";
  struct Case {
    const char* equation;
    bool url, title, resume, content;
  } cases[] = {
      {"+chat", false, false, false, true},  // no optional word: only the content test can match
      {"chat", false, true, false, true},
      {"Jazz", true, false, false, false},  // the equation is lower-cased, the fields are not
      {"+chat -noir", false, false, false, false},
      {"+chat -chien noir", false, true, false, true},
      {"chien souris", false, false, false, false},
      {"ha", false, true, false, false},  // substrings in the text fields, whole words in the profile
      {"inform*", false, false, false, true},
      {"r\xC9sum\xC9", false, false, false, false},  // folded to resume, which the summary does not hold
      {"-chien", false, false, false, true},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(doc->HasKeywordsInURL(k.equation), k.url) << k.equation;
    EXPECT_EQ(doc->HasKeywordsInTitle(k.equation), k.title) << k.equation;
    EXPECT_EQ(doc->HasKeywordsInResume(k.equation), k.resume) << k.equation;
    EXPECT_EQ(doc->HasKeywordsInContent(k.equation), k.content) << k.equation;
  }
  EXPECT_EQ(doc->ContainNb({}), 1);
  EXPECT_EQ(doc->ContainNb({"chat", "noir", "chien"}), 2);
  EXPECT_EQ(doc->NonContainNb({"chien", "noir"}), 0);
  EXPECT_EQ(doc->ContainAllKw({"chat", "chien"}), 0);
}

TEST(DocumentProfiling, TextsAndKeywordsGiveWhatAddingTheirWordsOneByOneGives) {
  // The plain form: the text cut at every blank and each piece handed to
  // AddWord, in a base of its own; the two vocabularies and profiles must
  // agree word for word and identifier for identifier.
  std::mt19937 rng(31);
  auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  static const char* const kPieces[] = {"Le", "chat", "CHAT", "the", "\xC9t\xC9", "\xE9t\xE9", "d\xE9j\xE0",
                                        "anticonstitutionnellement", "a", "42", "x#y", "$", "mot\x01", "tab\tmot",
                                        "nul", "z\x7Fro", "PoUr", "Aujourd", "fin.", ""};
  for (int round = 0; round < 30; ++round) {
    CYVWorkSpace batch, plain;
    CYVDocument a(&batch), b(&plain);
    for (int part = 0; part < 3; ++part) {
      std::string text;
      for (std::size_t n = pick(400); n > 0; --n) {
        text += pick(8) == 0 ? std::string(pick(3), ' ') : " ";
        text += pick(4) == 0 ? std::string(1, static_cast<char>('a' + pick(26))) + std::to_string(pick(300))
                             : std::string(kPieces[pick(std::size(kPieces))]);
        if (pick(30) == 0) text += std::string(1, '\0') + "apres";
      }
      std::string keywords = std::string(kPieces[pick(std::size(kPieces))]) + ", jazz blues ,le," + kPieces[pick(5)];
      std::string keywordsCopy = keywords;
      a.AddKeywords(keywords);
      for (std::size_t start = 0;;) {
        std::size_t comma = keywordsCopy.find(',', start);
        std::string keyword = keywordsCopy.substr(start, comma == std::string::npos ? comma : comma - start);
        yv::TrimBlanks(keyword);
        std::replace(keyword.begin(), keyword.end(), ' ', '_');
        b.AddWord(keyword);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      std::string textCopy = text;
      a.BuildProfile(text);
      EXPECT_EQ(text, textCopy + " ");  // only the blank appended: the caller's text keeps its case
      textCopy += ' ';
      std::int32_t pieces = 0;
      for (std::size_t start = 0, blank; (blank = textCopy.find(' ', start)) != std::string::npos; start = blank + 1) {
        if (blank == start) continue;
        std::string word = textCopy.substr(start, blank - start);
        ++pieces;
        b.AddWord(word);
      }
      EXPECT_EQ(a.m_nLength, pieces);
    }
    CYVStringWriter va, vb;
    batch.m_trie.Save(va);
    plain.m_trie.Save(vb);
    EXPECT_EQ(va.GetText(), vb.GetText());
    std::map<int, int> pa, pb;
    for (const auto& [node, weight] : a.m_pProfile->m_map) pa[node->ident] = weight;
    for (const auto& [node, weight] : b.m_pProfile->m_map) pb[node->ident] = weight;
    EXPECT_EQ(pa, pb);
  }
}
