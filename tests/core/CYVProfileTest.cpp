// Word profiles: similarity, inverse document frequency, top-n selection and
// its ties in key order, the arithmetic and its wrap-around, and locking of
// two profiles from two threads.
#include "core/CYVProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Weights = std::map<std::string, int>;

class ProfileTest : public ::testing::Test {
 protected:
  // The tests call this again and again for one word and compare the pointers, so they rely on the
  // trie handing back the same node each time.
  _tagTIERDATA* Node(const std::string& word) { return m_trie.AddWord(word.c_str()); }

  void Fill(CYVProfile& p, const std::vector<std::pair<std::string, int>>& words) {
    for (const auto& [word, weight] : words) p.m_map.SetAt(Node(word), weight);
  }

  // Goes from node back to word through the node's ident. The result is sorted by word, so it
  // compares contents only and says nothing about the order inside the profile.
  Weights Read(const CYVProfile& p) {
    Weights out;
    for (const auto& [node, weight] : p.m_map) out[m_trie.GetAt(node->ident)] = weight;
    return out;
  }

  // The words in the profile's own walking order.
  std::vector<std::string> Keys(const CYVProfile& p) {
    std::vector<std::string> out;
    for (const auto& entry : p.m_map) out.push_back(m_trie.GetAt(entry.first->ident));
    return out;
  }

  // The given words sorted by their nodes' addresses, as unsigned numbers.
  std::vector<std::string> ByAddress(std::vector<std::string> words) {
    // Node addresses differ from run to run, so expected orders are computed here instead of being
    // written out. The cast gives a well-defined comparison even for nodes that don't belong to
    // one array.
    std::sort(words.begin(), words.end(), [this](const std::string& a, const std::string& b) {
      return reinterpret_cast<std::uintptr_t>(Node(a)) < reinterpret_cast<std::uintptr_t>(Node(b));
    });
    return words;
  }

  CYVTrie m_trie;
};

}  // namespace

TEST_F(ProfileTest, SimilarityOfKWordsOfWeightOneWithItself) {
  // The product of the roots is truncated: 2.999... and 5.999... lose one.
  const int expected[] = {100, 100, 150, 100, 100, 120, 100, 100, 100, 100};
  for (int k = 1; k <= 10; ++k) {
    CYVProfile p;
    for (int i = 0; i < k; ++i) p.m_map.SetAt(Node("w" + std::to_string(i)), 1);
    // With all weights 1 the dot product is k. For k = 3 the divisor is cut to 2, giving 300 / 2 =
    // 150; for k = 6 it is cut to 5, giving 600 / 5 = 120.
    EXPECT_EQ(p.Scalaire(&p, false), expected[k - 1]) << "k = " << k;
    // With true as second argument the result is the number of shared words, not a score.
    EXPECT_EQ(p.Scalaire(&p, true), k);
  }
}

TEST_F(ProfileTest, SimilarityOfPairs) {
  // The score is 100 times the dot product over the truncated product of the roots. For {a 2, b 1}
  // and {a 1, b 2} that is 400 / 5 = 80; with a at -2 against 2 it is -300 / 5 = -60. One shared
  // word of two gives 100 when the divisor 1.41 is cut to 1. A shared word of weight 0 still
  // counts as common, and an empty side gives 0 for both results.
  struct Case {
    std::vector<std::pair<std::string, int>> a, b;
    int score, common;
  } cases[] = {
      {{{"a", 3}, {"b", 4}}, {{"a", 3}, {"b", 4}}, 100, 2},
      {{{"a", 2}, {"b", 1}}, {{"a", 1}, {"b", 2}}, 80, 2},
      {{{"a", 2}, {"b", 0}}, {{"b", 5}}, 0, 1},
      {{{"a", 1}}, {{"a", 1}, {"b", 1}}, 100, 1},
      {{{"a", 1}, {"b", 1}}, {{"a", 1}}, 100, 1},
      {{}, {}, 0, 0},
      {{{"a", 4}}, {}, 0, 0},
      {{{"a", 1}, {"c", 7}}, {{"b", 1}, {"d", 2}}, 0, 0},
      {{{"a", -2}, {"b", 1}}, {{"a", 2}, {"b", 1}}, -60, 2},
      // Weights whose squares or products overflow 32 bits.
      {{{"a", 46341}}, {{"a", 46341}}, 100, 1},
      {{{"a", INT_MAX}}, {{"a", INT_MAX}}, 100, 1},
      {{{"a", 100000}, {"b", 100000}}, {{"a", 100000}, {"c", 100000}}, 50, 1},
  };
  for (const Case& c : cases) {
    CYVProfile a, b;
    Fill(a, c.a);
    Fill(b, c.b);
    EXPECT_EQ(a.Scalaire(&b, false), c.score) << testing::PrintToString(c.a) << " . " << testing::PrintToString(c.b);
    EXPECT_EQ(a.Scalaire(&b, true), c.common);
  }
  CYVProfile p;
  // A null partner is accepted and yields 0 in both modes.
  EXPECT_EQ(p.Scalaire(nullptr, false), 0);
  EXPECT_EQ(p.Scalaire(nullptr, true), 0);
}

