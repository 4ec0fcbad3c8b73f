/// @brief The peer search's record in a query's slot, through the base file's markup and legacy binary forms.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/CYVStringWriter.h"
#include "peerseek/CQueryPluginPP.h"
#include "tests/core/BaseFileFixture.h"
#include "tests/core/LegacyBaseWriter.h"

namespace {

namespace lg = yvtest::legacy;

/// A base file fixture whose new queries get a record of the peer search,
/// as the plug-in gives every query the program makes.
class QueryRecord : public yvtest::BaseFileFixture {
 protected:
  // Plays the plug-in's part: when a query is announced, it gets a record in its slot. The slot is
  // a plain pointer and the record is owned by the list here, so the list must outlive the
  // queries' use of it.
  QueryRecord() {
    m_main.OnMessage([this](UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
      if (msg == WM_YV_QUERY_CREATED) {
        records.push_back(std::make_unique<CQueryPluginPP>());
        reinterpret_cast<CYVQuery*>(wParam)->m_pPluginPP = records.back().get();
      }
      return 0;
    });
  }
  // The list of records is destroyed before the inherited base, so the queries are cleared out
  // first, while their records still exist.
  ~QueryRecord() override { m_base.Clean(); }

  /// The values of the record of the base's only query.
  std::vector<std::int32_t> loaded() {
    // The expectation reports a wrong count; the test after it keeps the index below from reaching
    // into an empty list.
    EXPECT_EQ(m_base.m_arQueries.size(), 1u);
    if (m_base.m_arQueries.size() != 1) return {};
    const auto* record = static_cast<CQueryPluginPP*>(m_base.m_arQueries[0]->m_pPluginPP);
    return {record->m_bActive ? 1 : 0, record->m_bContacts, record->m_bDocuments, record->m_bQueries};
  }

  std::vector<std::unique_ptr<CQueryPluginPP>> records;
};

using Values = std::vector<std::int32_t>;

// Compares in the order active, contacts, documents, queries. The record is made active before it
// is written, yet the line holds only the other three.
TEST_F(QueryRecord, ANewRecordIsInactiveAndWritesItsOneLineWithoutTheActiveFlag) {
  CQueryPluginPP record;
  EXPECT_EQ((Values{record.m_bActive ? 1 : 0, record.m_bContacts, record.m_bDocuments, record.m_bQueries}),
            (Values{0, 1, 1, 0}));
  record.m_bActive = true;
  record.m_bContacts = 0;
  record.m_bQueries = 1;
  CYVStringWriter out;
  record.Save(out, nullptr);
  EXPECT_EQ(out.GetText(), "<qpluginPP bctc=\"0\" bdoc=\"1\" bqry=\"1\"></qpluginPP>\r\n");
}

TEST_F(QueryRecord, AQuerySavedAndLoadedThroughABaseFileKeepsItsRecordAndReadingItMakesItActive) {
  // The query below is attached to m_pRoot, which this load of a file that does not exist leaves
  // in place.
  m_base.Load("/nonexistent/none.yvs");
  CYVQuery* query = m_base.NewQuery();
  query->m_strName = "JazzQ";
  m_base.AddItem(query);
  m_base.m_pRoot->SonAttach(query, true);
  auto* record = static_cast<CQueryPluginPP*>(query->m_pPluginPP);
  // Contacts and queries are set against a new record's values of 1 and 0, so defaults cannot pass
  // for loaded values.
  record->m_bActive = true;
  record->m_bContacts = 0;
  record->m_bDocuments = 1;
  record->m_bQueries = 1;
  const std::string path = m_dir / "jazz.yvs";
  ASSERT_EQ(m_base.Save(path, false), 1);
  ASSERT_NE(XmlOf(m_base).find("<qpluginPP bctc=\"0\" bdoc=\"1\" bqry=\"1\"></qpluginPP>"), std::string::npos);

  records.clear();
  ASSERT_EQ(m_base.Load(path), 1);
  EXPECT_EQ(loaded(), (Values{1, 0, 1, 1}));
  // An element without the numbers: active, each flag 0.
  ASSERT_EQ(LoadText("bare.yvs", [&] {
              std::string text = XmlOf(m_base);
              const std::size_t at = text.find("<qpluginPP");
              text.replace(at, text.find("</qpluginPP>") - at, "<qpluginPP>");
              return text;
            }()),
            1);
  // Missing numbers read as 0 and not as a new record's defaults, which would be 1 for contacts
  // and documents.
  EXPECT_EQ(loaded(), (Values{1, 0, 0, 0}));
}

// The block is given the flags 1, 0, 0, 1. Version 17 brings them back, while version 16 yields 1,
// 1, 1, 0: made active by the reading, with the other three at a new record's defaults.
TEST_F(QueryRecord, ALegacyBaseHoldsTheThreeFlagsFromVersion17On) {
  for (int version : {16, 17}) {
    SCOPED_TRACE(version);
    lg::Base old = lg::Sample(version);
    for (lg::Query& query : old.queries) query.blocks = lg::PeerBlock(version, 1, 0, 0, 1);
    EXPECT_EQ(LoadText("old.yvs", lg::Write(old)), version);
    EXPECT_EQ(loaded(), version >= 17 ? (Values{1, 0, 0, 1}) : (Values{1, 1, 1, 0}));
  }
}

}  // namespace
