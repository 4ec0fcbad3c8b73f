// Categories and queries: a new query's settings, Launch and Stop with their
// messages, each kind's refresh, the shortcut file, parameter records.
#include "core/CParamDB.h"
#include "tests/core/ItemFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

using yvtest::ItemFixture;
using yvtest::Weights;

namespace {

// Checks queries and categories of one base built by the fixture. The tests that compare messages
// create their items first and then clear m_receiver, so the recorded list holds just what the
// call under test sent. Expected messages are compared by position or as whole lists, so a message
// added or moved in Launch, Stop or Update shows up here.
class QueryTest : public ItemFixture {};

class NamedRecord : public CParamDB {
 public:
  explicit NamedRecord(const char* name) { m_strName = name; }
};

std::string ReadFile(const std::string& path) {
  // Binary mode keeps each \r\n as written, which the shortcut test compares byte for byte. A file
  // that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(QueryTest, NewQuerySettings) {
  CYVQuery query(&m_base);
  EXPECT_EQ(query.m_nType, YVITEM_QUERY);
  EXPECT_EQ(query.m_nStatus, YVQUERY_STOPPED);
  EXPECT_EQ(query.m_nMaxDocs, 25);
  EXPECT_EQ(query.m_bVisible, 0);
  EXPECT_TRUE(query.m_bTitle && query.m_bURL && query.m_bContent && query.m_bResume);
  EXPECT_TRUE(query.m_bHTM && !query.m_bPDF && !query.m_bDOC && !query.m_bOther);
  EXPECT_TRUE(query.m_pPluginSE == nullptr && query.m_pPluginPP == nullptr && query.m_pPluginDB == nullptr &&
              query.m_pPluginWS == nullptr && query.m_pPluginWP == nullptr);
  // A query's own profile and the one built from its sons must be two objects, or recomputing one
  // would overwrite the other.
  EXPECT_NE(query.m_pSonsProfile, query.m_pProfile);
  CYVCenterOfInterest category(&m_base);
  EXPECT_EQ(category.m_nAdv, 1);
  EXPECT_EQ(category.m_bVisible, 1);
  EXPECT_EQ(category.m_pBestCI, m_root);
}

TEST_F(QueryTest, LaunchClearsNewMarksAndLogs) {
  CYVQuery* query = Query("jazz", m_root);
  CYVDocument* a = Document("saxo");
  CYVDocument* b = Document("trompette");
  query->SonAttach(a, true);
  query->SonAttach(b, true);
  // Marked after the attachments, so the check below does not depend on what SonAttach does to the
  // marks. Two sons show that Launch goes past the first.
  a->m_bNew = b->m_bNew = true;
  m_receiver.Clear();

  query->Launch("Recherche P2P");
  EXPECT_EQ(query->m_nStatus, YVQUERY_RUNNING);
  EXPECT_FALSE(a->m_bNew || b->m_bNew);
  EXPECT_EQ(m_receiver.Texts(WM_YV_LOG_TEXT), std::vector<std::string>{"Lancement : Recherche P2P"});
}

TEST_F(QueryTest, StopResetsProgressReportsAndRecomputesProfiles) {
  CYVQuery* query = Query("jazz", m_root);
  query->SonAttach(Document("saxo"), true);
  query->m_nStatus = YVQUERY_STOPPING;
  query->m_nStepTotal = 10;
  query->m_nStep = 3;
  m_receiver.Clear();

  query->Stop();
  EXPECT_EQ(query->m_nStatus, YVQUERY_STOPPED);
  EXPECT_EQ(query->m_nStep + query->m_nStepTotal, 0);
  auto numbers = m_receiver.Numbers();
  // An assertion that ends the test, because the fixed positions 1 and 2 are read below.
  ASSERT_GE(numbers.size(), 4u);
  EXPECT_EQ(numbers.front(), static_cast<UINT>(WM_YV_ITEM_PROGRESS));
  EXPECT_EQ(numbers[1], static_cast<UINT>(WM_YV_QUERY_STOPPED));
  EXPECT_EQ(m_receiver.Messages()[1].wParam, reinterpret_cast<WPARAM>(query));
  EXPECT_EQ(numbers[2], static_cast<UINT>(WM_YV_LOG_TEXT));
  EXPECT_EQ(m_receiver.Texts(WM_YV_LOG_TEXT), std::vector<std::string>{"Arret de la requete : jazz"});
  // Only the first three messages and the last have a fixed place; others may come between them.
  EXPECT_EQ(numbers.back(), static_cast<UINT>(WM_YV_UPDATE_DONE));
  EXPECT_FALSE(query->m_bDirty);
  EXPECT_FALSE(Read(query->m_pProfile).empty());
}

TEST_F(QueryTest, EachKindRefreshes) {
  CYVCenterOfInterest* category = Category("Musique");
  category->SonAttach(Document("piano"), true);
  CYVQuery* query = Query("q", m_root);
  CYVContact* contact = Contact({});
  CYVDocument* document = Document("texte");
  // One refresh: remote is Update's first argument, and messages is the complete expected list in
  // order. A remote refresh sends one message and succeeds for each kind listed, while a local one
  // does work for the category alone.
  struct Case {
    CYVItem* item;
    bool remote;
    bool result;
    std::vector<UINT> messages;
  } cases[] = {
      {category, true, true, {WM_YV_ITEM_UPDATE_REMOTE}},
      {category, false, true, {WM_YV_CATEGORY_UPDATE, WM_YV_ITEM_PROGRESS, WM_YV_ITEM_PROGRESS, WM_YV_ITEM_PROGRESS,
                                WM_YV_ITEM_PROGRESS}},
      {query, true, true, {WM_YV_ITEM_UPDATE_REMOTE}},
      {query, false, false, {}},
      {contact, true, true, {WM_YV_ITEM_UPDATE_REMOTE}},
      {contact, false, false, {}},
      {document, true, true, {WM_YV_ITEM_UPDATE_REMOTE}},
  };
  for (const Case& k : cases) {
    m_receiver.Clear();
    EXPECT_EQ(k.item->Update(k.remote, false), k.result) << k.item->m_strName;
    EXPECT_EQ(m_receiver.Numbers(), k.messages) << k.item->m_nType << " " << k.remote;
    for (const auto& m : m_receiver.Messages()) {
      // Progress messages are left out because their wParam is not compared with the item.
      if (m.msg != WM_YV_ITEM_PROGRESS) {
        EXPECT_EQ(m.wParam, reinterpret_cast<WPARAM>(k.item));
      }
    }
  }
  EXPECT_EQ(Read(category->m_pProfile).size(), 1u);  // recomputed by the local refresh
}

TEST_F(QueryTest, InternetShortcutFile) {
  // A writable array, since mkdtemp replaces the six X in place.
  char folder[] = "/tmp/yvshortcutXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  CYVCenterOfInterest* category = Category("Liens");
  // The final slash is needed: the path and the file name are joined as they stand.
  category->m_strPath = std::string(folder) + "/";
  struct Case {
    const char* iconFile;
    int iconIndex;
    const char* text;
  } cases[] = {
      {nullptr, -1, "[InternetShortcut]\r\nURL=http://www.yv.fr/\r\n"},
      {"/usr/share/yv.ico", 3, "[InternetShortcut]\r\nURL=http://www.yv.fr/\r\nIconFile=/usr/share/yv.ico\r\nIconIndex=3\r\n"},
  };
  // Both cases write the same file, so the second must replace the first text, not add to it. A
  // null icon with index -1 leaves out both icon lines.
  for (const Case& k : cases) {
    EXPECT_EQ(category->CreateInterShortcut("http://www.yv.fr/", "lien.url", k.iconFile, k.iconIndex), 1);
    EXPECT_EQ(ReadFile(category->m_strPath + "lien.url"), k.text);
  }
  // rmdir removes only an empty folder, so the file goes first.
  std::remove((category->m_strPath + "lien.url").c_str());
  // This subfolder is never created, so the file cannot be opened and the result is 0.
  category->m_strPath = std::string(folder) + "/absent/";
  EXPECT_EQ(category->CreateInterShortcut("http://www.yv.fr/", "lien.url", nullptr, -1), 0);
  rmdir(folder);
}

TEST_F(QueryTest, ParameterRecordsAreFoundByExactName) {
  CYVQuery* query = Query("q", nullptr);
  NamedRecord base("Base"), other("Autre"), again("Base");
  // Two records are named "Base"; the search must return the earlier in the list, base at position
  // 1, not again at position 2.
  query->m_lstParamDB = {&other, &base, &again};
  EXPECT_EQ(query->FindParamDB("Base"), &base);
  EXPECT_EQ(query->FindParamDB("base"), nullptr);
  EXPECT_EQ(query->FindParamDB(""), nullptr);
  query->m_lstParamDB.clear();  // the records stay the test's
}