TEST_F(ProfileTest, InvDivTakesTheLogarithmOfTheQuotient) {
  CYVProfile p;
  Fill(p, {{"w5", 5}, {"w1", 1}, {"w100", 100}, {"w200", 200}, {"zero", 0}, {"neg", -3}});
  p.InvDiv(10);
  // The quotient is a whole number: 10 / 5 = 2 gives 2, 10 / 1 = 10 gives 4, and 10 / 100 and 10 /
  // 200 are 0 and give 0. Weights of 0 and below keep their value, and no word is removed.
  EXPECT_EQ(Read(p), (Weights{{"w5", 2}, {"w1", 4}, {"w100", 0}, {"w200", 0}, {"zero", 0}, {"neg", -3}}));
  CYVProfile none;  // no documents at all: every quotient is 0
  Fill(none, {{"a", 3}});
  none.InvDiv(0);
  EXPECT_EQ(Read(none), (Weights{{"a", 0}}));
}

TEST_F(ProfileTest, GetnMaxSortsByWeightWithTiesInAddressOrder) {
  CYVProfile p;
  Fill(p, {{"a", 3}, {"b", 7}, {"c", 3}, {"d", 3}, {"e", 1}});
  std::vector<std::string> tied = ByAddress({"a", "c", "d"});

  // Has to hold the largest number of nodes written below, which is 5 even when 8 or -1 are asked
  // for.
  _tagTIERDATA* out[8];
  // n goes in as the number wanted and comes back as the number delivered, so it is set again
  // before each call.
  int n = 4;
  p.GetnMax(n, out);
  // Stops the test here on a wrong count, because the comparison below reads out[0] to out[3].
  ASSERT_EQ(n, 4);
  // Selecting leaves the profile whole: all five words are still there.
  EXPECT_EQ(Keys(p).size(), 5u);
  std::vector<_tagTIERDATA*> expected = {Node("b"), Node(tied[0]), Node(tied[1]), Node(tied[2])};
  EXPECT_EQ(std::vector<_tagTIERDATA*>(out, out + 4), expected);

  n = 2;  // the first of the tied words wins the last place
  p.GetnMax(n, out);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(out[1], Node(tied[0]));

  for (int asked : {8, -1}) {  // more than the profile holds, also as unsigned
    n = asked;
    p.GetnMax(n, out);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(out[4], Node("e"));
  }
  n = 0;
  p.GetnMax(n, out);
  EXPECT_EQ(n, 0);
}

