// The vocabulary trie: normalisation of the string form, identifiers, inner
// nodes, sibling order, spelling, walks and destruction; the batch form and
// the index of known words against the plain walk; the flag under load.
#include "core/CYVStringWriter.h"
#include "core/CYVTrie.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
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

namespace {

// The vocabulary as the sibling lists alone give it: each letter found in
// or appended to its list with the class-level walk, no index.
_tagTIERDATA* PlainAdd(CYVTrie& trie, const std::string& word) {
  if (word.empty()) return nullptr;
  if (trie.m_pRoot == nullptr) trie.m_pRoot = new _tagTIERDATA{word[0], -1, nullptr, nullptr, nullptr};
  _tagTIERDATA* list = trie.m_pRoot;
  _tagTIERDATA* node = nullptr;
  for (std::size_t i = 0; i < word.size(); ++i) {
    node = CYVTrie::FindOrCreateLetter(word[i], list);
    if (node->child == nullptr && i + 1 < word.size()) node->child = new _tagTIERDATA{word[i + 1], -1, nullptr, node, nullptr};
    list = node->child;
  }
  if (node->ident == -1) node->ident = trie.m_nCount++;
  return node;
}

// AddStorableWord's rules on a copy, then the plain walk.
_tagTIERDATA* PlainAddStorable(CYVTrie& trie, std::string word) {
  if (word.size() > static_cast<std::size_t>(CYVTrie::WORD_MAX_LENGTH)) word.resize(CYVTrie::WORD_MAX_LENGTH);
  word = word.c_str();  // read up to a zero byte
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    auto b = static_cast<unsigned char>(c);
    if (b >= 0xC0 && b <= 0xDE && b != 0xD7) c = static_cast<char>(b + 0x20);
  }
  if (!CYVTrie::IsStorableWord(word.c_str())) return nullptr;
  return PlainAdd(trie, word);
}

std::string SavedText(CYVTrie& trie) {
  CYVStringWriter out;
  trie.Save(out);
  return out.GetText();
}

// Words of every kind the profiling paths meet: repeated ones, prefixes of
// others, known words joined to more letters by a mark, capitals, accented
// capitals, bytes the file cannot carry, zero bytes, over-long words, empty
// ones.
std::string RandomWord(std::mt19937& rng, const std::vector<std::string>& known) {
  std::uniform_int_distribution<int> kind(0, 10), length(1, 26), pick(0, 1 << 30);
  static const char kLetters[] = "abcdeEfgtXZ\xE9\xC9\xE0\xFF\xD7 #$\x01\x00";
  switch (kind(rng)) {
    case 0: return std::string();
    case 1:
    case 2:
    case 3:
      if (!known.empty()) return known[static_cast<std::size_t>(pick(rng)) % known.size()];
      [[fallthrough]];
    case 4:
      if (!known.empty()) {
        const std::string& w = known[static_cast<std::size_t>(pick(rng)) % known.size()];
        return w.substr(0, static_cast<std::size_t>(pick(rng)) % (w.size() + 1));
      }
      [[fallthrough]];
    case 5:
      if (!known.empty()) {
        static const char* const kMarks[] = {"-", "'", ".", "-x", "_"};
        return known[static_cast<std::size_t>(pick(rng)) % known.size()] + kMarks[pick(rng) % 5] +
               known[static_cast<std::size_t>(pick(rng)) % known.size()].substr(0, static_cast<std::size_t>(pick(rng) % 6));
      }
      [[fallthrough]];
    default: {
      std::string w;
      for (int n = length(rng); n > 0; --n) {
        // Mostly letters, sometimes one of the refused bytes.
        std::size_t i = static_cast<std::size_t>(pick(rng)) % (pick(rng) % 8 == 0 ? sizeof kLetters - 1 : 11);
        w += kLetters[i];
      }
      return w;
    }
  }
}

}  // namespace

