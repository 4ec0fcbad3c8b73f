// Reading legacy binary bases: the records of every version, the messages
// of a load, the hand-annotated fixtures, and the damaged files that are
// refused without crashing and without leaving half a base.
#include "core/CYVLegacyBase.h"

#include "core/CYVBinaryReader.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "core/CYVWorkSpace.h"
#include "tests/core/LegacyBaseWriter.h"
#include "tests/core/PeerSlot.h"
#include "tests/core/ProfileWords.h"
#include "tests/support/RecordingReceiver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

namespace {

using namespace yvtest;
namespace lg = yvtest::legacy;

// The prefix, with its closing slash, of the fixture files that are read from disk. The build
// supplies the directory through a macro; the other tests write their bytes in memory.
const std::string kData = std::string(YV_TEST_DATA) + "/core/legacy/";

// A slot whose block is one int32; it records the query it was given.
class RecordingSlot : public CYVQueryPlugin {
 public:
  void Save(CYVTextWriter&, CYVQuery*) override {}
  void Save(CYVBinaryWriter&, CYVQuery*) override {}
  // Takes exactly four bytes, the size of the block the sample writes for this slot. Reading more
  // or fewer would shift every field after it. The given query is stored even when it is null,
  // because some versions pass none.
  void Load(CYVBinaryReader& file, int, CYVQuery* query) override {
    m_nValue = file.ReadInt32();
    m_pGiven = query;
    m_bLoaded = true;
  }
  void LoadXML(const CYVXmlElement&, CYVQuery*) override {}
  std::int32_t m_nValue = 0;
  CYVQuery* m_pGiven = nullptr;
  // Tells a block that was read and held 0 from a block that was never read.
  bool m_bLoaded = false;
};

// Text as a base stores it, built by the same writer as the samples, so that the result can serve
// as a search marker in a finished file.
std::string Text(const std::string& text) {
  lg::Bytes out;
  out.Text(text);
  return out.bytes;
}

std::string FloatBytes(float value) {
  lg::Bytes out;
  out.Float(value);
  return out.bytes;
}

// The bytes with the int32 at offset replaced.
std::string PatchedAt(std::string bytes, std::size_t offset, std::int32_t value) {
  bytes.replace(offset, 4, lg::Number(value));
  return bytes;
}

// The bytes with the int32 at the first occurrence of marker, moved by shift, replaced.
std::string Patched(const std::string& bytes, const std::string& marker, int shift, std::int32_t value) {
  // Only the first occurrence counts, so a marker must be long enough not to turn up earlier by
  // chance. A shift of 0 replaces the number the marker starts with, and -4 the count stored just
  // before it.
  std::size_t at = bytes.find(marker);
  EXPECT_NE(at, std::string::npos);
  // EXPECT_NE records the failure but lets the function go on, so it has to leave here before npos
  // is used as an offset.
  if (at == std::string::npos) return bytes;
  return PatchedAt(bytes, static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at) + shift), value);
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps line-end bytes as they are on platforms that translate them in text mode.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The bytes that an annotation lists, one field a line: "hex bytes | field".
std::string AnnotatedBytes(const std::string& path) {
  std::ifstream in(path);
  std::string line, bytes;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Keeps the hex pairs in front of the bar, so that "0a ff | field" yields two bytes. A line
    // without a bar is read whole, because find then returns npos.
    std::istringstream hex(line.substr(0, line.find('|')));
    std::string pair;
    while (hex >> pair) bytes.push_back(static_cast<char>(std::stoi(pair, nullptr, 16)));
  }
  return bytes;
}

// Holds an empty base connected to two recording windows, the main one and the load one. A test
// hands bytes to Load, then looks at the base and at the messages both windows received.
class LegacyBaseTest : public ::testing::Test {
 protected:
  LegacyBaseTest() {
    m_base.m_hWnd = m_main.Handle();
    m_base.m_hWndLoad = m_load.Handle();
    // The slots have to be filled from inside this message: it arrives while the query is being
    // read, and the plug-in blocks that follow go to whatever slots are set by then.
    m_main.OnMessage([this](UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
      if (msg == WM_YV_QUERY_CREATED) FillSlots(reinterpret_cast<CYVQuery*>(wParam));
      return 0;
    });
    m_main.Clear();
    m_load.Clear();
  }
  ~LegacyBaseTest() override {
    // This body runs before the members are destroyed, so the base goes away without a window to
    // send messages to.
    m_base.m_hWnd = 0;
    m_base.m_hWndLoad = 0;
  }

  // What the loaded plug-ins do for every new query.
  void FillSlots(CYVQuery* query) {
    m_peers.push_back(std::make_unique<PeerSlot>());
    query->m_pPluginPP = m_peers.back().get();
    // The tests that read fixture files switch this off, and their queries then get the peer slot
    // only.
    if (!m_bDatabaseSlots) return;
    m_recorders.push_back(std::make_unique<RecordingSlot>());
    query->m_pPluginDB = m_recorders.back().get();
    m_recorders.push_back(std::make_unique<RecordingSlot>());
    query->m_pPluginWP = m_recorders.back().get();
  }

  // The bytes are given directly and no file of that name is opened; the path matters because its
  // ending decides how they are read. They are kept in a member, so they remain after the call
  // returns.
  int Load(std::string bytes, const std::string& path = "old.yvs") {
    m_bytes = std::move(bytes);
    return CYVLegacyBase::Load(m_base, path, m_bytes);
  }

