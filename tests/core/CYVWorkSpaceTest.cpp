// The base: identifiers, adding and announcing items, the best category,
// deleted items and what their destruction leaves behind, pins, Clean, the
// profile pass and the scores, received profiles, the local search, the
// query filters and the lookups.
#include "tests/core/BaseFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <thread>

using namespace yvtest;

namespace {

class WorkSpaceTest : public BaseFixture {};

constexpr std::int32_t kMaxIdent = std::numeric_limits<std::int32_t>::max();

}  // namespace

TEST(WorkSpace, ConstructionIsBroadcast) {
  RecordingReceiver a, b;
  {
    CYVWorkSpace base;
    EXPECT_EQ(a.Count(WM_YV_WORKSPACE_CREATED), 1u);
    EXPECT_EQ(b.Count(WM_YV_WORKSPACE_CREATED), 1u);
    EXPECT_EQ(base.m_nWordLength, 15);
    EXPECT_TRUE(base.m_bFillLists && base.m_bBackup && !base.m_bModified);
  }
}

TEST(WorkSpace, NextIdentifierIsRaisedWithoutOverflow) {
  struct Case {
    std::int32_t counter, ident, expected;
  } cases[] = {
      {5, 3, 5},  {5, 5, 6},  {5, 9, 10}, {5, -1, 5},  // -1 compared unsigned would give 0, the root's
      {0, std::numeric_limits<std::int32_t>::min(), 0}, {5, kMaxIdent, kMaxIdent}, {kMaxIdent, kMaxIdent, kMaxIdent},
  };
  for (const Case& c : cases) {
    CYVWorkSpace base;
    base.m_nNextIdent = c.counter;
    base.RaiseNextIdentAbove(c.ident);
    EXPECT_EQ(base.m_nNextIdent, c.expected) << c.counter << " " << c.ident;
  }
}

TEST(WorkSpace, IdentifiersAreNeverHandedOutTwice) {
  CYVWorkSpace base;
  std::vector<CYVItem*> items;
  auto add = [&](std::int32_t preset) {
    auto* c = new CYVCenterOfInterest(&base);
    c->m_nIdent = preset;
    base.AddItem(c);
    items.push_back(c);
    return c->m_nIdent;
  };
  EXPECT_EQ(add(0), 0);  // the first item of an empty base: the root's identifier
  EXPECT_EQ(add(0), 1);
  EXPECT_EQ(add(0), 2);
  EXPECT_EQ(add(57), 57);
  EXPECT_EQ(add(0), 58);
  EXPECT_EQ(add(-1), -1);
  EXPECT_EQ(add(0), 59);
  EXPECT_EQ(add(kMaxIdent), kMaxIdent);
  // The counter cannot go past the largest identifier: the free ones below are used.
  EXPECT_EQ(add(0), 3);
  EXPECT_EQ(add(0), 4);

  // Items a base file reader appends itself count as well.
  auto* loaded = new CYVCenterOfInterest(&base);
  loaded->m_nIdent = 5;
  base.m_arCategories.push_back(loaded);
  base.m_arItems.push_back(loaded);
  EXPECT_EQ(add(0), 6);

  std::set<std::int32_t> seen;
  for (CYVItem* item : base.m_arItems) EXPECT_TRUE(seen.insert(item->m_nIdent).second) << item->m_nIdent;
}

TEST_F(WorkSpaceTest, AddItemFilesScoresAndAnnounces) {
  CYVCenterOfInterest* jazz = Category("Jazz");
  Fill(jazz->m_pProfile, {{"saxo", 3}, {"swing", 4}});
  m_base.m_bModified = false;
  m_receiver.Clear();

  auto* doc = new CYVDocument(&m_base);
  std::string text = "saxo swing swing";
  doc->BuildProfile(text);
  EXPECT_EQ(m_base.AddItem(doc), nullptr);
  EXPECT_TRUE(Holds(m_base.m_arDocuments, doc) && Holds(m_base.m_arItems, doc));
  EXPECT_TRUE(m_base.m_bModified);
  ASSERT_EQ(doc->m_lstScores.size(), 1u);
  EXPECT_EQ(doc->m_lstScores[0].pCategory, jazz);
  EXPECT_GT(m_base.m_nMaxDocScore, 0);
  EXPECT_EQ(m_base.m_nMaxDocScore, doc->m_lstScores[0].nScore);
  EXPECT_EQ(m_base.m_nMaxContactScore, 0);

  CYVContact* contact = Contact(12);
  EXPECT_TRUE(Holds(m_base.m_arContacts, contact));
  auto messages = m_receiver.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].msg, static_cast<UINT>(WM_YV_ITEM_ADDED));
  EXPECT_EQ(messages[0].wParam, W(doc));
  EXPECT_EQ(messages[1].wParam, W(contact));

  // Handed over twice, an item would be destroyed twice: the second time changes nothing.
  std::size_t items = m_base.m_arItems.size();
  std::int32_t ident = doc->m_nIdent;
  m_base.AddItem(doc);
  EXPECT_EQ(m_base.m_arItems.size(), items);
  EXPECT_EQ(doc->m_nIdent, ident);
  EXPECT_EQ(m_receiver.Count(WM_YV_ITEM_ADDED), 2u);
}