TEST_F(ProfileTest, CutKeepsTheHeaviestPositiveWords) {
  // Words of weight 0 or below go even when there is room for them, so {a 0, b -2} cut to 3 ends
  // empty. A count of -1 sets no limit on the positive words, while 0 removes everything.
  struct Case {
    std::vector<std::pair<std::string, int>> words;
    int n;
    Weights kept;
  } cases[] = {
      {{{"a", 5}, {"b", 5}, {"c", 1}, {"d", 0}}, 2, {{"a", 5}, {"b", 5}}},
      {{{"a", 0}, {"b", -2}}, 3, {}},
      {{{"a", 5}, {"b", 3}, {"c", 1}}, 10, {{"a", 5}, {"b", 3}, {"c", 1}}},
      {{{"a", 5}, {"b", 3}, {"c", 1}, {"d", -1}}, -1, {{"a", 5}, {"b", 3}, {"c", 1}}},
      {{{"a", 5}}, 0, {}},
  };
  for (const Case& c : cases) {
    CYVProfile p;
    Fill(p, c.words);
    p.Cut(c.n);
    EXPECT_EQ(Read(p), c.kept) << testing::PrintToString(c.words) << " cut to " << c.n;
  }

  CYVProfile p;  // a tie for the last place goes to the lower address
  Fill(p, {{"a", 5}, {"b", 3}, {"c", 3}});
  p.Cut(2);
  EXPECT_EQ(Read(p), (Weights{{"a", 5}, {ByAddress({"b", "c"})[0], 3}}));
}

TEST_F(ProfileTest, WordsAreWalkedInAddressOrder) {
  CYVProfile p;
  std::vector<std::string> words = {"zebre", "abeille", "moineau", "chat", "lion"};
  for (const std::string& w : words) p.m_map.SetAt(Node(w), 1);
  EXPECT_EQ(Keys(p), ByAddress(words));

  // The prefix must survive, since the words are appended to the string, each followed by a space,
  // the last one too.
  std::string out = "avant: ";
  p.BuildProfileString(out, &m_trie);
  std::string expected = "avant: ";
  for (const std::string& w : ByAddress(words)) expected += w + " ";
  EXPECT_EQ(out, expected);
}

TEST_F(ProfileTest, ArithmeticWithAnotherProfile) {
  using Op = std::function<void(CYVProfile&, CYVProfile&)>;
  // The operations differ in how they treat zeros and missing words. Sub drops a word that reaches
  // 0, while Add and Mul keep it. Add and Sub insert words found only in the other profile; Mul
  // and Div don't. Div truncates (7 / 2 = 3), leaves a word the other lacks unchanged, and drops
  // one whose divisor is 0. Copy replaces the old contents, so x disappears.
  struct Case {
    const char* name;
    Op op;
    std::vector<std::pair<std::string, int>> self, other;
    Weights result;
  } cases[] = {
      {"Sub removes exact zeros",
       [](CYVProfile& p, CYVProfile& o) { p.Sub(&o); },
       {{"a", 2}, {"b", 1}},
       {{"a", 2}},
       {{"b", 1}}},
      {"Sub inserts the negated weight",
       [](CYVProfile& p, CYVProfile& o) { p.Sub(&o); },
       {{"b", 1}},
       {{"c", 4}},
       {{"b", 1}, {"c", -4}}},
      {"Sub removes zeros and inserts negated weights in one pass",
       [](CYVProfile& p, CYVProfile& o) { p.Sub(&o); },
       {{"a", 2}, {"b", 1}, {"d", 5}, {"f", 1}},
       {{"a", 2}, {"c", 4}, {"d", 5}, {"e", 1}, {"g", 3}},
       {{"b", 1}, {"c", -4}, {"e", -1}, {"f", 1}, {"g", -3}}},
      {"Add inserts missing words",
       [](CYVProfile& p, CYVProfile& o) { p.Add(&o); },
       {{"a", 2}, {"b", 1}},
       {{"b", 3}, {"c", 0}, {"d", -1}},
       {{"a", 2}, {"b", 4}, {"c", 0}, {"d", -1}}},
      {"Mul gives 0 to words the other lacks",
       [](CYVProfile& p, CYVProfile& o) { p.Mul(&o); },
       {{"a", 2}, {"b", 3}},
       {{"b", 4}, {"c", 5}},
       {{"a", 0}, {"b", 12}}},
      {"Div removes words of weight 0 in the other",
       [](CYVProfile& p, CYVProfile& o) { p.Div(&o); },
       {{"a", 7}, {"b", 9}, {"c", 5}},
       {{"a", 2}, {"b", 0}, {"d", 3}},
       {{"a", 3}, {"c", 5}}},
      {"Copy leaves out weights below 1",
       [](CYVProfile& p, CYVProfile& o) { p.Copy(&o); },
       {{"x", 9}},
       {{"a", 2}, {"b", 0}, {"c", -1}},
       {{"a", 2}}},
      {"null other does nothing",
       [](CYVProfile& p, CYVProfile&) {
         p.Add(nullptr);
         p.Sub(nullptr);
         p.Mul(nullptr);
         p.Div(nullptr);
         // Copying from null leaves the old contents in place instead of emptying the profile.
         p.Copy(nullptr);
       },
       {{"a", 2}},
       {},
       {{"a", 2}}},
  };
  for (const Case& c : cases) {
    CYVProfile p, o;
    Fill(p, c.self);
    Fill(o, c.other);
    c.op(p, o);
    EXPECT_EQ(Read(p), c.result) << c.name;
    // Read sorts by word and would hide a misplaced insertion, so the walking order is checked
    // separately.
    EXPECT_EQ(Keys(p), ByAddress(Keys(p))) << c.name;  // still in key order
  }
}

