// What items compute from profiles: category profiles, scores and colour,
// the random start colour, keyword weights, received word lists, the
// subtree searches, and the small item operations.
#include "tests/core/ItemFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>

using yvtest::ItemFixture;
using yvtest::Weights;

namespace {

// Adds nothing to the shared fixture; the derived name only gives these tests a suite of their
// own. Googletest builds a new fixture object for every test, so items and messages do not carry
// over from one test to the next.
class ItemProfileTest : public ItemFixture {};

// The random source is passed as a bare function address and takes no argument, so the number it
// returns has to live outside the function, where a test can change it between two constructions.
int g_forcedRandom = 0;
int ForcedRandom() {
  return g_forcedRandom;
}

}  // namespace

// A word's weight is the whole part of its logarithm times its count in the category's accumulated
// profile. The rarity comes from the whole base: piano lies below the root three times but below
// the category twice, hence 2 * 2 = 4, while jazz gives 3 * 1 = 3.
TEST_F(ItemProfileTest, CategoryProfileIsInverseDocumentFrequencyTimesItsCounts) {
  CYVCenterOfInterest* music = Category("Musique");
  CYVCenterOfInterest* empty = Category("Vide");
  // Four documents in the base: piano in three, jazz in one, orgue in one.
  music->SonAttach(Document("piano jazz jazz"), true);
  music->SonAttach(Document("piano"), true);
  // Attached to the root and not to the category, so orgue counts in the base without entering the
  // category's profile, and piano gets its third occurrence there.
  m_root->SonAttach(Document("piano orgue"), true);
  Document("rien");
  m_receiver.Clear();

  music->ComputeProfile();
  // piano: df 3, ln(40/3) = 2.59 -> 2, times 2 below; jazz: df 1, ln 40 = 3.69 -> 3, times 1.
  EXPECT_EQ(Read(music->m_pProfile), (Weights{{"piano", 4}, {"jazz", 3}}));
  EXPECT_EQ(m_receiver.Count(WM_YV_ITEM_PROGRESS), 4u);
  EXPECT_EQ(music->m_nStep, 0);
  EXPECT_EQ(music->m_nStepTotal, 0);

  empty->ComputeProfile();
  EXPECT_TRUE(Read(empty->m_pProfile).empty());
  CYVDocument* doc = m_base.m_arDocuments[0];
  doc->ComputeProfile();  // a document keeps the profile of its text
  EXPECT_EQ(Read(doc->m_pProfile), (Weights{{"piano", 1}, {"jazz", 2}}));

  m_root->ComputeProfile();  // the root: its document frequencies as they are
  EXPECT_EQ(Read(m_root->m_pProfile), (Weights{{"piano", 3}, {"jazz", 1}, {"orgue", 1}}));
  // The count runs on from the Clear above: the category took 4 of the 8 messages, and the empty
  // category, the document and the root share the other 4.
  EXPECT_EQ(m_receiver.Count(WM_YV_ITEM_PROGRESS), 8u);
}

// The words occur once each in a single document, so they weigh the same and the cut falls among
// equals. For that reason only the number of words left is checked, not which ones remain.
TEST_F(ItemProfileTest, CategoryProfileKeepsItsHundredHeaviestWords) {
  CYVCenterOfInterest* big = Category("Grand");
  std::string text;
  for (int i = 0; i < 150; ++i) text += "mot" + std::to_string(i) + " ";
  big->SonAttach(Document(text), true);
  big->ComputeProfile();
  EXPECT_EQ(big->m_pProfile->m_map.GetCount(), CYVItem::CATEGORY_PROFILE_WORDS);
}