TEST_F(WorkSpaceTest, NewCategoryAndQueryAreNotAdded) {
  m_base.m_bModified = false;
  std::unique_ptr<CYVQuery> query(m_base.NewQuery());
  std::unique_ptr<CYVCenterOfInterest> category(m_base.NewCategory());
  // Not in the base, so not a change of it: AddItem marks it.
  EXPECT_FALSE(m_base.m_bModified);
  EXPECT_EQ(m_receiver.Numbers(), std::vector<UINT>{WM_YV_QUERY_CREATED});
  EXPECT_EQ(m_receiver.Messages()[0].wParam, W(query.get()));
  EXPECT_FALSE(m_base.IsKnownItem(query.get()) || m_base.IsKnownItem(category.get()));
  EXPECT_EQ(query->m_pWorkSpace, &m_base);
}

TEST_F(WorkSpaceTest, BestCategoryKeepsTheRootOnTiesAndMayBeAQuery) {
  CYVCenterOfInterest* music = Category("Musique");
  CYVCenterOfInterest* dance = Category("Danse");
  CYVQuery* query = Query("jazz", m_root);
  Fill(m_root->m_pProfile, {{"saxo", 3}});
  Fill(music->m_pProfile, {{"saxo", 3}});
  Fill(dance->m_pProfile, {{"valse", 3}});
  Fill(query->m_pProfile, {{"valse", 1}});
  CYVProfile profile;

  // {saxo 3, swing 4} scores 60 against both the root and Musique: the root wins the tie.
  Fill(&profile, {{"saxo", 3}, {"swing", 4}});
  EXPECT_EQ(m_base.FindCIBest(&profile), m_root);
  // A query that scores higher than every category is chosen.
  Fill(&profile, {{"valse", 3}, {"swing", 4}});
  Fill(query->m_pProfile, {{"valse", 3}, {"swing", 4}});
  EXPECT_EQ(m_base.FindCIBest(&profile), query);
  // Equal scores keep the category, which comes before the query.
  Fill(query->m_pProfile, {{"valse", 3}});
  EXPECT_EQ(m_base.FindCIBest(&profile), dance);
  // No profile scores 100000000 everywhere.
  EXPECT_EQ(m_base.FindCIBest(static_cast<CYVProfile*>(nullptr)), m_root);

  CYVDocument* doc = Document("valse swing swing");
  doc->m_pBestCI = nullptr;
  EXPECT_EQ(m_base.FindCIBest(doc), dance);
  EXPECT_EQ(doc->m_pBestCI, dance);
  EXPECT_EQ(m_base.FindCIBest(static_cast<CYVItem*>(nullptr)), nullptr);
  CYVDocument* other = Document("saxo");
  other->m_pBestCI = nullptr;
  doc->m_pBestCI = nullptr;
  m_base.ReinitBestCI();
  EXPECT_EQ(doc->m_pBestCI, dance);
  EXPECT_EQ(other->m_pBestCI, m_root);

  CYVWorkSpace empty;
  EXPECT_EQ(empty.FindCIBest(&profile), nullptr);
}

