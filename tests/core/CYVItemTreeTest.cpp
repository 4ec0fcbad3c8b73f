// The item tree: presence propagation and its reversal, cycle and duplicate
// refusal, notifications after the change, the category history and its
// asymmetry, the kept document counts against a recount, Move.
#include "tests/core/ItemFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using yvtest::ItemFixture;
using yvtest::Weights;

namespace {

// Empty on purpose as well: it only separates the tree tests by name from the others that share
// the fixture.
class ItemTreeTest : public ItemFixture {};

// Tree messages carry the son's address in wParam and the parent's in lParam. These two casts let
// a test compare the recorded parameters with the items directly.
WPARAM W(CYVItem* item) {
  return reinterpret_cast<WPARAM>(item);
}
LPARAM L(CYVItem* item) {
  return reinterpret_cast<LPARAM>(item);
}

}  // namespace

// The same document hangs under two sons of one parent, a diamond. Each attach adds 1 per distinct
// word along its own path, so the shared parent reaches 2, and each detach takes exactly that
// amount away again.
TEST_F(ItemTreeTest, DocumentPresenceReachesEveryAncestorOncePerPath) {
  CYVCenterOfInterest* top = Category("Loisirs");
  CYVCenterOfInterest* left = Category("Musique", top);
  CYVCenterOfInterest* right = Category("Danse", top);
  CYVDocument* doc = Document("alpha alpha alpha beta");
  // Cleared after the tree is built, so that a flag set on these three categories below can only
  // come from the attaches.
  for (CYVItem* c : {static_cast<CYVItem*>(top), static_cast<CYVItem*>(left), static_cast<CYVItem*>(right)})
    c->m_bDirty = false;

  ASSERT_TRUE(left->SonAttach(doc, true));
  ASSERT_TRUE(right->SonAttach(doc, true));

  // Presence, not counts; the shared parent and the root count both paths.
  EXPECT_EQ(Read(left->m_pSonsProfile), (Weights{{"alpha", 1}, {"beta", 1}}));
  EXPECT_EQ(Read(right->m_pSonsProfile), (Weights{{"alpha", 1}, {"beta", 1}}));
  EXPECT_EQ(Read(top->m_pSonsProfile), (Weights{{"alpha", 2}, {"beta", 2}}));
  EXPECT_EQ(Read(m_root->m_pSonsProfile), (Weights{{"alpha", 2}, {"beta", 2}}));
  EXPECT_EQ(Read(doc->m_pProfile), (Weights{{"alpha", 3}, {"beta", 1}}));
  EXPECT_TRUE(top->m_bDirty && left->m_bDirty && right->m_bDirty && m_root->m_bDirty);

  ASSERT_TRUE(left->SonDetach(doc, true));
  EXPECT_EQ(Read(top->m_pSonsProfile), (Weights{{"alpha", 1}, {"beta", 1}}));
  ASSERT_TRUE(right->SonDetach(doc, true));
  // Counts that fall to exactly 0 leave the profile.
  EXPECT_TRUE(Read(top->m_pSonsProfile).empty());
  EXPECT_TRUE(Read(m_root->m_pSonsProfile).empty());
  EXPECT_TRUE(doc->m_lstParents.empty());
  // The link is already gone, so a second detach has nothing to undo and returns false.
  EXPECT_FALSE(left->SonDetach(doc, true));
}

// A category hands up its accumulated profile and a contact its own weights, unlike a document,
// which counts 1 per word. The 7 of violon therefore arrives unchanged. The category gets its
// document while it has no parent, so the words have to move up when it is attached.
TEST_F(ItemTreeTest, CategoryAndContactSonsPropagateTheirAccumulatedProfile) {
  CYVCenterOfInterest* top = Category("Loisirs");
  CYVCenterOfInterest* sub = Category("Musique", nullptr);
  sub->SonAttach(Document("piano jazz"), true);
  CYVContact* contact = Contact({{"violon", 7}});

  ASSERT_TRUE(top->SonAttach(sub, true));
  ASSERT_TRUE(top->SonAttach(contact, true));
  EXPECT_EQ(Read(top->m_pSonsProfile), (Weights{{"piano", 1}, {"jazz", 1}, {"violon", 7}}));
  // Without profile update only the links change.
  CYVCenterOfInterest* other = Category("Autre");
  ASSERT_TRUE(other->SonAttach(Document("orgue"), false));
  EXPECT_TRUE(Read(other->m_pSonsProfile).empty());
}

