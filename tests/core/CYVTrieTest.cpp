// The vocabulary trie: normalisation of the string form, identifiers, inner
// nodes, sibling order, spelling, walks and destruction.
#include "core/CYVTrie.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Spell(CYVTrie& trie, const _tagTIERDATA* node) {
  std::string out = "garbage";
  trie.GetAt(node, out);
  return out;
}

std::vector<std::string> SpellAll(CYVTrie& trie, const std::vector<_tagTIERDATA*>& nodes) {
  std::vector<std::string> out;
  for (const _tagTIERDATA* n : nodes) out.push_back(Spell(trie, n));
  return out;
}

}  // namespace

TEST(CYVTrie, StringFormLowerCasesAndCutsTheCallersString) {
  CYVTrie trie;
  std::string word = "Informatique";
  _tagTIERDATA* node = trie.AddWord(word);
  EXPECT_EQ(word, "informatique");
  EXPECT_EQ(trie.FindWord("informatique"), node);

  std::string accented = "\xC9T\xC9";
  trie.AddWord(accented);
  EXPECT_EQ(accented, "\xE9t\xE9");
  EXPECT_NE(trie.FindWord("\xE9t\xE9"), nullptr);

  std::string longWord = "anticonstitutionnellement";  // 25 bytes
  _tagTIERDATA* cut = trie.AddWord(longWord);
  EXPECT_EQ(longWord, "anticonstitutionnell");
  std::string sameStart = "ANTICONSTITUTIONNELLES";
  EXPECT_EQ(trie.AddWord(sameStart), cut);
  EXPECT_EQ(cut->ident, 2);
  EXPECT_EQ(trie.GetCount(), 3);

  std::string empty;
  EXPECT_EQ(trie.AddWord(empty), nullptr);
  EXPECT_EQ(trie.GetCount(), 3);
}