TEST_F(WorkSpaceTest, DeleteItemNeverMarksTheRootAndMarksEachItemOnce) {
  m_base.m_bModified = false;
  m_base.DeleteItem(m_root, true);
  EXPECT_TRUE(m_base.m_bModified);
  EXPECT_TRUE(m_base.m_lstDeleted.empty());

  // top has two sons that share a document.
  CYVCenterOfInterest* top = Category("Haut");
  CYVCenterOfInterest* left = Category("Gauche", top);
  CYVCenterOfInterest* right = Category("Droite", top);
  CYVDocument* shared = Document("commun", "", left);
  right->SonAttach(shared, true);
  m_base.DeleteItem(left, false);
  EXPECT_EQ(m_base.m_lstDeleted, std::vector<CYVItem*>{left});
  m_base.DeleteItem(top, true);
  // Depth first, the sons from the last: top, right, shared, then left (already there).
  EXPECT_EQ(m_base.m_lstDeleted, (std::vector<CYVItem*>{left, top, right, shared}));
  EXPECT_EQ(m_receiver.Count(WM_YV_SON_DETACHED), 0u);  // nothing removed yet
}

TEST_F(WorkSpaceTest, RecursiveDeletionRemovesDetachesAndDestroysTheSubtree) {
  CYVCenterOfInterest* music = Category("Musique");
  CYVCenterOfInterest* jazz = Category("Jazz", music);
  CYVDocument* piano = Document("piano", "a/piano", music);
  CYVDocument* saxo = Document("saxo", "a/saxo", jazz);
  m_root->SonAttach(piano, true);  // a document under two parents
  CYVDocument* kept = Document("orgue", "a/orgue", m_root);
  m_receiver.Clear();

  m_base.DeleteItem(music, true);
  m_base.UpdateItemProfiles();

  for (CYVItem* gone : std::vector<CYVItem*>{music, jazz, piano, saxo}) EXPECT_FALSE(m_base.IsKnownItem(gone));
  EXPECT_EQ(m_base.m_arCategories, std::vector<CYVCenterOfInterest*>{m_root});
  EXPECT_EQ(m_base.m_arDocuments, std::vector<CYVDocument*>{kept});
  EXPECT_EQ(m_base.m_arItems.size(), 2u);
  EXPECT_EQ(g_destroyed, 4);
  EXPECT_TRUE(m_base.m_lstDeleted.empty());
  EXPECT_EQ(m_base.DocumentIsKnown("a/piano"), nullptr);
  // One notice per link that was cut.
  std::set<std::pair<WPARAM, LPARAM>> detached;
  for (const auto& m : m_receiver.Messages()) {
    if (m.msg != WM_YV_SON_DETACHED) continue;
    EXPECT_TRUE(detached.insert({m.wParam, m.lParam}).second);
  }
  EXPECT_EQ(detached, (std::set<std::pair<WPARAM, LPARAM>>{{W(piano), L(music)},
                                                            {W(piano), L(m_root)},
                                                            {W(saxo), L(jazz)},
                                                            {W(jazz), L(music)},
                                                            {W(music), L(m_root)}}));
  // The root counts only what is left.
  EXPECT_EQ(Read(m_root->m_pSonsProfile), (Weights{{"orgue", 1}}));
  EXPECT_EQ(m_root->m_lstSons, std::vector<CYVItem*>{kept});
}

TEST_F(WorkSpaceTest, ADestroyedItemLeavesNoPointerBehind) {
  CYVCenterOfInterest* music = Category("Musique");
  CYVCenterOfInterest* dance = Category("Danse");
  Fill(music->m_pProfile, {{"piano", 5}});
  Fill(dance->m_pProfile, {{"valse", 5}});
  CYVDocument* son = Document("piano", "", music);  // stays: not deleted with its parent
  CYVDocument* elsewhere = Document("piano valse", "", dance);
  m_base.FindCIBest(elsewhere);
  ASSERT_EQ(elsewhere->m_pBestCI, music);
  ASSERT_EQ(elsewhere->m_lstScores.size(), 2u);
  m_base.m_pSelected = music;
  m_receiver.Clear();

  m_base.DeleteItem(music, false);
  m_base.CleanThisDeletedItems(music, true);  // no rescoring after it

  EXPECT_EQ(g_destroyed, 1);
  EXPECT_TRUE(son->m_lstParents.empty());
  EXPECT_TRUE(m_base.IsKnownItem(son));
  EXPECT_EQ(m_base.m_pSelected, m_root);
  EXPECT_EQ(elsewhere->m_pBestCI, m_root);
  ASSERT_EQ(elsewhere->m_lstScores.size(), 1u);
  EXPECT_EQ(elsewhere->m_lstScores[0].pCategory, dance);
  elsewhere->ComputeColor();  // reads every category its scores name
  EXPECT_EQ(m_receiver.Count(WM_YV_SON_DETACHED), 2u);  // from the root, and the son from it
  EXPECT_TRUE(m_base.m_lstDeleted.empty());

  // An item that was not marked is taken out but stays its owner's.
  m_base.CleanThisDeletedItems(son, true);
  EXPECT_FALSE(m_base.IsKnownItem(son));
  EXPECT_EQ(g_destroyed, 1);
  delete son;
}