// The chain a, b, c with a document at its end offers every kind of loop: an item under itself,
// under its son, under its grandson, and the root under a leaf. A refusal has to leave links,
// profiles and messages as they were.
TEST_F(ItemTreeTest, CyclesAndDuplicatesAreRefusedWithoutNotice) {
  CYVCenterOfInterest* a = Category("A");
  CYVCenterOfInterest* b = Category("B", a);
  CYVCenterOfInterest* c = Category("C", b);
  CYVDocument* doc = Document("texte");
  ASSERT_TRUE(c->SonAttach(doc, true));
  Weights before = Read(a->m_pSonsProfile);
  m_receiver.Clear();

  struct Case {
    const char* what;
    CYVItem* parent;
    CYVItem* son;
  } cases[] = {{"under itself", a, a}, {"under its son", b, a}, {"under its grandson", c, a},
               {"twice", c, doc}, {"the root under a leaf", c, m_root}};
  // Both entry points are tried on every pair. A refused Move must not have cut the old links
  // first, which the check of the document's parents after the loop shows.
  for (const Case& k : cases) {
    EXPECT_FALSE(k.parent->SonAttach(k.son, true)) << k.what;
    EXPECT_FALSE(k.son->Move(k.parent, true)) << k.what;
  }
  EXPECT_TRUE(m_receiver.Messages().empty());
  EXPECT_EQ(doc->m_lstParents, std::vector<CYVItem*>{c});
  EXPECT_EQ(c->m_lstSons, std::vector<CYVItem*>{doc});
  EXPECT_EQ(Read(a->m_pSonsProfile), before);
  // IsSonOf looks through all the levels: the document is a son of the top category by way of two
  // others.
  EXPECT_TRUE(a->IsSonOf(m_root) && doc->IsSonOf(a) && !a->IsSonOf(doc));
  // Reads from the argument upward: it is true when the item it is called on lies among the
  // ancestors of the argument.
  EXPECT_TRUE(a->HasParentEqualToItself(doc) && !doc->HasParentEqualToItself(a));
}

// The cases run in order and each one starts from the tree the previous one left. The document
// begins under a, is attached to b and detached again, then moves to b. That is why a second
// attach to b and a detach from a are refused afterwards.
TEST_F(ItemTreeTest, ChangesOfTheTreeMarkTheBaseModifiedAndRefusalsDoNot) {
  CYVCenterOfInterest* a = Category("A");
  CYVCenterOfInterest* b = Category("B");
  CYVDocument* doc = Document("texte");
  ASSERT_TRUE(a->SonAttach(doc, true));
  struct Case {
    const char* what;
    std::function<bool()> change;
    bool modified;
  } cases[] = {
      {"attach", [&] { return b->SonAttach(doc, false); }, true},
      {"detach", [&] { return b->SonDetach(doc, false); }, true},
      {"move", [&] { return doc->Move(b, true); }, true},
      {"attach refused (twice)", [&] { return b->SonAttach(doc, true); }, false},
      {"detach refused (not a son)", [&] { return a->SonDetach(doc, true); }, false},
      {"move refused (a cycle)", [&] { return a->Move(a, true); }, false},
  };
  for (const Case& c : cases) {
    // Reset for every case, as an earlier change would otherwise leave the flag set and hide a
    // refusal that marks the base.
    m_base.m_bModified = false;
    EXPECT_EQ(c.change(), c.modified) << c.what;
    EXPECT_EQ(m_base.m_bModified, c.modified) << c.what;
  }
}