TEST_F(ProfileTest, TheSameProfileAsThisAndOther) {
  // Each operation changes its profile, so each one starts from a fresh copy with a positive, a
  // zero and a negative weight.
  auto make = [this] {
    auto p = std::make_unique<CYVProfile>();
    Fill(*p, {{"a", 3}, {"b", 0}, {"c", -2}});
    return p;
  };
  auto p = make();
  p->Add(p.get());
  EXPECT_EQ(Read(*p), (Weights{{"a", 6}, {"b", 0}, {"c", -4}}));
  p = make();
  // All differences are 0, so every word is removed while the same map is also being read as the
  // operand.
  p->Sub(p.get());
  EXPECT_EQ(Read(*p), Weights{});
  p = make();
  p->Mul(p.get());
  EXPECT_EQ(Read(*p), (Weights{{"a", 9}, {"b", 0}, {"c", 4}}));
  p = make();
  // b has divisor 0 and goes; 3 / 3 and -2 / -2 both give 1.
  p->Div(p.get());
  EXPECT_EQ(Read(*p), (Weights{{"a", 1}, {"c", 1}}));
  p = make();
  p->Copy(p.get());
  EXPECT_EQ(Read(*p), (Weights{{"a", 3}}));
}

TEST_F(ProfileTest, ArithmeticOnEveryWeight) {
  CYVProfile p;
  Fill(p, {{"a", 7}, {"b", -3}, {"c", 0}});
  // Norme is the plain sum of the weights, 7 - 3 + 0, not a Euclidean length.
  EXPECT_EQ(p.Norme(), 4);
  EXPECT_EQ(p.Max(), 7);
  p.Mul(3);
  EXPECT_EQ(Read(p), (Weights{{"a", 21}, {"b", -9}, {"c", 0}}));
  // Division truncates toward zero: 21 / 4 = 5 and -9 / 4 = -2. Unlike Sub with another profile,
  // no word is dropped for being 0.
  p.Div(4);
  EXPECT_EQ(Read(p), (Weights{{"a", 5}, {"b", -2}, {"c", 0}}));
  // Dividing by 0 changes nothing, which the sums after Add(2) show: 5 + 2, -2 + 2 and 0 + 2.
  p.Div(0);
  p.Add(2);
  EXPECT_EQ(Read(p), (Weights{{"a", 7}, {"b", 0}, {"c", 2}}));
  // 7000 / 9 = 777 and 2000 / 9 = 222, both truncated, so the new weights add up to 999 rather
  // than 1000.
  p.Normalize();  // w*1000 / 9
  EXPECT_EQ(Read(p), (Weights{{"a", 777}, {"b", 0}, {"c", 222}}));
  EXPECT_EQ(p.GetCoord(Node("a")), 777);
  // Node adds the word to the trie but not to the profile; a word the profile lacks reads as 0.
  EXPECT_EQ(p.GetCoord(Node("absent")), 0);
  p.SetOne();
  EXPECT_EQ(Read(p), (Weights{{"a", 1}, {"b", 1}, {"c", 1}}));
  p.ClearProfile();
  EXPECT_TRUE(p.m_map.IsEmpty());
  EXPECT_EQ(p.Norme(), 0);
  p.Normalize();  // S = 0: nothing

  CYVProfile negative;
  Fill(negative, {{"a", -4}});
  // With only negative weights the maximum is reported as 0, not -4.
  EXPECT_EQ(negative.Max(), 0);
}