TEST_F(WorkSpaceTest, APinnedItemOutlivesItsDeletionUntilReleased) {
  CYVQuery* query = Query("jazz", m_root);
  CYVDocument* found = Document("saxo", "", query);
  {
    CYVWorkSpace::CItemPin pin(&m_base, query);
    m_base.DeleteItem(query, true);
    m_base.UpdateItemProfiles();
    m_base.CleanThisDeletedItems(query, true);
    EXPECT_TRUE(m_base.IsKnownItem(query));
    EXPECT_EQ(query->GetParent(0), m_root);
    EXPECT_FALSE(m_base.IsKnownItem(found));  // not pinned: gone with the first pass
    EXPECT_EQ(g_destroyed, 1);
    m_receiver.Clear();
  }
  // The last pin gone, the pass that was due runs.
  EXPECT_FALSE(m_base.IsKnownItem(query));
  EXPECT_EQ(g_destroyed, 2);
  EXPECT_TRUE(m_base.m_lstDeleted.empty());
  EXPECT_EQ(m_receiver.Count(WM_YV_UPDATE_DONE), 1u);
}

TEST_F(WorkSpaceTest, UnimportedRowItemsGoInOneBatch) {
  // A list frees its rows' categories and documents: the documents may name
  // those categories as best, and so may an item of the base; a pinned one
  // (a worker still reads it) waits for its pin.
  CYVDocument* filed = Document("piano", "a/piano");
  auto* site = new Counted<CYVCenterOfInterest>(&m_base);
  auto* page = new Counted<CYVDocument>(&m_base);
  page->m_pBestCI = site;
  filed->m_pBestCI = site;
  filed->Lock();
  filed->m_lstScores.push_back({5, site});
  filed->Unlock();
  auto* busy = new Counted<CYVDocument>(&m_base);
  {
    CYVWorkSpace::CItemPin pin(&m_base, busy);
    for (CYVItem* item : std::initializer_list<CYVItem*>{site, page, busy}) m_base.DeleteItem(item, 0);
    m_base.UpdateItemProfiles();
    EXPECT_EQ(g_destroyed, 2);
    EXPECT_EQ(filed->m_pBestCI, m_root);
    EXPECT_TRUE(filed->m_lstScores.empty());
    EXPECT_EQ(m_base.m_lstDeleted, std::vector<CYVItem*>{busy});
  }
  m_base.UpdateItemProfiles();
  EXPECT_EQ(g_destroyed, 3);
  EXPECT_TRUE(m_base.m_lstDeleted.empty());
}

TEST_F(WorkSpaceTest, MarkedItemsOutsideTheArraysAreFreedToo) {
  Category("Musique");
  Document("piano", "a/piano");
  // Rows of a list that the user did not import hand their items over this way.
  m_base.DeleteItem(new Counted<CYVDocument>(&m_base), false);
  m_base.UpdateItemProfiles();
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_TRUE(m_base.m_lstDeleted.empty());

  m_base.DeleteItem(new Counted<CYVDocument>(&m_base), false);
  m_base.m_pSelected = m_root;
  std::string word = "mot";
  m_base.m_trie.AddWord(word);
  m_base.Clean();
  EXPECT_EQ(g_destroyed, 4);  // the category, the document and the one only marked (the root is not counted)
  EXPECT_TRUE(m_base.m_arItems.empty() && m_base.m_arCategories.empty() && m_base.m_arDocuments.empty());
  EXPECT_TRUE(m_base.m_lstDeleted.empty());
  EXPECT_EQ(m_base.m_pRoot, nullptr);
  EXPECT_EQ(m_base.m_pSelected, nullptr);
  EXPECT_EQ(m_base.m_trie.GetCount(), 0);
  EXPECT_EQ(m_base.m_nNextIdent, 0);
  EXPECT_EQ(m_base.DocumentIsKnown("a/piano"), nullptr);

  // A new base in the same object starts again from identifier 0.
  CYVCenterOfInterest* root = m_base.NewCategory();
  m_base.m_pRoot = root;
  m_base.AddItem(root);
  EXPECT_EQ(root->m_nIdent, 0);
}