  // Covers the vocabulary and its identifier index as well as the item lists, since a load that
  // fails late has already filled all of them.
  void ExpectEmpty() {
    EXPECT_TRUE(m_base.m_arItems.empty());
    EXPECT_TRUE(m_base.m_arDocuments.empty());
    EXPECT_TRUE(m_base.m_arCategories.empty());
    EXPECT_TRUE(m_base.m_arQueries.empty());
    EXPECT_TRUE(m_base.m_arContacts.empty());
    EXPECT_EQ(m_base.m_pRoot, nullptr);
    EXPECT_EQ(m_base.m_trie.m_pRoot, nullptr);
    EXPECT_EQ(m_base.m_trie.GetCount(), 0);
    EXPECT_EQ(m_base.m_trie.m_ppIndex, nullptr);
    EXPECT_EQ(m_base.m_trie.m_nIndexSize, 0);
  }

  // The result is null when the item has another class than the one asked for, so the ASSERT_TRUE
  // on it checks both the identifier and the kind of item.
  template <class T>
  T* Find(int ident) {
    return dynamic_cast<T*>(m_base.FindItemByIdent(ident));
  }

  // The load window's messages as short texts.
  std::string LoadWindowTrace() {
    // A message of any other kind adds only its separator, so it would show up as two commas in a
    // row and break the exact comparison.
    std::string out;
    for (const RecordedMessage& m : m_load.Messages()) {
      if (!out.empty()) out += ", ";
      if (m.msg == WM_YV_LOG_TEXT) out += m.text;
      if (m.msg == WM_YV_PROGRESS_RANGE) out += "range " + std::to_string(m.wParam);
      if (m.msg == WM_YV_PROGRESS_STEP) out += "step";
    }
    return out;
  }

  // The vocabulary is read first, so the first range the load window gets is the number of
  // identifier slots. The result is 0 when no range was sent.
  WPARAM FirstRange() {
    for (const RecordedMessage& m : m_load.Messages())
      if (m.msg == WM_YV_PROGRESS_RANGE) return m.wParam;
    return 0;
  }

  RecordingReceiver m_main;
  RecordingReceiver m_load;
  // These two vectors own the slots, while the queries only hold plain pointers to them. Being
  // declared before the base, they are destroyed after it, so the pointers outlast the queries
  // that use them.
  std::vector<std::unique_ptr<PeerSlot>> m_peers;
  std::vector<std::unique_ptr<RecordingSlot>> m_recorders;
  bool m_bDatabaseSlots = true;
  std::string m_bytes;
  CYVWorkSpace m_base;
};

// Version groups: what each one stores beyond the one before.
struct Group {
  int version;
  WPARAM slots;               // identifier slots: stored from 16 on
  bool comment;               // item comments, 10 on
  bool history;               // category history, 12 on
  bool uidBack;               // category user identifiers, 13 on
  bool path;                  // category path, 15 on
  const char* equation;       // a word list before 8
  bool schedule;              // periodic, periods, days and the plug-in blocks, 7 on
  bool flags;                 // the eight field and kind flags, 9 on
  bool queryToDatabaseSlots;  // the database and web-pages slots get the query, 9 on
  bool fullPeerBlock;         // the peer block's three flags, 17
};

// One row per version from 6 to 17. A feature that has appeared stays on in all later rows. Rows
// 10 and 11 are alike, and so are 13 and 14. Below version 8 the equation is joined from a list of
// words, each followed by a blank, hence the blank at its end.
constexpr Group kGroups[] = {
    {6, 200000, false, false, false, false, "+ski neige ", false, false, false, false},
    {7, 200000, false, false, false, false, "+ski neige ", true, false, false, false},
    {8, 200000, false, false, false, false, "+ski neige", true, false, false, false},
    {9, 200000, false, false, false, false, "+ski neige", true, true, true, false},
    {10, 200000, true, false, false, false, "+ski neige", true, true, true, false},
    {11, 200000, true, false, false, false, "+ski neige", true, true, true, false},
    {12, 200000, true, true, false, false, "+ski neige", true, true, true, false},
    {13, 200000, true, true, true, false, "+ski neige", true, true, true, false},
    {14, 200000, true, true, true, false, "+ski neige", true, true, true, false},
    {15, 200000, true, true, true, true, "+ski neige", true, true, true, false},
    {16, 50, true, true, true, true, "+ski neige", true, true, true, false},
    {17, 50, true, true, true, true, "+ski neige", true, true, true, true},
};