// The handler inspects the tree while the message is being delivered. A text ending in "early"
// would mean that a notice went out before the links on both sides and the parent's profile agreed
// with it.
TEST_F(ItemTreeTest, NotificationsComeAfterTheChangeIsComplete) {
  CYVCenterOfInterest* first = Category("Travail");
  CYVCenterOfInterest* second = Category("Loisirs");
  CYVCenterOfInterest* third = Category("Voyages");
  CYVDocument* doc = Document("carnet");
  ASSERT_TRUE(first->SonAttach(doc, true));
  ASSERT_TRUE(second->SonAttach(doc, true));
  m_receiver.Clear();

  // What a handler sees when the message arrives.
  std::vector<std::string> seen;
  m_receiver.OnMessage([&](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    auto* son = reinterpret_cast<CYVItem*>(w);
    auto* parent = reinterpret_cast<CYVItem*>(l);
    // Counting for exactly one entry also exposes a link that was entered twice, which a plain
    // search would miss.
    bool linked = std::count(parent->m_lstSons.begin(), parent->m_lstSons.end(), son) == 1 &&
                  std::count(son->m_lstParents.begin(), son->m_lstParents.end(), parent) == 1;
    bool counted = parent->m_pSonsProfile->GetCoord(m_base.m_trie.FindWord("carnet")) == 1;
    if (msg == WM_YV_SON_ATTACHED) seen.push_back(parent->m_strName + (linked && counted ? " attached" : " early"));
    if (msg == WM_YV_SON_DETACHED) seen.push_back(parent->m_strName + (!linked && !counted ? " detached" : " early"));
    return 0;
  });

  ASSERT_TRUE(doc->Move(third, true));
  // The attach first, then the other parents left from the last attached.
  EXPECT_EQ(seen, (std::vector<std::string>{"Voyages attached", "Loisirs detached", "Travail detached"}));
  auto messages = m_receiver.Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].wParam, W(doc));
  EXPECT_EQ(messages[0].lParam, L(third));
  EXPECT_EQ(doc->m_lstParents, std::vector<CYVItem*>{third});
  // The root counts one per path: 2 before the move, 3 once the new parent is attached, and back
  // to 1 after the two detaches.
  EXPECT_EQ(m_root->m_pSonsProfile->GetCoord(m_base.m_trie.FindWord("carnet")), 1);
}

// A category keeps one record per day and overwrites its count while the date stays the same. The
// change also climbs to the parent categories, so the leaf, its parent and the root each get a
// record from a single attach.
TEST_F(ItemTreeTest, HistoryRecordsTheDayDocumentCountHereAndInCategoryParents) {
  CYVCenterOfInterest* top = Category("Loisirs");
  CYVCenterOfInterest* leaf = Category("Musique", top);
  // A category attached with nothing below it counts 0: no record on a new day.
  EXPECT_TRUE(leaf->m_lstHistory.empty());
  EXPECT_TRUE(top->m_lstHistory.empty());

  CYVDocument* one = Document("piano");
  CYVDocument* two = Document("violon");
  leaf->SonAttach(one, true);
  ASSERT_EQ(leaf->m_lstHistory.size(), 1u);
  EXPECT_EQ(leaf->m_lstHistory[0].strDay, "15");
  EXPECT_EQ(leaf->m_lstHistory[0].strMonth, "06");
  EXPECT_EQ(leaf->m_lstHistory[0].strYear, "24");
  EXPECT_EQ(leaf->m_lstHistory[0].nCount, 1);
  ASSERT_EQ(top->m_lstHistory.size(), 1u);
  EXPECT_EQ(top->m_lstHistory[0].nCount, 1);
  ASSERT_EQ(m_root->m_lstHistory.size(), 1u);

  leaf->SonAttach(two, true);
  ASSERT_EQ(leaf->m_lstHistory.size(), 1u);
  EXPECT_EQ(leaf->m_lstHistory[0].nCount, 2);
  // Falling back to 0 on the same day keeps the record and sets its count to 0; it is not removed.
  leaf->SonDetach(one, true);
  leaf->SonDetach(two, true);
  ASSERT_EQ(leaf->m_lstHistory.size(), 1u);
  EXPECT_EQ(leaf->m_lstHistory[0].nCount, 0);
  EXPECT_EQ(top->m_lstHistory[0].nCount, 0);

  // On a new day the attach opens the second record with 1 and the detach then lowers it to 0. The
  // order matters, because a count of 0 does not open a record by itself.
  s_today = "06/16/24";
  leaf->SonAttach(one, true);
  leaf->SonDetach(one, true);
  ASSERT_EQ(leaf->m_lstHistory.size(), 2u);
  EXPECT_EQ(leaf->m_lstHistory[1].strDay, "16");
  EXPECT_EQ(leaf->m_lstHistory[1].nCount, 0);
}