TEST_F(ProfileTest, OverflowWrapsAround) {
  // Any signed overflow here would stop the sanitizer build.
  CYVProfile p;
  Fill(p, {{"a", INT_MAX}, {"b", INT_MIN}});
  // INT_MAX + INT_MIN is -1 without any wrap; the wrapping starts with Add(1), which takes INT_MAX
  // to INT_MIN.
  EXPECT_EQ(p.Norme(), -1);
  p.Add(1);
  EXPECT_EQ(Read(p), (Weights{{"a", INT_MIN}, {"b", INT_MIN + 1}}));
  p.Div(-1);  // the lowest weight stays where it is
  EXPECT_EQ(Read(p), (Weights{{"a", INT_MIN}, {"b", INT_MAX}}));
  // Twice INT_MIN is -2^32, which wraps to 0, and twice INT_MAX wraps to -2. The word that became
  // 0 stays.
  p.Mul(2);
  EXPECT_EQ(Read(p), (Weights{{"a", 0}, {"b", -2}}));

  CYVProfile q, other;
  Fill(q, {{"a", INT_MAX}, {"b", INT_MIN}});
  Fill(other, {{"a", 1}, {"b", 1}, {"c", INT_MIN}});
  q.Add(&other);
  EXPECT_EQ(Read(q), (Weights{{"a", INT_MIN}, {"b", INT_MIN + 1}, {"c", INT_MIN}}));
  q.Sub(&other);  // c: INT_MIN - INT_MIN is exactly 0 and goes
  q.Sub(&other);  // c comes back negated, which wraps to INT_MIN
  EXPECT_EQ(Read(q), (Weights{{"a", INT_MAX - 1}, {"b", INT_MAX}, {"c", INT_MIN}}));
  // The running sum wraps on the way and ends at 2147483645. The products wrap to -2000, -1000 and
  // 0, and each of them divided by that sum truncates to 0.
  q.Normalize();  // the sum and every w*1000 wrap
  EXPECT_EQ(Read(q), (Weights{{"a", 0}, {"b", 0}, {"c", 0}}));

  CYVProfile squares;
  Fill(squares, {{"a", 65536}, {"b", 46341}});
  // 65536 squared is 2^32 and wraps to 0; 46341 squared is 2147488281, which less 2^32 is
  // -2147479015.
  squares.Mul(&squares);
  EXPECT_EQ(Read(squares), (Weights{{"a", 0}, {"b", -2147479015}}));
}

TEST_F(ProfileTest, WordMapLookupSetAndRemove) {
  CYVProfile::CWordMap map;
  _tagTIERDATA* a = Node("a");
  _tagTIERDATA* b = Node("b");
  std::int32_t w = 0;
  EXPECT_FALSE(map.Lookup(a, w));
  map.SetAt(a, 3);
  map.SetAt(b, 4);
  // Setting a key that is already present replaces its weight, so the count stays at 2.
  map.SetAt(a, 5);
  EXPECT_EQ(map.GetCount(), 2);
  EXPECT_TRUE(map.Lookup(a, w));
  EXPECT_EQ(w, 5);
  EXPECT_TRUE(map.RemoveKey(a));
  // The result tells whether the key was there, so a second removal reports false.
  EXPECT_FALSE(map.RemoveKey(a));
  EXPECT_FALSE(map.Lookup(a, w));
  map.RemoveAll();
  EXPECT_TRUE(map.IsEmpty());
}