// Writes the same sample in every version and loads the results one after the other into the same
// base, so each pass also shows that a load replaces what was there. Fields that a version does
// not store must come out with their defaults.
TEST_F(LegacyBaseTest, EveryVersionReadsItsOwnRecords) {
  for (const Group& g : kGroups) {
    SCOPED_TRACE("version " + std::to_string(g.version));
    // Without this, FirstRange would return the range of the first version for every later one.
    m_load.Clear();
    m_peers.clear();
    m_recorders.clear();
    m_base.m_bBackup = false;
    ASSERT_EQ(Load(lg::Write(lg::Sample(g.version))), g.version);
    EXPECT_EQ(FirstRange(), g.slots);
    EXPECT_EQ(m_base.m_trie.m_ppIndex, nullptr);  // freed once the profiles are read
    EXPECT_EQ(m_base.m_trie.GetCount(), 4);
    EXPECT_TRUE(m_base.m_bBackup);

    auto* d = Find<CYVDocument>(5);
    auto* sub = Find<CYVCenterOfInterest>(3);
    auto* c = Find<CYVContact>(9);
    auto* q = Find<CYVQuery>(7);
    ASSERT_TRUE(d && sub && c && q);
    auto* root = m_base.m_pRoot;
    EXPECT_EQ(root, m_base.m_arCategories.front());
    // Documents, categories, contacts, queries.
    EXPECT_EQ(m_base.m_arItems, (std::vector<CYVItem*>{d, root, sub, c, q}));
    EXPECT_EQ(root->m_lstSons, (std::vector<CYVItem*>{sub, c}));
    EXPECT_EQ(sub->m_lstSons, (std::vector<CYVItem*>{d, q}));
    // One more than the highest identifier in the sample, the contact's 9.
    EXPECT_EQ(m_base.m_nNextIdent, 10);

    EXPECT_EQ(d->m_strName, "Page");
    EXPECT_EQ(d->m_strDay + d->m_strMonth + d->m_strYear, "010203");
    EXPECT_TRUE(d->m_bChecked);
    EXPECT_EQ(d->m_fX, 100000.0f);  // the largest position kept
    EXPECT_EQ(d->m_fY, 0.0f);
    EXPECT_EQ(d->m_strURL, "host/page.html");
    EXPECT_EQ(d->m_strComment, "Resume");
    EXPECT_EQ(d->m_strFrom, "origine");
    EXPECT_EQ(d->m_nDocType, YVDOC_RESULTLIST);
    EXPECT_EQ(d->m_nSharing, YVSHARE_LISTED);
    EXPECT_EQ(d->m_lstShared, (std::vector<std::int32_t>{7, 8}));
    EXPECT_EQ(d->m_lstSentTo, (std::vector<std::int32_t>{9}));
    EXPECT_EQ(d->m_lstLinks, (std::vector<std::string>{"host/a.html", "host/b.html"}));
    EXPECT_EQ(d->m_nLength, 120);
    // Truncated toward zero; the first weight of a word stays; an unknown word is dropped.
    EXPECT_EQ(ReadProfile(m_base.m_trie, d->m_pProfile), (Weights{{"le", 3}, {"chat", 2}}));

    EXPECT_EQ(sub->m_strComment, g.comment ? "Sous" : "");
    // Documents and contacts take their colour from the categories' scores once loaded.
    EXPECT_EQ(sub->m_color.r + sub->m_color.g * 10 + sub->m_color.b * 100, 321);
    EXPECT_EQ(sub->m_fX, 0.0f);  // NaN
    EXPECT_EQ(sub->m_fY, -100000.0f);
    EXPECT_EQ(sub->m_nAdv, 2);
    EXPECT_EQ(sub->m_lstRootWords, (std::vector<std::string>{"ski", "neige"}));
    // Only the front record is compared, because attaching the sons can add a record for the
    // current day behind it. In versions without a stored history the list is either empty or
    // starts with such a record, so the test gives false.
    bool fileDay = !sub->m_lstHistory.empty() && sub->m_lstHistory.front().strDay == "01" &&
                   sub->m_lstHistory.front().strYear == "03" && sub->m_lstHistory.front().nCount == 4;
    EXPECT_EQ(fileDay, g.history);
    EXPECT_EQ(sub->m_lstUIDBack, (g.uidBack ? std::vector<std::int32_t>{11, 12} : std::vector<std::int32_t>{}));
    EXPECT_EQ(sub->m_strPath, g.path ? "/tmp/sport/" : "");

    // A contact's words all weigh 1.
    EXPECT_EQ(ReadProfile(m_base.m_trie, c->m_pProfile), (Weights{{"la", 1}, {"chat", 1}}));
    EXPECT_EQ(c->m_fX, 0.0f);
    EXPECT_EQ(c->m_strLabel, "Label");
    EXPECT_EQ(c->m_nUID, 0xFFFFFFF0u);
    EXPECT_EQ(c->m_bAnonymous, 0);
    EXPECT_EQ(c->m_nLegacyFlag, 5);
    EXPECT_EQ(c->m_nIP, 0x0100007F);
    EXPECT_EQ(c->m_nCIID, 42u);
    EXPECT_EQ(c->m_strEmail + c->m_strPseudo + c->m_strResume, "a@b.camiBonjour");

    EXPECT_EQ(q->m_strEquation, g.equation);
    EXPECT_EQ(q->m_nForce, 3);
    EXPECT_EQ(q->m_nStatus, YVQUERY_STOPPED);
    EXPECT_EQ(q->m_bPeriodic, g.schedule);
    EXPECT_EQ(q->m_nPeriods, g.schedule ? 4 : 0);
    EXPECT_EQ(q->m_nPeriod, g.schedule ? 7 : 0);
    bool flags[] = {q->m_bTitle, q->m_bURL, q->m_bContent, q->m_bResume, q->m_bPDF, q->m_bDOC, q->m_bHTM, q->m_bOther};
    // The sample stores the opposite of each default. Before version 9 the title, address,
    // content, summary and HTML flags are on and the others off; from 9 on all eight are reversed,
    // so a single flag left unread would show.
    bool expected[] = {!g.flags, !g.flags, !g.flags, !g.flags, g.flags, g.flags, !g.flags, g.flags};
    EXPECT_TRUE(std::equal(std::begin(flags), std::end(flags), std::begin(expected)));

    auto* peer = static_cast<PeerSlot*>(q->m_pPluginPP);
    EXPECT_EQ(peer->m_bActive, g.schedule);
    // A short block leaves these two flags at 1 and 0. The full block of version 17 stores the
    // reverse, 0 and 1.
    EXPECT_EQ(peer->m_bContacts, g.fullPeerBlock ? 0 : 1);
    EXPECT_EQ(peer->m_bQueries, g.fullPeerBlock ? 1 : 0);
    auto* database = static_cast<RecordingSlot*>(q->m_pPluginDB);
    auto* pages = static_cast<RecordingSlot*>(q->m_pPluginWP);
    EXPECT_EQ(database->m_bLoaded, g.schedule);
    // The two slots expect different numbers, 13 and 15, so blocks handed over in the wrong order
    // would be noticed.
    EXPECT_EQ(database->m_nValue, g.schedule ? 13 : 0);
    EXPECT_EQ(pages->m_nValue, g.schedule ? 15 : 0);
    // In versions 7 and 8 the block is read but the slot is given a null query, so a plug-in
    // cannot rely on having one. In version 6 the slot is not called at all.
    EXPECT_EQ(database->m_pGiven, g.queryToDatabaseSlots ? q : nullptr);
    EXPECT_EQ(pages->m_pGiven, g.queryToDatabaseSlots ? q : nullptr);
  }
}