// A query sits between two categories here. A change made on the query itself still reaches the
// category above, but a change made below the query does not pass through it.
TEST_F(ItemTreeTest, HistoryOfQueriesIsKeptOnAttachOnlyAndNotClimbedThrough) {
  CYVCenterOfInterest* top = Category("Veille");
  CYVQuery* query = Query("jazz", top);
  CYVCenterOfInterest* below = Category("Resultats", query);
  top->m_lstHistory.clear();

  CYVDocument* doc = Document("saxophone");
  query->SonAttach(doc, true);
  ASSERT_EQ(query->m_lstHistory.size(), 1u);
  EXPECT_EQ(query->m_lstHistory[0].nCount, 1);
  EXPECT_EQ(top->m_lstHistory.size(), 1u);  // a category parent of the query is reached

  query->SonDetach(doc, true);
  EXPECT_EQ(query->m_lstHistory[0].nCount, 1);  // a query's history is not kept on detach

  // From a category below the query, the walk stops at the query.
  top->m_lstHistory.clear();
  below->SonAttach(doc, true);
  EXPECT_EQ(below->m_lstHistory.size(), 1u);
  EXPECT_EQ(query->m_lstHistory[0].nCount, 1);
  EXPECT_TRUE(top->m_lstHistory.empty());
}