// Each category except the root gets one score, the square of a whole-number similarity, and the
// document's colour is the mean of the category colours weighted by those scores. Norms and
// quotients are cut to whole numbers at every stage, so the expected values depend on where the
// cuts fall.
TEST_F(ItemProfileTest, ScoresAreSquaredAndWeighTheColour) {
  // Only the root: nothing to score against, black.
  CYVDocument* doc = Document("rouge vert");
  EXPECT_EQ(doc->ComputeNodeDistanceToCIs(), 0);
  EXPECT_TRUE(doc->m_lstScores.empty());
  EXPECT_EQ((std::array<int, 3>{doc->m_color.r, doc->m_color.g, doc->m_color.b}), (std::array<int, 3>{0, 0, 0}));

  CYVCenterOfInterest* red = Category("Rouge");
  CYVCenterOfInterest* green = Category("Vert");
  CYVCenterOfInterest* none = Category("Rien");
  red->m_color = {200, 0, 0};
  green->m_color = {0, 100, 0};
  none->m_color = {0, 0, 255};
  Fill(red->m_pProfile, {{"rouge", 1}});             // similarity 100 with {rouge 1, vert 1}: N = 1
  Fill(green->m_pProfile, {{"vert", 3}, {"bleu", 4}});  // 3 / (5 * 1.41 -> 7) * 100 = 42
  // 100 squared plus 42 squared is 10000 + 1764 = 11764, which is also the divisor in the colour
  // mean below.
  EXPECT_EQ(doc->ComputeNodeDistanceToCIs(), 100 * 100 + 42 * 42);
  ASSERT_EQ(doc->m_lstScores.size(), 3u);
  EXPECT_EQ(doc->m_lstScores[0].nScore, 10000);
  EXPECT_EQ(doc->m_lstScores[0].pCategory, red);
  EXPECT_EQ(doc->m_lstScores[1].nScore, 1764);
  EXPECT_EQ(doc->m_lstScores[2].nScore, 0);
  // (200 * 10000) / 11764 = 170.0; (100 * 1764) / 11764 = 14.99 -> 14.
  EXPECT_EQ((std::array<int, 3>{doc->m_color.r, doc->m_color.g, doc->m_color.b}), (std::array<int, 3>{170, 14, 0}));

  // Only zero scores: black again.
  CYVDocument* stranger = Document("ailleurs");
  // A colour that is not black beforehand, so that the black found afterwards must have been
  // written by the call.
  stranger->m_color = {9, 9, 9};
  EXPECT_EQ(stranger->ComputeNodeDistanceToCIs(), 0);
  EXPECT_EQ((std::array<int, 3>{stranger->m_color.r, stranger->m_color.g, stranger->m_color.b}),
            (std::array<int, 3>{0, 0, 0}));

  // A null target yields this very large distance. The casts are needed because a bare nullptr
  // would fit both overloads.
  EXPECT_EQ(doc->ComputeDistanceTo(static_cast<CYVItem*>(nullptr), false), 100000000);
  EXPECT_EQ(doc->ComputeDistanceTo(static_cast<CYVProfile*>(nullptr), false), 100000000);
}