// An export ends after the documents and categories, and nothing in its bytes says so. The file
// name's ending tells the loader to leave out the query and contact sections.
TEST_F(LegacyBaseTest, ReaderExportHasNoQueriesNorContacts) {
  lg::Base base = lg::Sample(12);
  base.readerExport = true;
  // The root still names contact 9 and the category still names query 7, although neither is
  // written.
  base.sons = {{5, {}}, {0, {3, 9}}, {3, {5, 7}}};  // documents and categories only
  ASSERT_EQ(Load(lg::Write(base), "old.yvr"), 12);
  EXPECT_TRUE(m_base.m_arQueries.empty());
  EXPECT_TRUE(m_base.m_arContacts.empty());
  EXPECT_EQ(m_base.m_arItems.size(), 3u);
  // Sons the export does not hold are dropped.
  EXPECT_EQ(m_base.m_pRoot->m_lstSons.size(), 1u);
  EXPECT_EQ(Find<CYVCenterOfInterest>(3)->m_lstSons, (std::vector<CYVItem*>{Find<CYVDocument>(5)}));
  EXPECT_EQ(m_main.Count(WM_YV_QUERY_CREATED), 0u);

  // The same bytes under a base's name read on into sections that are not there.
  EXPECT_THROW(Load(lg::Write(base), "old.yvs"), CYVFileError);
}

// The load window gets a text, a range and then one step per record for each stage. The vocabulary
// is the exception: its range is the 50 slots, but it takes 4 steps, one for each word.
TEST_F(LegacyBaseTest, LoadReportsItsStagesToTheLoadWindowAndTheTreeToTheMainWindow) {
  ASSERT_EQ(Load(lg::Write(lg::Sample(17))), 17);
  EXPECT_EQ(LoadWindowTrace(),
            "Lecture du vocabulaire, range 50, step, step, step, step, "
            "Lecture des documents, range 1, step, "
            "Lecture des categories, range 2, step, step, "
            "Lecture des requetes, range 1, step, "
            "Lecture des contacts, range 1, step, "
            "Calcul des profils, range 2, step, step");

  // The main window: the sections' status texts, the new query, the root, then the links.
  std::vector<std::string> main;
  // Keeps the section texts, the new queries and the attach notices in the order they arrived.
  // Other status texts are dropped here, since this test is not about them.
  for (const RecordedMessage& m : m_main.Messages()) {
    if (m.msg == WM_YV_STATUS_TEXT && m.text.starts_with("Lecture")) main.push_back(m.text);
    if (m.msg == WM_YV_QUERY_CREATED) main.push_back("query created");
    if (m.msg == WM_YV_SON_ATTACHED) {
      auto* son = reinterpret_cast<CYVItem*>(m.wParam);
      auto* parent = reinterpret_cast<CYVItem*>(m.lParam);
      // The root is announced through the same message with no parent, so a handler of this
      // message has to accept a null lParam.
      main.push_back(son->m_strName + (parent != nullptr ? " in " + parent->m_strName : " alone"));
    }
  }
  // The links come last, once all sections are read, because a son may be stored in a later
  // section than its parent. The query notice arrives before the contacts, so a handler sees a
  // query that has no links yet.
  EXPECT_EQ(main, (std::vector<std::string>{"Lecture des documents", "Lecture des requ\xEAtes", "query created",
                                            "Lecture des contacts", "Racine alone", "Sport in Racine", "Ami in Racine",
                                            "Page in Sport", "Recherche in Sport"}));
  EXPECT_EQ(m_main.Messages().back().msg, WM_YV_UPDATE_DONE);  // the profile pass ends the load
}