TEST_F(WorkSpaceTest, ProfilePassRecomputesRestartsAndScores) {
  CYVCenterOfInterest* music = Category("Musique");
  CYVQuery* query = Query("jazz", music);
  Document("piano jazz", "", music);
  Document("saxo jazz", "", query);
  CYVDocument* doomed = Document("valse", "", music);
  m_base.DeleteItem(doomed, false);
  ASSERT_TRUE(music->m_bDirty && query->m_bDirty);
  m_receiver.Clear();

  m_base.UpdateItemProfiles();

  EXPECT_FALSE(m_base.m_bProfilesBusy);
  EXPECT_FALSE(m_root->m_bDirty || music->m_bDirty || query->m_bDirty);
  EXPECT_EQ(Read(music->m_pProfile).count("piano"), 1u);
  EXPECT_EQ(Read(query->m_pProfile).count("saxo"), 1u);
  EXPECT_GT(m_base.m_nMaxDocScore, 0);
  // The deletion restarts the pass: the status line twice.
  EXPECT_EQ(m_receiver.Texts(WM_YV_STATUS_TEXT),
            (std::vector<std::string>{"Calcul du profil des items", "Calcul du profil des items"}));
  EXPECT_EQ(m_receiver.Numbers().front(), static_cast<UINT>(WM_YV_STATUS_TEXT));
  EXPECT_EQ(m_receiver.Numbers().back(), static_cast<UINT>(WM_YV_UPDATE_DONE));
  EXPECT_EQ(m_receiver.Count(WM_YV_UPDATE_DONE), 1u);
  EXPECT_FALSE(m_base.IsKnownItem(doomed));
}

TEST_F(WorkSpaceTest, TwoPassesAskedAtOnceRunOnce) {
  Category("Musique");
  bool asked = false;
  m_receiver.OnMessage([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg != WM_YV_STATUS_TEXT || asked) return 0;
    asked = true;
    // Asked again while the pass waits here: from another thread, and from this one.
    std::thread other([this] { m_base.UpdateItemProfiles(); });
    other.join();
    m_base.UpdateItemProfiles();
    return 0;
  });
  m_base.UpdateItemProfiles();
  EXPECT_TRUE(asked);
  EXPECT_EQ(m_receiver.Count(WM_YV_STATUS_TEXT), 1u);
  EXPECT_EQ(m_receiver.Count(WM_YV_UPDATE_DONE), 1u);
  m_receiver.OnMessage(nullptr);
  m_base.UpdateItemProfiles();  // and the flag is down again
  EXPECT_EQ(m_receiver.Count(WM_YV_UPDATE_DONE), 2u);
}

TEST_F(WorkSpaceTest, UpdateToTopRecomputesTheItemAndItsAncestors) {
  CYVCenterOfInterest* music = Category("Musique");
  CYVCenterOfInterest* jazz = Category("Jazz", music);
  CYVCenterOfInterest* other = Category("Autre");
  Document("piano", "", jazz);
  Document("valse", "", other);
  m_base.UpdateCIProfileToTop(jazz);
  EXPECT_EQ(Read(jazz->m_pProfile).count("piano"), 1u);
  EXPECT_EQ(Read(music->m_pProfile).count("piano"), 1u);
  EXPECT_EQ(Read(m_root->m_pProfile).count("piano"), 1u);
  EXPECT_TRUE(Read(other->m_pProfile).empty());
}