TEST(CYVTrie, BatchAndIndexedFormsGiveThePlainWalksVocabularyOnRandomWords) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 20; ++round) {
    CYVTrie indexed, plain;
    std::vector<std::string> known;
    for (int step = 0; step < 60; ++step) {
      std::vector<std::string> batch;
      for (int n = static_cast<int>(rng() % 40); n >= 0; --n) batch.push_back(RandomWord(rng, known));
      std::vector<_tagTIERDATA*> nodes;
      if (step % 3 == 0) {
        // One by one through the string form, which changes the caller's copy.
        for (std::string w : batch) nodes.push_back(indexed.AddStorableWord(w));
      } else {
        std::vector<std::string_view> views(batch.begin(), batch.end());
        indexed.AddStorableWords(views, nodes);
      }
      ASSERT_EQ(nodes.size(), batch.size());
      for (std::size_t i = 0; i < batch.size(); ++i) {
        _tagTIERDATA* expected = PlainAddStorable(plain, batch[i]);
        ASSERT_EQ(nodes[i] == nullptr, expected == nullptr) << batch[i];
        if (expected == nullptr) continue;
        EXPECT_EQ(nodes[i]->ident, expected->ident) << batch[i];
        EXPECT_EQ(Spell(indexed, nodes[i]), Spell(plain, expected));
        known.push_back(batch[i]);
      }
      // The character form takes any length, unchanged (here without the
      // bytes that the saved text read below could not carry).
      std::string longWord = RandomWord(rng, known) + RandomWord(rng, known) + "zz";
      std::erase_if(longWord, [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == '#' || c == '$'; });
      EXPECT_EQ(indexed.AddWord(longWord.c_str())->ident, PlainAdd(plain, longWord)->ident);
      if (step == 30) {
        // The index knows nothing of words read from a file: a base loaded
        // after words were asked for.
        std::string text = SavedText(plain);
        indexed.Destroy();
        const char* position = text.c_str();
        indexed.LoadXML(position, nullptr);
      }
    }
    EXPECT_EQ(SavedText(indexed), SavedText(plain));
    EXPECT_EQ(indexed.GetCount(), plain.GetCount());
    for (int probe = 0; probe < 200; ++probe) {
      std::string w = RandomWord(rng, known);
      _tagTIERDATA* a = indexed.FindWord(w);
      _tagTIERDATA* b = plain.FindWord(w);
      ASSERT_EQ(a == nullptr, b == nullptr) << w;
      if (a != nullptr) {
        EXPECT_EQ(a->ident, b->ident);
      }
    }
  }
}

TEST(CYVTrie, ManyThreadsSpellingWhileOthersReadNeverLoseOrDuplicateAWord) {
  CYVTrie trie;
  constexpr int kWriters = 6, kReaders = 3, kRounds = 40;
  std::vector<std::string> shared;
  for (int i = 0; i < 300; ++i) shared.push_back("mot" + std::to_string(i));
  std::atomic<int> writing{kWriters};
  std::vector<std::thread> threads;
  for (int t = 0; t < kWriters; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // A document's words: the shared ones and the thread's own, in one batch.
        std::vector<std::string> words;
        for (int i = 0; i < 20; ++i) words.push_back(shared[static_cast<std::size_t>((round * 7 + i * 13 + t) % 300)]);
        words.push_back("fil" + std::to_string(t) + "x" + std::to_string(round));
        std::vector<std::string_view> views(words.begin(), words.end());
        std::vector<_tagTIERDATA*> nodes;
        trie.AddStorableWords(views, nodes);
        for (std::size_t i = 0; i < words.size(); ++i) ASSERT_EQ(Spell(trie, nodes[i]), words[i]);
        std::string single = "seul" + std::to_string(t) + "x" + std::to_string(round);
        trie.AddStorableWord(single);
      }
      --writing;
    });
  for (int r = 0; r < kReaders; ++r)
    threads.emplace_back([&] {
      while (writing > 0) {
        for (int i = 0; i < 300; i += 17) {
          _tagTIERDATA* node = trie.FindWord(shared[static_cast<std::size_t>(i)]);
          if (node != nullptr) {
            ASSERT_EQ(Spell(trie, node).substr(0, 3), "mot");
          }
        }
        std::vector<_tagTIERDATA*> all;
        trie.Lock();  // the walk reads the lists that writers append to
        trie.GetAllNodesBelow(&all);
        trie.Unlock();
      }
    });
  for (auto& th : threads) th.join();

  std::vector<_tagTIERDATA*> words;
  trie.GetAllNodesBelow(&words);
  std::set<int> idents;
  std::set<std::string> spelled;
  for (const _tagTIERDATA* n : words) {
    idents.insert(n->ident);
    spelled.insert(Spell(trie, n));
  }
  EXPECT_EQ(trie.GetCount(), 300 + 2 * kWriters * kRounds);
  EXPECT_EQ(words.size(), static_cast<std::size_t>(trie.GetCount()));
  EXPECT_EQ(spelled.size(), words.size());
  EXPECT_EQ(idents.size(), words.size());
  EXPECT_EQ(*idents.rbegin(), trie.GetCount() - 1);
}