// Two different results are told apart. Bytes without a known header, which means YV001 to YV017
// in full, are not a legacy base. A good file under an unaccepted name ending is refused. The base
// is emptied in both cases.
TEST_F(LegacyBaseTest, FilesThatAreNotLegacyBasesLeaveTheBaseEmpty) {
  const std::string good = lg::Write(lg::Sample(17));
  struct Case {
    const char* path;
    std::string bytes;
    int result;
  } cases[] = {
      {"old.yvs", "<?xml version=\"1.0\"?>", CYVLegacyBase::NOT_LEGACY},
      {"old.yvs", "YV000" + good.substr(5), CYVLegacyBase::NOT_LEGACY},
      {"old.yvs", "YV018" + good.substr(5), CYVLegacyBase::NOT_LEGACY},
      {"old.yvs", "YV1" + good.substr(3), CYVLegacyBase::NOT_LEGACY},
      {"old.yvs", "YV01", CYVLegacyBase::NOT_LEGACY},
      {"old.yvs", "", CYVLegacyBase::NOT_LEGACY},
      {"x.YVS", good, CYVLegacyBase::REFUSED},  // the name is compared with case
      {"old.txt", good, CYVLegacyBase::REFUSED},
      {"vs", good, CYVLegacyBase::REFUSED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.bytes.substr(0, 5));
    // Every case starts from a full base; on a base that was empty anyway, the check afterwards
    // would prove nothing.
    ASSERT_EQ(Load(good), 17);  // a base to empty
    EXPECT_EQ(Load(c.bytes, c.path), c.result);
    ExpectEmpty();
  }
  EXPECT_EQ(Load(good, "old.yvb"), 17);
}

// Version 16 is the first to store the number of slots. Identifiers 0 and 1 fit into two slots and
// 2 does not, so the document keeps the weight of "le" and loses that of "chat", while the word
// itself can still be found by its letters.
TEST_F(LegacyBaseTest, AWordBeyondTheStoredSlotsStaysInTheVocabularyButNoProfileFindsIt) {
  lg::Base base = lg::Sample(16);
  base.slots = 2;  // "chat" has identifier 2
  ASSERT_EQ(Load(lg::Write(base)), 16);
  EXPECT_EQ(FirstRange(), 2u);
  ASSERT_NE(m_base.m_trie.FindWord("chat"), nullptr);
  EXPECT_EQ(m_base.m_trie.FindWord("chat")->ident, 2);
  EXPECT_EQ(m_base.m_trie.GetCount(), 4);
  EXPECT_EQ(ReadProfile(m_base.m_trie, Find<CYVDocument>(5)->m_pProfile), (Weights{{"le", 3}}));
}

// The next identifier is one above the highest, 41 + 1 = 42, and the -1 must not disturb that. The
// links are rewritten to the new identifiers so that the file stays consistent.
TEST_F(LegacyBaseTest, ANegativeIdentifierLeavesTheNextIdentifierAlone) {
  lg::Base base = lg::Sample(17);
  base.documents[0].item.ident = -1;
  base.categories[1].item.ident = 41;
  base.sons = {{-1, {}}, {0, {41, 9}}, {41, {-1, 7}}, {7, {}}, {9, {}}};
  ASSERT_EQ(Load(lg::Write(base)), 17);
  EXPECT_EQ(m_base.m_nNextIdent, 42);
  auto* added = new CYVCenterOfInterest(&m_base);
  m_base.AddItem(added);
  EXPECT_EQ(added->m_nIdent, 42);
}

// Control characters and blanks inside a stored word are replaced one for one, so the word keeps
// its length and its identifier.
TEST_F(LegacyBaseTest, VocabularyLettersTheBaseFileCannotCarryBecomeUnderscores) {
  lg::Base base = lg::Sample(17);
  base.words.push_back({"\x01x", 4});
  base.words.push_back({"y\x1F", 5});
  base.words.push_back({" z", 6});
  base.words.push_back({"\xE9t\xE9", 7});  // Latin-1 letters stay
  // Identifiers now run from 0 to 7, so eight slots are needed to cover the added words.
  base.slots = 8;
  ASSERT_EQ(Load(lg::Write(base)), 17);
  EXPECT_EQ(m_base.m_trie.GetAt(4), "_x");
  EXPECT_EQ(m_base.m_trie.GetAt(5), "y_");
  EXPECT_EQ(m_base.m_trie.GetAt(6), "_z");
  EXPECT_EQ(m_base.m_trie.GetAt(7), "\xE9t\xE9");
  EXPECT_EQ(m_base.m_trie.GetAt(2), "chat");
}

// The accepted side of the limits that the test of damaged files crosses by one: a name of 3000
// bytes against 3001, and a word of 65 letters against one of 66.
TEST_F(LegacyBaseTest, LimitsOfTheFormatAreStillRead) {
  lg::Base base = lg::Sample(17);
  base.documents[0].item.name = std::string(3000, 'n');     // the longest name
  base.categories[1].rootWords = {std::string(5000, 'r')};  // root words have no limit
  base.words.push_back({std::string(65, 'p'), 4});          // 64 nested lists
  base.slots = 0;                                           // no word found by identifier
  ASSERT_EQ(Load(lg::Write(base)), 17);
  EXPECT_EQ(Find<CYVDocument>(5)->m_strName.size(), 3000u);
  EXPECT_EQ(Find<CYVCenterOfInterest>(3)->m_lstRootWords.front().size(), 5000u);
  EXPECT_EQ(m_base.m_trie.FindWord(std::string(65, 'p'))->ident, 4);
  // With no slots the stored pairs cannot be matched to a word, so the profile is empty although
  // the vocabulary was read in full.
  EXPECT_TRUE(Find<CYVDocument>(5)->m_pProfile->m_map.IsEmpty());
}