// The forced numbers cover both ends and the middle of the range. 16384 * 255 / 32767 is about
// 127.5 and is cut to 127, while 32767 has to reach the full 255.
TEST_F(ItemProfileTest, StartColourScalesA15BitRandomNumber) {
  CYVItem::SetRandomSource(&ForcedRandom);
  g_forcedRandom = 32767;
  CYVDocument top(&m_base);
  g_forcedRandom = 16384;
  CYVDocument middle(&m_base);
  g_forcedRandom = 0;
  CYVDocument bottom(&m_base);
  // The source belongs to the class and not to an item, so it has to be put back here. Otherwise
  // the loop below would only see the forced 0, and later tests would draw from it too.
  CYVItem::SetRandomSource(nullptr);
  EXPECT_EQ((std::array<int, 3>{top.m_color.r, top.m_color.g, top.m_color.b}), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(middle.m_color.r, 127);
  EXPECT_EQ(bottom.m_color.b, 0);
  for (int i = 0; i < 1000; ++i) {
    int r = CYVItem::Random15();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
  }
}

// The first lookup has to come before any document is made, while the vocabulary has no words at
// all.
TEST_F(ItemProfileTest, KeywordWeights) {
  CYVDocument empty(&m_base);
  EXPECT_EQ(empty.FindKeyword("rien"), 0.0f);  // empty vocabulary
  CYVDocument* doc = Document("informatique informatique information inform orgue");
  Document("informel");  // in the vocabulary, not in doc
  // A trailing star adds up the weights of the longer words: informatique 2 + information 1 = 3,
  // with informel adding nothing because this document lacks it. Blanks inside a keyword are
  // skipped, case matters, and an empty keyword weighs 1 whereas a lone star weighs 0.
  struct Case {
    const char* keyword;
    float weight;
  } cases[] = {{"inform*", 3.0f},  // the longer words only, not inform itself
               {"orgue*", 0.0f},   // a whole word that begins no longer word
               {"informatique", 2.0f}, {"inform", 1.0f}, {"infor", 0.0f},  // an inner node
               {"in for ma tique", 2.0f}, {"", 1.0f}, {"*", 0.0f}, {"absent", 0.0f}, {"Orgue", 0.0f}};
  for (const Case& k : cases) EXPECT_EQ(doc->FindKeyword(k.keyword), k.weight) << k.keyword;
}

TEST_F(ItemProfileTest, ReceivedWordListsAreNotTrusted) {
  CYVContact* contact = Contact({{"ancien", 5}});
  // Taken after the contact is made, so "ancien" is already counted and the difference below holds
  // new words only.
  int words = m_base.m_trie.GetCount();
  // Ten words meet nine weights. Accepted words are put in lower case and cut to 20 characters,
  // and their weights are cut toward zero, as 2.9 to 2. NaN becomes 0, and values beyond the range
  // of int stop at its ends, since a plain conversion of them would be undefined in C++.
  contact->CreateProfileFromWords(
      {"Ancien", "NaN", "enorme", "negatif", "Vingt-Cinq-Caracteres-De", "a#b", "x$y", "deux mots", "", "seul"},
      {9.0f, std::nanf(""), 1e20f, -1e20f, 2.9f, 1.0f, 1.0f, 1.0f, 1.0f});
  EXPECT_EQ(Read(contact->m_pProfile), (Weights{{"ancien", 5},  // an existing weight stays
                                                {"nan", 0},
                                                {"enorme", std::numeric_limits<int>::max()},
                                                {"negatif", std::numeric_limits<int>::min()},
                                                {"vingt-cinq-caractere", 2}}));
  // Refused words never reach the vocabulary; "seul" has no weight.
  EXPECT_EQ(m_base.m_trie.GetCount(), words + 4);
  EXPECT_EQ(m_base.m_trie.FindWord("seul"), nullptr);
}

TEST_F(ItemProfileTest, SearchesBelowAnItem) {
  CYVCenterOfInterest* music = Category("Musique");
  CYVDocument* jazz = Document("jazz piano");
  CYVDocument* pdf = Document("jazz orgue", YVDOC_PDF);
  CYVDocument* untyped = Document("jazz", YVDOC_OTHER);
  CYVDocument* belowPdf = Document("jazz");
  CYVContact* fan = Contact({{"jazz", 2}});
  CYVContact* other = Contact({{"rock", 2}});
  music->SonAttach(jazz, true);
  music->SonAttach(pdf, true);
  music->SonAttach(untyped, true);
  pdf->SonAttach(belowPdf, true);  // below a document: searched only when its parent's type is
  music->SonAttach(fan, true);
  music->SonAttach(other, true);
  CYVProfile query;
  Fill(&query, {{"piano", 1}});

  std::vector<CYVDocument*> found;
  m_root->QueryDocuments("jazz", 50, &query, &found, YVDOC_HTML, 8);
  EXPECT_EQ(found, std::vector<CYVDocument*>{jazz});  // belowPdf scores 0
  found.clear();
  // With a threshold of 0 and no query profile, the keyword and the type mask alone decide.
  // Allowing PDF also opens the way to the document below the PDF one.
  m_root->QueryDocuments("jazz", 0, nullptr, &found, YVDOC_HTML | YVDOC_PDF, 8);
  EXPECT_EQ(found, (std::vector<CYVDocument*>{jazz, pdf, belowPdf}));

  // Without an output vector, the search selects the matching items in place instead of collecting
  // them.
  m_root->QueryDocuments("jazz", 1000, &query, nullptr, 0xFFFF, 8);  // marks whatever the score
  EXPECT_TRUE(jazz->m_bSelected && pdf->m_bSelected && belowPdf->m_bSelected);
  EXPECT_FALSE(untyped->m_bSelected);  // type 0 matches no mask

  std::vector<CYVContact*> contacts;
  m_root->QueryContacts("jazz", 0, nullptr, &contacts);
  EXPECT_EQ(contacts, std::vector<CYVContact*>{fan});
  m_root->QueryContacts("rock", 0, nullptr, nullptr);
  EXPECT_TRUE(other->m_bSelected);
  EXPECT_FALSE(fan->m_bSelected);
}

// A listed document is private for everyone outside its list, and a private category for the user
// asked about. The private mark on a query does not make it private here.
TEST_F(ItemProfileTest, PrivacyEscapingDatesAndProgress) {
  CYVDocument* listed = Document("liste");
  listed->m_nSharing = YVSHARE_LISTED;
  listed->m_lstShared = {12};
  CYVDocument* hidden = Document("cache");
  hidden->m_nSharing = YVSHARE_PRIVATE;
  CYVCenterOfInterest* secret = Category("Secret");
  secret->m_bPrivate = 1;
  CYVQuery* query = Query("q", m_root);
  query->m_bPrivate = 1;
  EXPECT_FALSE(listed->IsPrivateFor(12));
  EXPECT_TRUE(listed->IsPrivateFor(13));
  EXPECT_TRUE(hidden->IsPrivateFor(12));
  EXPECT_FALSE(Document("public")->IsPrivateFor(12));
  EXPECT_TRUE(secret->IsPrivateFor(1));
  EXPECT_FALSE(m_root->IsPrivateFor(1));
  EXPECT_FALSE(query->IsPrivateFor(1));

  EXPECT_EQ(CYVItem::Txt2Xml("a<b & \"c\" 'd'>"), "a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;");

  s_today = "12/31/99";
  listed->BuildDate();
  EXPECT_EQ(listed->m_strMonth + listed->m_strDay + listed->m_strYear, "123199");

  m_receiver.Clear();
  listed->m_nStepTotal = 2;
  EXPECT_EQ(listed->SetStep(1), 0.0f);
  EXPECT_EQ(listed->m_nStep, 1);
  listed->SetStep(1);  // complete: both go back to 0
  EXPECT_EQ(listed->m_nStep + listed->m_nStepTotal, 0);
  EXPECT_EQ(m_receiver.Count(WM_YV_ITEM_PROGRESS), 2u);

  std::string text;
  // The string starts with the profile's words, without their weights, then adds the equation's
  // terms that carry no sign. The + and - terms are left out, and the quoted Latin-1 term loses
  // its capital and its accents.
  query->m_strEquation = "+Piano -orgue jazz \"\xC9t\xE9\"";
  Fill(query->m_pProfile, {{"clavier", 3}});
  query->BuildProfileString(text);
  EXPECT_EQ(text, "clavier  ::jazz ::ete");
}