TEST_F(WorkSpaceTest, InitDataSendsLoadProgressOnlyFromTheLoadingThread) {
  CYVCenterOfInterest* music = Category("Musique");
  Fill(music->m_pProfile, {{"piano", 2}});
  Document("piano piano", "", music);
  Document("valse");
  Fill(Contact(7)->m_pProfile, {{"piano", 1}});
  RecordingReceiver load;
  m_base.m_hWndLoad = load.Handle();

  m_base.InitData();  // a profile pass outside a load
  EXPECT_TRUE(load.Messages().empty());
  EXPECT_GT(m_base.m_nMaxDocScore, 0);
  EXPECT_GT(m_base.m_nMaxContactScore, 0);
  {
    CYVWorkSpace::CLoadScope loading(m_base);
    std::thread worker([this] { m_base.InitData(); });
    worker.join();
    EXPECT_TRUE(load.Messages().empty());

    m_base.InitData();
  }
  EXPECT_EQ(load.Numbers(), (std::vector<UINT>{WM_YV_LOG_TEXT, WM_YV_PROGRESS_RANGE, WM_YV_PROGRESS_STEP,
                                               WM_YV_PROGRESS_STEP, WM_YV_PROGRESS_STEP}));
  EXPECT_EQ(load.Texts(WM_YV_LOG_TEXT), std::vector<std::string>{"Calcul des profils"});
  EXPECT_EQ(load.Messages()[1].wParam, 3u);
  m_base.InitData();
  EXPECT_EQ(load.Messages().size(), 5u);
  m_base.m_hWndLoad = 0;
}

TEST_F(WorkSpaceTest, InitDataOnManyThreadsScoresAsOneThreadAndItemByItem) {
  // Profiles of every kind: empty ones, weights of every sign and size,
  // words many categories share and words none holds.
  std::mt19937 rng(17);
  auto fill = [&](CYVProfile* p, int words) {
    for (int i = 0; i < words; ++i) {
      std::string word = "w" + std::to_string(rng() % 400);
      int weight = rng() % 10 == 0 ? static_cast<int>(rng()) : static_cast<int>(rng() % 20) - 3;
      p->m_map.SetAt(m_base.m_trie.AddWord(word), weight);
    }
  };
  for (int c = 0; c < 25; ++c) fill(Category("C" + std::to_string(c))->m_pProfile, c == 3 ? 0 : 1 + c * 4);
  for (int d = 0; d < 700; ++d) fill(Document("")->m_pProfile, d % 50 == 0 ? 0 : 1 + d % 90);
  for (int c = 0; c < 30; ++c) fill(Contact(static_cast<std::uint32_t>(c))->m_pProfile, 1 + c);

  struct Result {
    std::vector<std::pair<std::int32_t, CYVCenterOfInterest*>> scores;
    int r, g, b;
    bool operator==(const Result&) const = default;
  };
  auto results = [this] {
    std::vector<Result> out;
    for (std::vector<CYVItem*> items : {std::vector<CYVItem*>(m_base.m_arDocuments.begin(), m_base.m_arDocuments.end()),
                                        std::vector<CYVItem*>(m_base.m_arContacts.begin(), m_base.m_arContacts.end())})
      for (CYVItem* item : items) {
        Result r{{}, item->m_color.r, item->m_color.g, item->m_color.b};
        for (const CYVScore& s : item->m_lstScores) r.scores.emplace_back(s.nScore, s.pCategory);
        out.push_back(r);
      }
    return out;
  };
  // The plain form: each item scored on its own, the maxima kept.
  std::int32_t maxDoc = 0, maxContact = 0;
  for (CYVDocument* d : m_base.m_arDocuments) maxDoc = std::max(maxDoc, d->ComputeNodeDistanceToCIs());
  for (CYVContact* c : m_base.m_arContacts) maxContact = std::max(maxContact, c->ComputeNodeDistanceToCIs());
  const std::vector<Result> plain = results();

  RecordingReceiver load;
  m_base.m_hWndLoad = load.Handle();
  CYVWorkSpace::CLoadScope loading(m_base);
  for (unsigned threads : {1u, 7u, 0u}) {
    SCOPED_TRACE(threads);
    for (CYVItem* item : m_base.m_arItems) item->m_lstScores.clear();
    load.Clear();
    m_base.InitData(threads);
    EXPECT_TRUE(results() == plain);
    EXPECT_EQ(m_base.m_nMaxDocScore, maxDoc);
    EXPECT_EQ(m_base.m_nMaxContactScore, maxContact);
    // Every item counted once, from this thread.
    EXPECT_EQ(load.Count(WM_YV_PROGRESS_STEP), m_base.m_arDocuments.size() + m_base.m_arContacts.size());
    for (const RecordedMessage& m : load.Messages()) EXPECT_EQ(m.thread, std::this_thread::get_id());
  }
  m_base.m_hWndLoad = 0;
}