// Each case damages one place of a file that otherwise loads. The loader has to end with
// CYVFileError, and whatever it had read up to then, items and vocabulary alike, has to be gone.
TEST_F(LegacyBaseTest, DamagedFilesAreRefusedAndLeaveNothingBehind) {
  const lg::Base sample = lg::Sample(17);
  const std::string good = lg::Write(sample);
  // The position of the number of documents: 5 bytes of header, 4 bytes for the slot count, then
  // the vocabulary, whose size depends on the sample's words.
  const std::size_t documentsCount = 5 + 4 + lg::Vocabulary(sample.words).size();
  // Works on a copy, so a change made for one case does not reach the next.
  auto with = [&](auto change) {
    lg::Base base = sample;
    change(base);
    return lg::Write(base);
  };
  std::string deep;
  // Each round opens another list of children and none is ever closed. A reader that recursed
  // without a limit would go 10000 levels down and could run out of stack.
  for (int i = 0; i < 10000; ++i) deep += "a" + lg::Number(-1) + "#";
  // The first pair of the document's profile, identifier 0 with weight 3.9. The number of pairs is
  // stored in the four bytes before it, which is what a shift of -4 replaces.
  const std::string firstPair = lg::Number(0) + FloatBytes(3.9f);

  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"negative text length", Patched(good, Text("Page"), 0, -1)},
      {"text beyond the end", Patched(good, Text("neige"), 0, 1 << 30)},
      {"limited text over 3000 bytes", with([](lg::Base& b) { b.documents[0].item.name = std::string(3001, 'n'); })},
      {"link over 3000 bytes", with([](lg::Base& b) { b.documents[0].links = {std::string(3001, 'l')}; })},
      {"profile count beyond the end", Patched(good, firstPair, -4, 0x10000000)},
      {"negative profile count", Patched(good, firstPair, -4, -1)},
      {"list count beyond the end", Patched(good, lg::Number(2) + lg::Number(7) + lg::Number(8), 0, 0x20000000)},
      {"text list count beyond the end", Patched(good, Text("ski") + Text("neige"), -4, 0x30000000)},
      {"history count beyond the end", Patched(good, "010203" + lg::Number(4), -4, 0x30000000)},
      {"section count beyond the end", PatchedAt(good, documentsCount, 0x01000000)},
      {"negative section count", PatchedAt(good, documentsCount, -1)},
      {"sons count beyond the end",
       Patched(good, lg::Number(3) + lg::Number(2) + lg::Number(5) + lg::Number(7), 4, 0x40000000)},
      {"negative sons count", Patched(good, lg::Number(3) + lg::Number(2) + lg::Number(5) + lg::Number(7), 4, -2)},
      {"negative slot count", with([](lg::Base& b) { b.slots = -1; })},
      {"slot count over the cap", with([](lg::Base& b) { b.slots = CYVWorkSpace::kMaxIndexSlots + 1; })},
      {"vocabulary 65 lists deep", with([](lg::Base& b) {
         // Each letter after the first needs a list of its own, so 66 letters make 65 nested
         // lists, one more than is accepted.
         b.words.push_back({std::string(66, 'p'), 4});
       })},
      {"vocabulary 10000 lists deep", with([&](lg::Base& b) { b.rawVocabulary = deep; })},
      {"children without their node", with([](lg::Base& b) { b.rawVocabulary = "#$$"; })},
      {"two lists of children for one node", with([](lg::Base& b) {
         // The first list below "a" is closed by the dollar sign, and the second # then opens
         // another one for the same node.
         b.rawVocabulary = "a" + lg::Number(-1) + "#b" + lg::Number(0) + "$#c" + lg::Number(1) + "$$";
       })},
      {"no category", with([](lg::Base& b) {
         b.categories.clear();
         // Two of the five items are gone, so the sons records are cut to three to match. The
         // missing category is then the only thing wrong with the file.
         b.sons.resize(3);
       })},
      {"items in version 5", lg::Write(lg::Sample(5))},
      {"version 3 without items has no root", with([](lg::Base& b) {
         b = lg::Base{};
         b.version = 3;
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Loading a good base first means that leftovers of the old content would show as well as
    // those of the failed load.
    ASSERT_EQ(Load(good), 17);
    EXPECT_THROW(Load(c.bytes), CYVFileError);
    ExpectEmpty();
  }
}

// Tries every possible length, so the end of the data falls once inside or before each field that
// follows the header. The uncut file is loaded first to show that the cuts alone cause the
// failures.
TEST_F(LegacyBaseTest, EveryCutOfAFileIsDamaged) {
  const std::string whole = ReadFile(kData + "v12.yvs");
  m_bDatabaseSlots = false;
  ASSERT_EQ(Load(whole), 12);
  // Starts at 5 because a shorter piece has no complete header; that gives the result for a file
  // that is not a legacy base instead of an exception.
  for (std::size_t size = 5; size < whole.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_THROW(Load(whole.substr(0, size)), CYVFileError);
    EXPECT_TRUE(m_base.m_arItems.empty());
  }
  ExpectEmpty();
}

// The hand-annotated fixtures: their bytes are those of the annotation, and
// every field reads as the annotation says.

TEST_F(LegacyBaseTest, AnnotatedVersion12Base) {
  const std::string bytes = ReadFile(kData + "v12.yvs");
  // Compared before anything is loaded, so that a fixture and an annotation that have drifted
  // apart are reported as such and not as a wrong field further down.
  ASSERT_EQ(bytes, AnnotatedBytes(kData + "v12.yvs.txt"));
  m_bDatabaseSlots = false;
  ASSERT_EQ(Load(bytes), 12);
  // Version 12 does not store the number of slots, so the loader uses its fixed 200000.
  EXPECT_EQ(FirstRange(), 200000u);
  EXPECT_EQ(m_base.m_trie.GetAt(0), "ski");
  EXPECT_EQ(m_base.m_trie.GetAt(1), "sol");

  auto* d = Find<CYVDocument>(2);
  auto* c = Find<CYVContact>(6);
  auto* q = Find<CYVQuery>(4);
  auto* root = m_base.m_pRoot;
  ASSERT_TRUE(d && c && q && root);
  // The base lists its items by kind, contacts before queries, whereas the root's sons keep the
  // order stored in the file, with the query in front of the contact.
  EXPECT_EQ(m_base.m_arItems, (std::vector<CYVItem*>{d, root, c, q}));
  EXPECT_EQ(root->m_lstSons, (std::vector<CYVItem*>{d, q, c}));

  EXPECT_EQ(ReadProfile(m_base.m_trie, d->m_pProfile), (Weights{{"ski", 3}, {"sol", 2}}));
  EXPECT_EQ(d->m_strName, "Doc");
  EXPECT_EQ(d->m_strDay + "/" + d->m_strMonth + "/" + d->m_strYear, "15/06/01");
  EXPECT_EQ(d->m_bPrivate, 0);
  EXPECT_TRUE(d->m_bChecked);
  EXPECT_EQ(d->m_fX, 50.0f);
  EXPECT_EQ(d->m_fY, -100.0f);
  EXPECT_EQ(d->m_strURL, "host/doc.html");
  EXPECT_EQ(d->m_strComment, "Ok");
  EXPECT_EQ(d->m_strFrom, "");
  EXPECT_EQ(d->m_nDocType, YVDOC_HTML);
  EXPECT_EQ(d->m_nSharing, YVSHARE_LISTED);
  EXPECT_EQ(d->m_lstShared, (std::vector<std::int32_t>{7}));
  EXPECT_TRUE(d->m_lstSentTo.empty());
  EXPECT_EQ(d->m_lstLinks, (std::vector<std::string>{"host/a"}));
  EXPECT_EQ(d->m_nLength, 42);

  EXPECT_EQ(root->m_strName, "Racine");
  EXPECT_EQ(root->m_nIdent, 0);
  EXPECT_EQ(root->m_color.r, 255);
  EXPECT_EQ(root->m_nAdv, 2);
  EXPECT_EQ(root->m_lstRootWords, (std::vector<std::string>{"ski"}));
  ASSERT_FALSE(root->m_lstHistory.empty());
  const CYVHistory& day = root->m_lstHistory.front();
  EXPECT_EQ(day.strDay + "/" + day.strMonth + "/" + day.strYear, "10/05/01");
  EXPECT_EQ(day.nCount, 3);
  // User identifiers are stored from version 13 on and the path from 15 on, so both stay empty
  // here.
  EXPECT_TRUE(root->m_lstUIDBack.empty());
  EXPECT_EQ(root->m_strPath, "");

  EXPECT_EQ(q->m_strName, "Q");
  EXPECT_EQ(q->m_fX, 1.0f);
  EXPECT_EQ(q->m_fY, 2.0f);
  EXPECT_EQ(q->m_color.b, 255);
  EXPECT_EQ(q->m_strEquation, "+ski sol");
  EXPECT_EQ(q->m_nForce, 5);
  EXPECT_EQ(q->m_nStatus, YVQUERY_STOPPED);
  EXPECT_TRUE(q->m_bPeriodic);
  EXPECT_EQ(q->m_nPeriods, 3);
  EXPECT_EQ(q->m_nPeriod, 14);
  EXPECT_FALSE(q->m_bTitle);
  EXPECT_TRUE(q->m_bURL);
  EXPECT_FALSE(q->m_bContent);
  EXPECT_TRUE(q->m_bResume);
  EXPECT_TRUE(q->m_bPDF);
  EXPECT_FALSE(q->m_bDOC);
  EXPECT_TRUE(q->m_bHTM);
  EXPECT_FALSE(q->m_bOther);
  EXPECT_TRUE(q->m_pPluginPP->m_bActive);

  EXPECT_EQ(ReadProfile(m_base.m_trie, c->m_pProfile), (Weights{{"sol", 1}}));
  EXPECT_EQ(c->m_strName, "Ami");
  EXPECT_EQ(c->m_bPrivate, 1);
  EXPECT_EQ(c->m_strLabel, "Label");
  EXPECT_EQ(c->m_nUID, 1000u);
  EXPECT_EQ(c->m_bAnonymous, 0);
  EXPECT_EQ(c->m_nLegacyFlag, 1);
  EXPECT_EQ(c->m_nIP, 0x0100007F);
  EXPECT_EQ(c->m_nCIID, 9u);
  EXPECT_EQ(c->m_strEmail, "a@b.c");
  EXPECT_EQ(c->m_strPseudo, "ami");
  EXPECT_EQ(c->m_strResume, "");
  // The contact has the highest identifier, 6, so the next one is 7.
  EXPECT_EQ(m_base.m_nNextIdent, 7);
}

// The oldest version whose items are read. The query's schedule, its flags, the comments and the
// history are not in the file, so they must come out with their defaults.
TEST_F(LegacyBaseTest, AnnotatedVersion6Base) {
  const std::string bytes = ReadFile(kData + "v6.yvs");
  ASSERT_EQ(bytes, AnnotatedBytes(kData + "v6.yvs.txt"));
  m_bDatabaseSlots = false;
  ASSERT_EQ(Load(bytes), 6);
  auto* root = m_base.m_pRoot;
  auto* q = Find<CYVQuery>(1);
  auto* c = Find<CYVContact>(2);
  ASSERT_TRUE(root && q && c);
  EXPECT_EQ(root->m_strName, "Base");
  EXPECT_EQ(root->m_strYear, "99");
  EXPECT_EQ(root->m_color.b, 3);
  EXPECT_EQ(root->m_fX, 0.0f);
  EXPECT_EQ(root->m_fY, 100000.0f);
  EXPECT_EQ(root->m_strComment, "");
  EXPECT_EQ(root->m_nAdv, 1);
  EXPECT_EQ(root->m_lstSons, (std::vector<CYVItem*>{q, c}));

  EXPECT_EQ(q->m_strName, "R");
  // Joined from the stored word list with a blank after every word, the last one included.
  EXPECT_EQ(q->m_strEquation, "+ski neige ");
  EXPECT_EQ(q->m_nForce, 2);
  EXPECT_EQ(q->m_nStatus, YVQUERY_STOPPED);
  EXPECT_FALSE(q->m_bPeriodic);
  EXPECT_FALSE(q->m_pPluginPP->m_bActive);  // no blocks in this version

  EXPECT_EQ(c->m_strName, "C");
  EXPECT_EQ(c->m_nUID, 7u);
  EXPECT_EQ(c->m_bAnonymous, 1);
  EXPECT_EQ(c->m_nLegacyFlag, 0);
  EXPECT_EQ(c->m_strPseudo, "c");
  EXPECT_EQ(m_base.m_nNextIdent, 3);
}

// The newest version, in a small base with unusual values: a single slot for three words, a date
// of zeros and a negative weight.
TEST_F(LegacyBaseTest, AnnotatedVersion17Base) {
  const std::string bytes = ReadFile(kData + "v17.yvs");
  ASSERT_EQ(bytes, AnnotatedBytes(kData + "v17.yvs.txt"));
  m_bDatabaseSlots = false;
  ASSERT_EQ(Load(bytes), 17);
  EXPECT_EQ(FirstRange(), 1u);
  EXPECT_EQ(m_base.m_trie.GetCount(), 3);
  ASSERT_NE(m_base.m_trie.FindWord("on"), nullptr);
  // The only slot covers identifier 0, so this word with identifier 1 can be found by its letters
  // but not through a profile.
  EXPECT_EQ(m_base.m_trie.FindWord("on")->ident, 1);
  EXPECT_EQ(m_base.m_trie.GetAt(2), "_");

  auto* d = Find<CYVDocument>(10);
  auto* q = Find<CYVQuery>(11);
  auto* root = m_base.m_pRoot;
  ASSERT_TRUE(d && q && root);
  EXPECT_EQ(root->m_lstSons, (std::vector<CYVItem*>{d, q}));
  // The sign of a weight survives the load; negative values are neither dropped nor raised to 0.
  EXPECT_EQ(ReadProfile(m_base.m_trie, d->m_pProfile), (Weights{{"o", -2}}));
  EXPECT_EQ(d->m_strDay + d->m_strMonth + d->m_strYear, "000000");
  EXPECT_EQ(d->m_fX, 0.0f);
  EXPECT_EQ(d->m_strURL, "u");
  EXPECT_EQ(d->m_nDocType, YVDOC_RESULTLIST);

  EXPECT_EQ(root->m_strName, "R");
  EXPECT_EQ(root->m_lstUIDBack, (std::vector<std::int32_t>{300}));
  EXPECT_EQ(root->m_strPath, "/tmp/r");

  EXPECT_EQ(q->m_strEquation, "x");
  EXPECT_EQ(q->m_nStatus, YVQUERY_STOPPED);
  EXPECT_FALSE(q->m_bTitle || q->m_bURL || q->m_bContent || q->m_bResume || q->m_bHTM);
  auto* peer = static_cast<PeerSlot*>(q->m_pPluginPP);
  EXPECT_TRUE(peer->m_bActive);
  // The three flags differ among themselves, 0, 1 and 1, and the first and last are the reverse of
  // what the shorter block leaves, which shows that they come from the file.
  EXPECT_EQ(peer->m_bContacts, 0);
  EXPECT_EQ(peer->m_bDocuments, 1);
  EXPECT_EQ(peer->m_bQueries, 1);
  EXPECT_EQ(m_base.m_nNextIdent, 12);
}

}  // namespace