namespace {

long VoluntarySwitchesOfThisThread() {
  std::ifstream status("/proc/thread-self/status");
  std::string key;
  long value = -1;
  while (status >> key)
    if (key == "voluntary_ctxt_switches:" && status >> value) break;
  return value;
}

}  // namespace

TEST(CYVTrie, ABlockedCallerSleepsOnceUntilTheFlagIsCleared) {
  // Counted, not timed: a caller that tested the flag every 50 ms would
  // have gone to sleep again and again while the flag was held.
  CYVTrie trie;
  trie.Lock();
  std::atomic<bool> waiting{false};
  long switches = -1;
  _tagTIERDATA* node = nullptr;
  std::thread caller([&] {
    long before = VoluntarySwitchesOfThisThread();
    waiting = true;
    node = trie.AddWord("mot");
    switches = VoluntarySwitchesOfThisThread() - before;
  });
  while (!waiting) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(trie.m_nCount, 0) << "the word went in while the flag was held";
  trie.Unlock();
  caller.join();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(trie.FindWord("mot"), node);
  EXPECT_GE(switches, 0);
  EXPECT_LE(switches, 3);
}

TEST(CYVTrie, TheLockIsHadBetweenWorkersThatKeepAddingAndNoWordGoesInWhileItIsHeld) {
  // Workers that never stop adding words share the vocabulary with each
  // other; the lock waits only for the calls under way and keeps new ones
  // out, so a save's hold is had and the count stays still under it.
  CYVTrie trie;
  constexpr int kWorkers = 4;
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kWorkers; ++t)
    workers.emplace_back([&, t] {
      for (int round = 0; !stop; ++round) {
        std::vector<std::string> words;
        for (int i = 0; i < 30; ++i) words.push_back("w" + std::to_string(t) + "x" + std::to_string(round * 30 + i));
        std::vector<std::string_view> views(words.begin(), words.end());
        std::vector<_tagTIERDATA*> nodes;
        trie.AddStorableWords(views, nodes);
        ++calls;
      }
    });
  for (int hold = 0; hold < 50; ++hold) {
    const int before = calls.load();
    while (calls.load() < before + kWorkers) std::this_thread::yield();  // the workers are adding
    trie.Lock();
    const int count = trie.GetCount();
    for (int i = 0; i < 200; ++i) std::this_thread::yield();
    EXPECT_EQ(trie.GetCount(), count) << "a word went in while the lock was held";
    trie.Unlock();
  }
  stop = true;
  for (auto& worker : workers) worker.join();

  std::vector<_tagTIERDATA*> all;
  trie.GetAllNodesBelow(&all);
  std::set<int> idents;
  for (const _tagTIERDATA* n : all) idents.insert(n->ident);
  EXPECT_EQ(all.size(), static_cast<std::size_t>(trie.GetCount()));
  EXPECT_EQ(idents.size(), all.size());
  EXPECT_EQ(*idents.rbegin(), trie.GetCount() - 1);
}
