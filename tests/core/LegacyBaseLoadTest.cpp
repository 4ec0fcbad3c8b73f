// Legacy binary bases opened the way the program opens any base: through
// the base file loader, plain or gzip-compressed, from the backup when the
// base is damaged, and saved again in the current form.
#include "core/CYVBaseFile.h"
#include "tests/core/BaseFileFixture.h"
#include "tests/core/LegacyBaseWriter.h"
#include "tests/core/PeerSlot.h"

#include <memory>

namespace yvtest {
namespace {

namespace lg = yvtest::legacy;

// Builds legacy bases in memory with lg::Write, loads them through m_base and checks the returned
// version, the items, the message boxes and the files on disk. The three tests cover a direct
// load, a save and reload, and the fallback to a backup. They share m_base and m_boxes from the
// fixture, so the loops clear m_boxes before each load. The constructor's message handler must be
// in place before a load, because it gives each created query the peer slot that the expected
// block layout relies on.
class LegacyBaseLoadTest : public BaseFileFixture {
 protected:
  LegacyBaseLoadTest() {
    // The peer plug-in fills the peer slot of every new query.
    m_main.OnMessage([this](UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
      if (msg == WM_YV_QUERY_CREATED) {
        // The query keeps a raw pointer while m_peers owns the slot. Holding the slots through
        // unique_ptr keeps their addresses stable when the vector grows.
        m_peers.push_back(std::make_unique<PeerSlot>());
        reinterpret_cast<CYVQuery*>(wParam)->m_pPluginPP = m_peers.back().get();
      }
      return 0;
    });
  }
  // A destructor body runs before the members are destroyed, so m_peers still holds the slots that
  // the queries point to while Clean runs.
  ~LegacyBaseLoadTest() override { m_base.Clean(); }

  // The sample base of that version, its queries holding only the peer's block.
  static std::string Sample(int version, bool bReaderExport = false) {
    lg::Base base = lg::Sample(version);
    // lg::Sample appends two more int32 blocks for a database and a web-pages slot. This fixture
    // fills just the peer slot, so the blocks are replaced to match.
    for (lg::Query& query : base.queries) query.blocks = lg::PeerBlock(version, 1, 0, 1, 1);
    if (bReaderExport) {
      base.readerExport = true;
      // An export has no query 7 and no contact 9, so the sons records name just 5, 0 and 3. That
      // leaves the three items the test expects.
      base.sons = {{5, {}}, {0, {3}}, {3, {5}}};
    }
    return lg::Write(base);
  }

  static std::string Compressed(const std::string& bytes) {
    std::string packed;
    EXPECT_TRUE(CYVBaseFile::Deflate(bytes, "old.yvs", 0, packed));
    return packed;
  }

  std::vector<std::unique_ptr<PeerSlot>> m_peers;
};

TEST_F(LegacyBaseLoadTest, LoadReadsLegacyBasesPlainOrCompressed) {
  const struct {
    const char* name;
    std::string bytes;
    int version;
    std::size_t items;
  } cases[] = {
      {"old.yvs", Sample(17), 17, 5},
      {"packed.yvs", Compressed(Sample(17)), 17, 5},
      {"old.yvb", Sample(9), 9, 5},
      {"export.yvr", Compressed(Sample(12, true)), 12, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_boxes.clear();
    // Set beforehand so that the later check shows the load itself resets the flag.
    m_base.m_bModified = true;
    EXPECT_EQ(LoadText(c.name, c.bytes), c.version);
    EXPECT_TRUE(m_boxes.empty());
    ASSERT_NE(m_base.m_pRoot, nullptr);
    EXPECT_EQ(m_base.m_pRoot->m_strName, "Racine");
    EXPECT_EQ(m_base.m_arItems.size(), c.items);
    for (CYVQuery* query : m_base.m_arQueries) EXPECT_EQ(query->m_nStatus, YVQUERY_STOPPED);
    EXPECT_TRUE(m_base.m_bBackup);
    EXPECT_FALSE(m_base.m_bModified);
    EXPECT_EQ(ReadFile(m_dir / c.name), c.bytes);  // never changed by the load
  }
}

TEST_F(LegacyBaseLoadTest, ALoadedLegacyBaseIsSavedAndReadBackInTheCurrentForm) {
  lg::Base old = lg::Sample(17);
  old.queries[0].blocks = lg::PeerBlock(17, 1, 0, 1, 1);
  // Identifiers 4 and 5 follow the sample's 0 to 3. After the XML round trip the control character
  // and the space are each expected back as an underscore.
  old.words.push_back({"\x01x", 4});  // letters the XML base cannot carry
  old.words.push_back({"y z", 5});
  ASSERT_EQ(LoadText("old.yvs", lg::Write(old)), 17);
  const std::string before = XmlOf(m_base);

  ASSERT_EQ(m_base.Save(m_dir / "new.yvs", false), 1);
  ASSERT_EQ(m_base.Load(m_dir / "new.yvs"), 1);
  EXPECT_EQ(ProfilesByIdent(XmlOf(m_base)), ProfilesByIdent(before));
  EXPECT_EQ(m_base.m_trie.GetAt(4), "_x");
  EXPECT_EQ(m_base.m_trie.GetAt(5), "y_z");
  // PeerBlock(17, 1, 0, 1, 1) means active 1, contacts 0, documents 1 and queries 1. Contacts and
  // queries differ, so swapping those two would show up here.
  auto* peer = static_cast<PeerSlot*>(m_base.m_arQueries.at(0)->m_pPluginPP);
  EXPECT_TRUE(peer->m_bActive);
  EXPECT_EQ(peer->m_bContacts, 0);
  EXPECT_EQ(peer->m_bQueries, 1);
}

TEST_F(LegacyBaseLoadTest, ADamagedLegacyBaseIsReadFromItsBackup) {
  // The backup is version 12 and the damaged files derive from other versions, so a return value
  // of 12 shows which file was read.
  const std::string good = Sample(12);
  const std::string whole = Sample(17);
  // The third case swaps the five-byte header and leaves the rest intact. In the last, version 4
  // sections still announce their record counts, but the writer puts no record bytes after them.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut short", whole.substr(0, whole.size() - 3)},
      {"compressed and cut short", Compressed(whole.substr(0, 200))},
      {"no version the reader knows", "YV018" + whole.substr(5)},
      {"items in a version without item records", lg::Write(lg::Sample(4))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir / "base.yvs", backup = dir / "base.yvb";
    WriteFile(path, c.bytes);
    WriteFile(backup, good);
    m_boxes.clear();
    EXPECT_EQ(m_base.Load(path), 12);
    EXPECT_EQ(m_boxes, (std::vector<std::string>{"Base corrompue : " + path + "\nTentative de lecture du backup"}));
    ASSERT_NE(m_base.m_pRoot, nullptr);
    EXPECT_EQ(m_base.m_arItems.size(), 5u);
    EXPECT_FALSE(m_base.m_bBackup);  // the next save keeps the good copy
    // Recovery must leave both files as they were: the damaged base is not repaired in place and
    // the backup is not touched.
    EXPECT_EQ(ReadFile(path), c.bytes);
    EXPECT_EQ(ReadFile(backup), good);
  }
}

}  // namespace
}  // namespace yvtest