// Every item keeps its number of document paths up to date as links change. The test applies 400
// random changes and compares that number with a full walk after each one. The constant seed makes
// a failing step come back on the next run.
TEST_F(ItemTreeTest, KeptDocumentCountsEqualARecountAfterRandomChanges) {
  std::mt19937 rng(7);
  std::vector<CYVItem*> categories{m_root};
  for (int i = 0; i < 12; ++i) {
    std::uniform_int_distribution<std::size_t> pick(0, categories.size() - 1);
    // Each new category goes under one made earlier, or under the root, so the starting tree has
    // no cycle but a different depth on each branch.
    categories.push_back(Category("c" + std::to_string(i), categories[pick(rng)]));
  }
  std::vector<CYVItem*> documents;
  // Thirty documents share seven words, mot0 to mot6, so their profiles overlap when they meet
  // under the same category.
  for (int i = 0; i < 30; ++i) documents.push_back(Document("mot" + std::to_string(i % 7)));
  std::uniform_int_distribution<std::size_t> cat(0, categories.size() - 1), doc(0, documents.size() - 1);
  std::uniform_int_distribution<int> op(0, 3);

  // Compares the kept count with a walk for every item of the base, and the newest history record
  // with the same walk. The step number in the message tells which change broke the agreement.
  auto check = [&](int step) {
    for (CYVItem* item : m_base.m_arItems) {
      ASSERT_EQ(item->m_nDocumentPaths, item->NumberOfSons(YVITEM_DOCUMENT)) << "step " << step << " " << item->m_strName;
      auto* category = dynamic_cast<CYVCenterOfInterest*>(item);
      if (category != nullptr && !category->m_lstHistory.empty()) {
        ASSERT_EQ(category->m_lstHistory.back().nCount, item->NumberOfSons(YVITEM_DOCUMENT)) << "step " << step;
      }
    }
  };
  for (int step = 0; step < 400; ++step) {
    CYVItem* c = categories[cat(rng)];
    // Two of the four values attach, so links are added more often than they are taken away and
    // the tree keeps filling.
    switch (op(rng)) {
      case 0:
      case 1: c->SonAttach(documents[doc(rng)], step % 2 == 0); break;  // makes diamonds too
      case 2: {
        CYVItem* d = documents[doc(rng)];
        // A document may have no parent at this point, and back() on an empty vector is undefined,
        // hence the test before it.
        if (!d->m_lstParents.empty()) d->m_lstParents.back()->SonDetach(d, true);
        break;
      }
      case 3: {
        // Skips index 0, the root, which cannot be moved. With 13 categories a draw of 11 gives 1
        // + 11 = 12 and a draw of 12 wraps to 1 + 0 = 1.
        CYVItem* moved = categories[1 + cat(rng) % (categories.size() - 1)];
        moved->Move(c, step % 3 == 0);  // refused when it would make a cycle
        break;
      }
    }
    check(step);
  }
  std::vector<std::int64_t> kept;
  for (CYVItem* item : m_base.m_arItems) kept.push_back(item->m_nDocumentPaths);
  // No walk can produce a negative count, so an item the recount passed over would keep its -5 and
  // fail below.
  for (CYVItem* item : m_base.m_arItems) item->m_nDocumentPaths = -5;
  m_base.RecountDocumentPaths();
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(m_base.m_arItems[i]->m_nDocumentPaths, kept[i]);
}

TEST_F(ItemTreeTest, WalksOverTheTree) {
  CYVCenterOfInterest* work = Category("Travail");
  CYVCenterOfInterest* fun = Category("Loisirs");
  CYVCenterOfInterest* inner = Category("Interne", work);
  CYVDocument* shared = Document("partage");
  CYVDocument* deep = Document("profond");
  CYVContact* contact = Contact({{"ami", 1}});
  work->SonAttach(shared, true);
  fun->SonAttach(shared, true);
  inner->SonAttach(deep, true);
  inner->SonAttach(shared, true);
  inner->SonAttach(contact, true);

  EXPECT_EQ(shared->GetParentLabels(), " (Travail) (Loisirs) (Interne)");
  EXPECT_EQ(shared->GetParent(1), fun);
  EXPECT_EQ(shared->GetParent(3), nullptr);
  EXPECT_EQ(shared->GetParent(-1), nullptr);
  // Once per path.
  EXPECT_EQ(m_root->NumberOfSons(YVITEM_DOCUMENT), 4);
  EXPECT_EQ(m_root->NumberOfSons(YVITEM_CATEGORY), 3);
  // Counts the shared document directly under the category, then the two documents and the contact
  // in the inner one: 1 + 3 = 4. The inner category itself is not in the mask.
  EXPECT_EQ(work->NumberOfSons(YVITEM_DOCUMENT | YVITEM_CONTACT), 4);
  EXPECT_EQ(inner->GetParentNsons(), 3);

  // The vector already holds one document and the walk must not enter it again. The shared one is
  // also added once, although three paths lead to it.
  std::vector<CYVDocument*> all{deep};
  m_root->GetAllDocuments(&all, true);
  EXPECT_EQ(all, (std::vector<CYVDocument*>{deep, shared}));
  std::vector<CYVDocument*> direct;
  work->GetAllDocuments(&direct, false);
  EXPECT_EQ(direct, std::vector<CYVDocument*>{shared});

  // The caller owns the profile that is returned, so it goes straight into a unique_ptr.
  std::unique_ptr<CYVProfile> parents(shared->GetParentsProfile());
  EXPECT_TRUE(Read(parents.get()).empty());  // the parents' own profiles are not computed yet
}