TEST(CYVTrie, CharacterFormAddsTheWordUnchanged) {
  CYVTrie trie;
  _tagTIERDATA* upper = trie.AddWord("Cart");
  _tagTIERDATA* lower = trie.AddWord("cart");
  EXPECT_NE(upper, lower);
  EXPECT_EQ(Spell(trie, upper), "Cart");
  EXPECT_EQ(trie.AddWord(""), nullptr);
  EXPECT_EQ(trie.AddWord(static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(trie.GetCount(), 2);
}

TEST(CYVTrie, IdentifiersFollowFirstInsertion) {
  CYVTrie trie;
  _tagTIERDATA* b = trie.AddWord("b");
  _tagTIERDATA* a = trie.AddWord("a");
  EXPECT_EQ(trie.AddWord("b"), b);
  EXPECT_EQ(b->ident, 0);
  EXPECT_EQ(a->ident, 1);
  EXPECT_EQ(trie.GetCount(), 2);

  // A word that is the beginning of a known one turns its inner node into a word.
  _tagTIERDATA* cart = trie.AddWord("cart");
  _tagTIERDATA* inner = trie.FindWord("car");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->ident, -1);
  EXPECT_EQ(trie.AddWord("car"), inner);
  EXPECT_EQ(inner->ident, 3);
  EXPECT_EQ(cart->ident, 2);
  EXPECT_EQ(trie.GetCount(), 4);
}

TEST(CYVTrie, FindWordSearchesTheTextUnchanged) {
  CYVTrie empty;
  EXPECT_EQ(empty.FindWord("cart"), nullptr);

  CYVTrie trie;
  _tagTIERDATA* cart = trie.AddWord("cart");
  EXPECT_EQ(trie.FindWord("cart"), cart);
  EXPECT_EQ(trie.FindWord(std::string("cart")), cart);
  _tagTIERDATA* ca = trie.FindWord("ca");
  ASSERT_NE(ca, nullptr);
  EXPECT_EQ(ca->ident, -1);
  EXPECT_EQ(trie.FindWord("cx"), nullptr);
  EXPECT_EQ(trie.FindWord("Cart"), nullptr);
  EXPECT_EQ(trie.FindWord("carts"), nullptr);
  EXPECT_EQ(trie.FindWord(""), nullptr);
}

TEST(CYVTrie, SiblingListsKeepTheOrderOfFirstAppearance) {
  CYVTrie trie;
  for (const char* w : {"mb", "b", "ma", "a", "mc", "c"}) trie.AddWord(w);
  std::string top;
  for (_tagTIERDATA* n = trie.m_pRoot; n != nullptr; n = n->next) {
    top += n->letter;
    EXPECT_EQ(n->parent, nullptr);
  }
  EXPECT_EQ(top, "mbac");
  std::string below;
  for (_tagTIERDATA* n = trie.m_pRoot->child; n != nullptr; n = n->next) {
    below += n->letter;
    EXPECT_EQ(n->parent, trie.m_pRoot);
  }
  EXPECT_EQ(below, "bac");
}

TEST(CYVTrie, GetAtSpellsWordsAndInnerNodes) {
  CYVTrie trie;
  trie.AddWord("chat");
  trie.AddWord("chien");
  EXPECT_EQ(trie.GetAt(0), "chat");
  EXPECT_EQ(trie.GetAt(1), "chien");
  EXPECT_EQ(trie.GetAt(99), "NULL");
  EXPECT_EQ(Spell(trie, trie.FindWord("chi")), "chi");

  std::string out = "-suffixe";
  trie.GetAt2(trie.FindWord("chat"), out);  // prefixes, without emptying
  EXPECT_EQ(out, "chat-suffixe");
}

TEST(CYVTrie, FindIdentSearchesFromTheGivenList) {
  CYVTrie trie;
  _tagTIERDATA* car = trie.AddWord("car");
  trie.AddWord("dos");
  _tagTIERDATA* cart = trie.AddWord("cart");
  EXPECT_EQ(trie.FindIdent(2), cart);
  EXPECT_EQ(trie.FindIdent(0), car);
  EXPECT_EQ(trie.FindIdent(7), nullptr);
  // From the first child of car: cart is below, car and dos are not.
  EXPECT_EQ(trie.FindIdent(2, car->child), cart);
  EXPECT_EQ(trie.FindIdent(0, car->child), nullptr);
  EXPECT_EQ(trie.FindIdent(1, car->child), nullptr);
}

TEST(CYVTrie, GetAllNodesBelowListsWordsInPreOrder) {
  CYVTrie trie;
  for (const char* w : {"car", "cart", "carton", "cab", "do"}) trie.AddWord(w);
  std::vector<_tagTIERDATA*> all;
  trie.GetAllNodesBelow(&all, nullptr);
  EXPECT_EQ(SpellAll(trie, all), (std::vector<std::string>{"car", "cart", "carton", "cab", "do"}));

  std::vector<_tagTIERDATA*> below = {trie.FindWord("do")};  // appended to
  trie.GetAllNodesBelow(&below, trie.FindWord("car")->child);
  EXPECT_EQ(SpellAll(trie, below), (std::vector<std::string>{"do", "cart", "carton"}));
}

TEST(CYVTrie, DestroyEmptiesAndIdentifiersRestartAtZero) {
  CYVTrie trie;
  trie.AddWord("un");
  trie.AddWord("deux");
  trie.Destroy();
  EXPECT_EQ(trie.GetCount(), 0);
  EXPECT_EQ(trie.m_pRoot, nullptr);
  EXPECT_EQ(trie.FindWord("un"), nullptr);
  EXPECT_FALSE(trie.PartialContainsWord("un"));
  EXPECT_EQ(trie.AddWord("trois")->ident, 0);
  EXPECT_TRUE(trie.PartialContainsWord("xyz"));
}

TEST(CYVTrie, FindOrCreateLetterAppendsToTheList) {
  CYVTrie trie;
  trie.AddWord("ab");
  _tagTIERDATA* a = trie.m_pRoot;
  EXPECT_EQ(CYVTrie::FindOrCreateLetter('x', nullptr), nullptr);
  EXPECT_EQ(CYVTrie::FindLetter('c', a->child), nullptr);
  _tagTIERDATA* c = CYVTrie::FindOrCreateLetter('c', a->child);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(a->child->next, c);
  EXPECT_EQ(c->parent, a);
  EXPECT_EQ(c->ident, -1);
  EXPECT_EQ(CYVTrie::FindOrCreateLetter('c', a->child), c);
  EXPECT_EQ(trie.GetCount(), 1);  // a letter is not a word
}

TEST(CYVTrie, VeryLongWordsAreWalkedAndFreedWithoutRecursion) {
  // The character form (and the loaders) take words of any length.
  CYVTrie trie;
  std::string huge(200000, 'a');
  huge.back() = 'z';
  _tagTIERDATA* node = trie.AddWord(huge.c_str());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(trie.FindIdent(node->ident), node);
  std::vector<_tagTIERDATA*> words;
  trie.GetAllNodesBelow(&words, nullptr);
  EXPECT_EQ(words.size(), 1u);
  EXPECT_EQ(trie.GetAt(0), huge);
  trie.Destroy();  // the leak checker sees any node left behind
}

TEST(CYVTrie, ConcurrentAddsGiveEachWordOneIdentifier) {
  CYVTrie trie;
  constexpr int kThreads = 4, kWords = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&trie, t] {
      // Every thread adds the shared words and its own.
      for (int i = 0; i < kWords; ++i) {
        trie.AddWord(("commun" + std::to_string(i)).c_str());
        trie.AddWord(("fil" + std::to_string(t) + "mot" + std::to_string(i)).c_str());
      }
    });
  for (auto& th : threads) th.join();
  ASSERT_EQ(trie.GetCount(), kWords * (kThreads + 1));
  std::vector<_tagTIERDATA*> words;
  trie.GetAllNodesBelow(&words, nullptr);
  std::set<int> idents;
  for (const _tagTIERDATA* n : words) idents.insert(n->ident);
  EXPECT_EQ(words.size(), static_cast<std::size_t>(trie.GetCount()));
  EXPECT_EQ(idents.size(), words.size());
  EXPECT_EQ(*idents.begin(), 0);
  EXPECT_EQ(*idents.rbegin(), trie.GetCount() - 1);
}
