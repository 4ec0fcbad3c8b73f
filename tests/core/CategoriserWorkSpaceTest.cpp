// The categoriser's own base: loading, saving, change messages read from
// files, filing, scoring and deleting, copies that share the base.
#include "core/CCATCategory.h"
#include "core/CCATDocument.h"
#include "core/CCATWorkSpace.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"
#include "platform/Messages.h"
#include "tests/core/ReaderTestSupport.h"
#include "tests/support/RecordingReceiver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace yvtest;

namespace {

const char* const kTwoThemes =
    "<workspace><category type=add><id>12</id><name>Sport</name>"
    "<document type=add><id>40</id><name>Match</name><content>football football but</content></document></category>"
    "<category type=add><id>13</id><name>Cuisine</name>"
    "<document type=add><id>41</id><name>Gateau</name><content>recette recette four</content></document></category>"
    "</workspace>";

TEST(Categoriser, SavesAsTheBaseFileOfItsFolderLoadsItBackAndReadsMessagesFromIt) {
  TempDir dir;
  auto categoriser = std::make_unique<CCATWorkSpace>();
  // Nothing to read: the base's own new empty base, with its root.
  EXPECT_FALSE(categoriser->Load((dir / "absent.yvs").c_str()));
  CYVWorkSpace* base = categoriser->m_pWorkSpace;
  ASSERT_NE(base->m_pRoot, nullptr);
  EXPECT_EQ(base->m_pRoot->m_strName, "Nouvelle base de connaissance");
  ASSERT_TRUE(categoriser->Save(dir.Path().c_str()));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "BaseYV.yvs"));
  EXPECT_FALSE(categoriser->Save((dir / "missing/folder").c_str()));

  // A relative message path names a file of the base's folder; an absolute one any file.
  WriteFile(dir / "themes.xml", kTwoThemes);
  RecordingReceiver log;
  categoriser->m_hWndLog = log.Handle();
  ASSERT_TRUE(categoriser->ParseXML("themes.xml"));
  EXPECT_EQ(log.Texts(WM_YV_CATEGORIZER_LOG).size(), 8u);
  EXPECT_NE(base->FindItemByIdent(41), nullptr);
  WriteFile(dir / "more.xml",
            "<workspace><category type=add><id>14</id><name>Voyage</name></category></workspace>");
  ASSERT_TRUE(categoriser->ParseXML((dir / "more.xml").c_str()));
  ASSERT_TRUE(categoriser->Save(dir.Path().c_str()));

  // A copy shares the base, which stays until the last copy goes.
  auto copy = std::make_unique<CCATWorkSpace>(*categoriser);
  categoriser.reset();
  EXPECT_EQ(copy->m_pWorkSpace, base);
  EXPECT_EQ(base->FindItemByIdent(14)->m_strName, "Voyage");

  CCATWorkSpace other;
  ASSERT_TRUE(other.Load((dir / "BaseYV.yvs").c_str()));
  CYVWorkSpace* loaded = other.m_pWorkSpace;
  EXPECT_EQ(loaded->m_arCategories.size(), 4u);
  EXPECT_EQ(loaded->m_arDocuments.size(), 2u);
  CYVItem* match = loaded->FindItemByIdent(40);
  ASSERT_NE(match, nullptr);
  EXPECT_EQ(match->m_strName, "Match");
  ASSERT_EQ(match->m_lstParents.size(), 1u);
  EXPECT_EQ(match->m_lstParents[0]->m_nIdent, 12);
  EXPECT_FALSE(other.ParseXML((dir / "nowhere.xml").c_str()));
}

TEST(Categoriser, FilesScoresAndDeletesTheDocumentsOfItsBase) {
  TempDir dir;
  CCATWorkSpace categoriser;
  categoriser.Load((dir / "absent.yvs").c_str());
  WriteFile(dir / "themes.xml", kTwoThemes);
  ASSERT_TRUE(categoriser.ParseXML((dir / "themes.xml").c_str()));
  categoriser.ComputeCategories();
  CYVWorkSpace* base = categoriser.m_pWorkSpace;

  CCATDocument document;
  EXPECT_EQ(document.GetID(), "0");
  EXPECT_EQ(categoriser.Categorize(&document), nullptr) << "no document of the base";
  EXPECT_EQ(categoriser.AddDocument(nullptr), nullptr);
  CYVDocument foreign(base);
  document.m_pDoc = &foreign;
  EXPECT_EQ(categoriser.AddDocument(&document), nullptr) << "not one of the base's";

  auto* item = new CYVDocument(base);
  std::string text = "football but";
  item->BuildProfile(text);
  base->AddItem(item);
  document.m_pDoc = item;
  std::unique_ptr<CCATCategory> best(categoriser.Categorize(&document));
  ASSERT_NE(best, nullptr);
  EXPECT_EQ(best->GetID(), "12");
  EXPECT_EQ(best->GetName(), "Sport");
  EXPECT_TRUE(item->m_lstParents.empty()) << "only scored";
  std::unique_ptr<CCATCategory> filed(categoriser.AddDocument(&document));
  ASSERT_NE(filed, nullptr);
  EXPECT_EQ(filed->m_pCategory, best->m_pCategory);
  EXPECT_EQ(item->m_lstParents, std::vector<CYVItem*>{best->m_pCategory});

  // Scores of a text against every category, the root included.
  CCATDocument recipe;
  recipe.SetTitle("recette");
  recipe.SetContent("four");
  EXPECT_EQ(recipe.GetContent(), "four");
  std::unique_ptr<std::map<int, int>> scores(categoriser.CategorizeMap(&recipe));
  ASSERT_EQ(scores->size(), 3u);
  EXPECT_GT(scores->at(13), scores->at(12));
  EXPECT_EQ(base->m_arDocuments.size(), 3u) << "the scored text left nothing in the base";

  const struct {
    bool document;
    const char* id;
    bool done;
  } deletions[] = {{true, "12", false}, {true, "999", false}, {true, "40", true}, {false, "41", false}, {false, "13", true}};
  for (const auto& d : deletions) {
    bool done = d.document ? categoriser.DelDocument(d.id, false) : categoriser.DelCategory(d.id, true, true);
    EXPECT_EQ(done, d.done) << d.id;
  }
  // The profile pass of the last deletion took the marked items away: the
  // document, and the category with what lies below it.
  for (int gone : {40, 13, 41}) EXPECT_EQ(base->FindItemByIdent(gone), nullptr) << gone;
  EXPECT_NE(base->FindItemByIdent(12), nullptr);
  std::vector<std::string> names;
  EXPECT_EQ(categoriser.CreateCategory(names), nullptr);
}

}  // namespace