TEST_F(WorkSpaceTest, ProjectedProfilesTrustNothingTheyReceive) {
  const float nan = std::nanf("");
  struct Case {
    std::vector<std::string> words;
    std::vector<float> weights;
    Weights expected;
  } cases[] = {
      {{"Anticonstitutionnellement"}, {2.9f}, {{"anticonstitutio", 2}}},
      {{"jazz", "rock"}, {1.0f}, {{"jazz", 1}}},  // no weight for rock
      {{"jazz"}, {1.0f, 2.0f}, {{"jazz", 1}}},
      {{"vide", "grand", "petit"}, {nan, 1e30f, -1e30f}, {{"vide", 0}, {"grand", kMaxIdent}, {"petit", -kMaxIdent - 1}}},
      {{"a#b", "c d", "", "ok"}, {1, 2, 3, 4}, {{"ok", 4}}},  // words the saved vocabulary could not carry
      {{"abcdefghijklmno#p"}, {3}, {{"abcdefghijklmno", 3}}},  // the cut comes first
      {{"Jazz", "JAZZ"}, {1, 5}, {{"jazz", 1}}},               // the first weight stays
  };
  for (const Case& c : cases) {
    CYVProfile profile;
    Fill(&profile, {{"ancien", 9}});
    m_base.ProjectProfile(c.words, c.weights, profile);
    EXPECT_EQ(Read(&profile), c.expected) << c.words.front();
  }
}

TEST_F(WorkSpaceTest, LocalSearchMarksByContentOnly) {
  CYVCenterOfInterest* music = Category("Musique");
  CYVDocument* byContent = Document("chat noir", "", music);
  CYVDocument* byTitle = Document("chien", "", music);
  byTitle->m_strName = "chat";
  CYVDocument* untyped = Document("chat", "", music, YVDOC_OTHER);
  CYVContact* contact = Contact(3);
  Fill(contact->m_pProfile, {{"chat", 1}});
  music->SonAttach(contact, false);
  CYVDocument* outside = Document("chat");
  outside->m_bSelected = 1;
  m_root->m_bSelected = 1;

  m_base.FilterDocuments(music, "chat");
  EXPECT_EQ(byContent->m_bSelected, 1);
  EXPECT_EQ(byTitle->m_bSelected, 0);
  EXPECT_EQ(untyped->m_bSelected, 0);
  EXPECT_EQ(contact->m_bSelected, 1);
  EXPECT_EQ(outside->m_bSelected, 0);  // every mark was cleared first
  EXPECT_EQ(m_root->m_bSelected, 0);
}

TEST_F(WorkSpaceTest, DocumentsAreTestedAgainstTheQueryFilters) {
  CYVQuery* query = Query("q", m_root);
  CYVDocument* doc = Document("jazz piano", "site/page");
  doc->m_strName = "Titre";
  struct Case {
    const char* what;
    std::function<void()> set;
    bool expected;
  } cases[] = {
      {"an HTML document matching its content", [] {}, true},
      {"PDF not accepted", [&] { doc->m_nDocType = YVDOC_PDF; }, false},
      {"PDF accepted", [&] { doc->m_nDocType = YVDOC_PDF; query->m_bPDF = true; }, true},
      {"Word not accepted", [&] { doc->m_nDocType = YVDOC_WORD; }, false},
      {"no kind, not accepted", [&] { doc->m_nDocType = YVDOC_OTHER; }, false},
      {"no kind, accepted", [&] { doc->m_nDocType = YVDOC_OTHER; query->m_bOther = true; }, true},
      {"plain text always passes", [&] { doc->m_nDocType = YVDOC_TEXT; query->m_bHTM = false; }, true},
      {"HTML not accepted", [&] { query->m_bHTM = false; }, false},
      {"no field chosen",
       [&] { query->m_bURL = query->m_bTitle = query->m_bResume = query->m_bContent = false; }, false},
      {"the title only, matching",
       [&] {
         query->m_strEquation = "titre";
         query->m_bURL = query->m_bResume = query->m_bContent = false;
         doc->m_strName = "un titre";
       },
       true},
      {"the address only, not matching",
       [&] { query->m_bTitle = query->m_bResume = query->m_bContent = false; }, false},
      {"too few common words", [&] { Fill(query->m_pProfile, {{"jazz", 1}, {"blues", 1}}); query->m_nMinCommon = 2; },
       false},
      {"enough common words",
       [&] { Fill(query->m_pProfile, {{"jazz", 1}, {"piano", 1}}); query->m_nMinCommon = 2; }, true},
      {"an empty query profile ignores the minimum", [&] { query->m_nMinCommon = 5; }, true},
  };
  for (const Case& c : cases) {
    // Reset: HTML, every field, equation "jazz", no profile, no minimum.
    doc->m_nDocType = YVDOC_HTML;
    doc->m_strName = "Titre";
    query->m_bPDF = query->m_bDOC = query->m_bOther = false;
    query->m_bHTM = query->m_bURL = query->m_bTitle = query->m_bResume = query->m_bContent = true;
    query->m_strEquation = "jazz";
    query->m_nMinCommon = 0;
    query->m_pProfile->ClearProfile();
    c.set();
    EXPECT_EQ(m_base.IsValidDocument(query, doc), c.expected) << c.what;
  }
  EXPECT_FALSE(m_base.IsValidDocument(query, query));
  EXPECT_FALSE(m_base.IsValidDocument(nullptr, nullptr));
  EXPECT_TRUE(m_base.IsValidDocument(nullptr, doc));
  EXPECT_TRUE(m_base.IsValidDocument(m_root, doc));  // not a query: no filter
}