TEST_F(ProfileTest, LargeProfilesAgreeWithAPlainMapThroughRandomChanges) {
  // Large profiles take small ones word by word into a side array: every
  // operation must still see one map, in key order.
  std::vector<_tagTIERDATA*> words;
  for (int i = 0; i < 6000; ++i) words.push_back(Node("w" + std::to_string(i)));
  // Keyed by the address as a number, so walking the model gives the very order the profile has to
  // keep.
  std::map<std::uintptr_t, std::pair<_tagTIERDATA*, std::int32_t>> model;
  CYVProfile big;
  // The fixed seed repeats the same random sequence on each run, though the node addresses may
  // still differ.
  std::mt19937 rng(17);
  std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
  std::uniform_int_distribution<int> weight(-2, 3), op(0, 9);
  for (int i = 0; i < 3000; ++i) {
    _tagTIERDATA* w = words[pick(rng)];
    big.m_map.SetAt(w, 1);
    model[reinterpret_cast<std::uintptr_t>(w)] = {w, 1};
  }
  auto compare = [&](int step) {
    // The count is checked first because the loop below advances the model's iterator once per
    // profile entry and must not run past its end.
    ASSERT_EQ(big.m_map.GetCount(), static_cast<int>(model.size())) << step;
    auto it = model.begin();
    for (const auto& [node, value] : big.m_map) {
      ASSERT_EQ(node, it->second.first) << step;
      ASSERT_EQ(value, it->second.second) << step;
      ++it;
    }
  };
  for (int step = 0; step < 600; ++step) {
    CYVProfile small;
    std::map<_tagTIERDATA*, std::int32_t> smallWords;
    // A word drawn twice keeps its last weight, so the small profile holds at most 40 words.
    // Weights of 0 occur too and exercise the zero rules.
    for (int k = 0; k < 40; ++k) smallWords[words[pick(rng)]] = weight(rng);
    for (const auto& [node, value] : smallWords) small.m_map.SetAt(node, value);
    switch (op(rng)) {
      case 0: case 1: case 2: case 3:
        big.Add(&small);
        for (const auto& [node, value] : smallWords) {
          auto& e = model[reinterpret_cast<std::uintptr_t>(node)];
          // A null first member marks an entry just created by the lookup. Sums of 0 stay in the
          // model, as Add keeps them.
          e = {node, (e.first == nullptr ? 0 : e.second) + value};
        }
        break;
      case 4: case 5: case 6:
        big.Sub(&small);
        for (const auto& [node, value] : smallWords) {
          auto key = reinterpret_cast<std::uintptr_t>(node);
          auto found = model.find(key);
          // Mirrors Sub: a missing word enters with the negated weight, even when that is 0, and
          // an existing one is erased when the difference is exactly 0.
          if (found == model.end()) model[key] = {node, -value};
          else if ((found->second.second -= value) == 0) model.erase(found);
        }
        break;
      case 7: {
        _tagTIERDATA* w = words[pick(rng)];
        // The word may well be absent, and the return value must then agree with the model's erase
        // count of 0.
        EXPECT_EQ(big.m_map.RemoveKey(w), model.erase(reinterpret_cast<std::uintptr_t>(w)) == 1);
        _tagTIERDATA* set = words[pick(rng)];
        big.m_map.SetAt(set, 9);
        model[reinterpret_cast<std::uintptr_t>(set)] = {set, 9};
        break;
      }
      case 8: {
        _tagTIERDATA* w = words[pick(rng)];
        auto found = model.find(reinterpret_cast<std::uintptr_t>(w));
        // Preset so that a Lookup which claims success without writing a weight is caught: -1 is
        // rarely the weight expected.
        std::int32_t value = -1;
        EXPECT_EQ(big.m_map.Lookup(w, value), found != model.end());
        if (found != model.end()) {
          EXPECT_EQ(value, found->second.second);
        }
        EXPECT_EQ(big.GetCoord(w), found != model.end() ? found->second.second : 0);
        break;
      }
      case 9:
        // Against itself every word is shared, weight 0 included, so the common count must equal
        // the model's size.
        EXPECT_EQ(big.Scalaire(&big, true), static_cast<int>(model.size()));
        break;
    }
    // Full walks come only every 50 steps, so changes from many operations pile up between them;
    // the other cases check single results meanwhile.
    if (step % 50 == 0) compare(step);
  }
  // The last walk inside the loop is at step 550, so this one covers the steps after it. The -1
  // labels it in failure messages.
  compare(-1);
}