TEST_F(WorkSpaceTest, LookupsFindTheFirstMatch) {
  m_root->m_nIdent = 5;
  m_base.ReindexItem(m_root);
  EXPECT_EQ(m_base.FindItemByIdent(0), m_root);  // even with no item of identifier 0
  EXPECT_EQ(m_base.FindItemByIdent(5), m_root);
  EXPECT_EQ(m_base.FindItemByIdent(404), nullptr);

  CYVCenterOfInterest* music = Category("Musique");
  music->m_strPath = "/home/u/Musique/";
  EXPECT_EQ(m_base.CategoryIsKnown("/home/u/Musique/"), music);
  EXPECT_EQ(m_base.CategoryIsKnown("/home/u/musique/"), nullptr);

  CYVDocument* page = Document("a", "site/Page");
  EXPECT_EQ(m_base.DocumentIsKnown("site/Page"), page);
  EXPECT_EQ(m_base.DocumentIsKnown("site/page"), nullptr);  // addresses compare with case
  EXPECT_EQ(m_base.DocumentIsKnown(""), nullptr);
  Document("b", "site/Page");  // a second document at the same address
  EXPECT_EQ(m_base.DocumentIsKnown("site/Page"), page);
  // A filed document given a new address is found under it only.
  std::string url = "http://site/autre";
  page->SetURL(url);
  EXPECT_EQ(m_base.DocumentIsKnown("site/autre"), page);
  EXPECT_NE(m_base.DocumentIsKnown("site/Page"), page);
  // A place in a known page is that page; an address an older base kept
  // with its fragment is found as it stands.
  EXPECT_EQ(m_base.DocumentIsKnown("site/autre#haut"), page);
  CYVDocument* older = Document("c", "site/vieux#haut");
  EXPECT_EQ(m_base.DocumentIsKnown("site/vieux#haut"), older);
  EXPECT_EQ(m_base.DocumentIsKnown("site/vieux"), nullptr);

  CYVContact* first = Contact(42, 1);
  CYVContact* second = Contact(42, 2);
  EXPECT_EQ(m_base.FindContactOfUID(42), first);
  EXPECT_EQ(m_base.FindContactOfUIDandCIID(42, 2), second);
  EXPECT_EQ(m_base.FindContactOfUIDandCIID(42, 3), nullptr);
  EXPECT_EQ(m_base.ContactWithIDOnline(42, true), second);
  EXPECT_TRUE(first->m_bOnline == 1 && second->m_bOnline == 1);
  EXPECT_EQ(m_base.ContactWithIDOnline(42, false), second);
  EXPECT_EQ(first->m_bOnline, 0);
  EXPECT_EQ(m_base.ContactWithIDOnline(7, true), nullptr);

  second->m_nOriginUID = 9;
  second->m_nOriginID = 77;
  music->m_nOriginUID = 9;
  music->m_nOriginID = 77;
  EXPECT_EQ(m_base.FindItemofID(9, 77), music);  // the earlier in the array of all items
  EXPECT_EQ(m_base.FindItemofID(9, 78), nullptr);

  CYVDocument stranger(&m_base);
  EXPECT_TRUE(m_base.IsKnownItem(page));
  EXPECT_FALSE(m_base.IsKnownItem(&stranger));
  EXPECT_FALSE(m_base.ExportReader("/nonexistent/folder/base.yvr"));  // nothing could be written
}