TEST_F(ProfileTest, ProfilesMergedWholeAgreeWithAPlainMapThroughRandomChanges) {
  // Below the side array's size every change walks the whole profile: the
  // words are added, subtracted, dropped and inserted in one pass.
  std::vector<_tagTIERDATA*> words;
  for (int i = 0; i < 600; ++i) words.push_back(Node("m" + std::to_string(i)));
  std::map<std::uintptr_t, std::pair<_tagTIERDATA*, std::int32_t>> model;
  CYVProfile profile;
  std::mt19937 rng(23);
  std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1), count(1, 30);
  std::uniform_int_distribution<int> weight(-2, 3), op(0, 1);
  for (int step = 0; step < 400; ++step) {
    CYVProfile small;
    std::map<_tagTIERDATA*, std::int32_t> smallWords;
    // The draws can repeat, so a small profile has between 1 and 30 words.
    for (std::size_t k = count(rng); k > 0; --k) smallWords[words[pick(rng)]] = weight(rng);
    for (const auto& [node, value] : smallWords) small.m_map.SetAt(node, value);
    const bool add = op(rng) == 0;
    if (add) {
      profile.Add(&small);
    } else {
      profile.Sub(&small);
    }
    for (const auto& [node, value] : smallWords) {
      auto key = reinterpret_cast<std::uintptr_t>(node);
      auto found = model.find(key);
      if (found == model.end()) {
        model[key] = {node, add ? value : -value};
      } else if ((found->second.second += add ? value : -value) == 0 && !add) {
        model.erase(found);
      }
    }
    // Compared after each step, so a failure names the very operation that caused it.
    ASSERT_EQ(profile.m_map.GetCount(), static_cast<int>(model.size())) << step;
    auto it = model.begin();
    for (const auto& [node, value] : profile.m_map) {
      ASSERT_EQ(node, it->second.first) << step;
      ASSERT_EQ(value, it->second.second) << step;
      ++it;
    }
  }
}

TEST_F(ProfileTest, TwoProfilesWithRolesExchangedOnTwoThreadsDoNotDeadlock) {
  CYVProfile a, b;
  Fill(a, {{"x", 1}, {"y", 2}});
  Fill(b, {{"x", 2}, {"y", 1}});
  // Read by the watchdog while this thread writes it, hence atomic.
  std::atomic<bool> done{false};
  // A hang is the failure; a clear message beats the test runner's time-out.
  std::thread watchdog([&] {
    // Waits at most 600 times 100 ms, about a minute, and leaves early once done is set. If the
    // workers hang, the joins below never return, so only ending the process gets out.
    for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!done) {
      std::fprintf(stderr, "Scalaire(a, b) and Scalaire(b, a) deadlocked\n");
      std::abort();
    }
  });
  // Kept apart from a and b because Mul writes to its profile, which would change the score of 80
  // checked in the loop.
  CYVProfile c, d;  // weights of 1 stay 1 under Mul, whatever the interleaving
  Fill(c, {{"x", 1}, {"y", 1}});
  Fill(d, {{"x", 1}, {"y", 1}});
  std::atomic<int> wrong{0};
  auto run = [&](CYVProfile& self, CYVProfile& other, CYVProfile& ones, CYVProfile& otherOnes) {
    for (int i = 0; i < 20000; ++i) {
      // 1*2 + 2*1 = 4 and both sums of squares are 5, so the score is 400 / 5 = 80 from either
      // side.
      if (self.Scalaire(&other, false) != 80) ++wrong;
      // Here one profile plays both roles, so a call that waits for itself would also hang and be
      // reported.
      if (self.Scalaire(&self, true) != 2) ++wrong;
      ones.Mul(&otherOnes);
    }
  };
  std::thread t1([&] { run(a, b, c, d); });
  // The roles are swapped against the first thread, so each pair of profiles is taken in opposite
  // orders at the same time, for reading in Scalaire and for writing in Mul.
  std::thread t2([&] { run(b, a, d, c); });
  t1.join();
  t2.join();
  // Set only after both workers have finished. The watchdog must still be joined, since destroying
  // a joinable std::thread terminates the program.
  done = true;
  watchdog.join();
  EXPECT_EQ(wrong, 0);
}
