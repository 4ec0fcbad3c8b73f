// The categoriser interface: change messages applied to a base (log lines,
// identifiers, what is freed), and the categoriser's own operations.
#include "core/CXmlNotify_KPX.h"
#include "tests/core/BaseFixture.h"
#include "tests/core/ReaderTestSupport.h"

#include <gtest/gtest.h>

using namespace yvtest;

namespace {

using Strings = std::vector<std::string>;

const char* const kExample =
    "<workspace><category type=add><id>12</id><name>Sport</name><document type=add><id>40</id><name>Match</name>"
    "<content>score final</content></document></category></workspace>";

class ChangeMessages : public BaseFixture {
 protected:
  /// Applies the message to the base; the log lines it sent, in order.
  Strings Apply(const std::string& message) {
    RecordingReceiver log;
    CXmlNotify_KPX notify;
    notify.m_pWorkSpace = &m_base;
    notify.m_hWndLog = log.Handle();
    ParseText(notify, "message.xml", message);
    return log.Texts(WM_YV_CATEGORIZER_LOG);
  }
  /// An item of the base with a preset identifier, under parent when one is given.
  template <class T>
  T* Preset(std::int32_t ident, const std::string& name, CYVItem* parent) {
    T* item = new Counted<T>(&m_base);
    item->m_nIdent = ident;
    item->m_strName = name;
    m_base.AddItem(item);
    if (parent != nullptr) parent->SonAttach(item, true);
    return item;
  }
};

TEST_F(ChangeMessages, ExampleLogsEachChangeWhenItsElementClosesAndAppliedTwiceAddsNothing) {
  EXPECT_EQ(Apply(kExample), (Strings{"Cr\xE9" "ation du document (Match:40) ", "Ajout d'un \xE9l\xE9ment (12:40) ",
                                      "Cr\xE9" "ation de la cat\xE9gorie (Sport:12) ",
                                      "Ajout d'un \xE9l\xE9ment (0:12) "}));
  auto* sport = dynamic_cast<CYVCenterOfInterest*>(m_base.FindItemByIdent(12));
  auto* match = dynamic_cast<CYVDocument*>(m_base.FindItemByIdent(40));
  ASSERT_NE(sport, nullptr);
  ASSERT_NE(match, nullptr);
  EXPECT_EQ(sport->m_strName, "Sport");
  EXPECT_EQ(match->m_lstParents, std::vector<CYVItem*>{sport});
  EXPECT_EQ(sport->m_lstParents, std::vector<CYVItem*>{m_root});
  EXPECT_EQ(Read(match->m_pProfile), (Weights{{"final", 1}, {"match", 1}, {"score", 1}}));
  EXPECT_EQ(m_receiver.Count(WM_YV_ITEM_ADDED), 0u) << "appended to the arrays, not added";

  EXPECT_EQ(Apply(kExample),
            (Strings{"Cr\xE9" "ation du document (Match:40) ", "Erreur : Ajout multiple d'un \xE9l\xE9ment (12:40) ",
                     "Cr\xE9" "ation de la cat\xE9gorie (Sport:12) ",
                     "Erreur : Ajout multiple d'un \xE9l\xE9ment (0:12) "}));
  EXPECT_EQ(m_base.m_arDocuments, std::vector<CYVDocument*>{match});
  EXPECT_EQ(m_base.m_arCategories.size(), 2u);
  EXPECT_EQ(m_base.m_arItems.size(), 3u);

  // Identifiers handed out later never meet the message's.
  auto* later = new CYVCenterOfInterest(&m_base);
  m_base.AddItem(later);
  EXPECT_GT(later->m_nIdent, 40);
}

TEST_F(ChangeMessages, ASecondIdInOneElementLeavesTheFirstItemInTheBase) {
  auto* sport = Preset<CYVCenterOfInterest>(12, "Sport", m_root);
  auto* match = Preset<CYVDocument>(40, "Match", sport);
  EXPECT_EQ(Apply("<workspace><category type=modify><id>12</id><id>40</id><name>Renomme</name></category></workspace>"),
            Strings{"Modification de l'\xE9l\xE9ment (Renomme,40) "});
  EXPECT_EQ(match->m_strName, "Renomme");
  EXPECT_EQ(sport->m_strName, "Sport");
  EXPECT_EQ(m_base.FindItemByIdent(12), sport);
  EXPECT_EQ(g_destroyed, 0);

  // An identifier that names nothing renumbers the open item, and the lookups follow.
  Apply("<workspace><category type=modify><id>12</id><id>77</id></category></workspace>");
  EXPECT_EQ(sport->m_nIdent, 77);
  EXPECT_EQ(m_base.FindItemByIdent(77), sport);
  EXPECT_EQ(m_base.FindItemByIdent(12), nullptr);
}

TEST_F(ChangeMessages, ANewItemWhoseIdentifierIsTakenIsRefused) {
  // The document closes first and takes 50; its category then finds 50 taken.
  EXPECT_EQ(Apply("<workspace><category type=add><id>50</id><name>A</name>"
                  "<document type=add><id>50</id><name>B</name></document></category></workspace>"),
            (Strings{"Cr\xE9" "ation du document (B:50) ", "Ajout d'un \xE9l\xE9ment (50:50) ",
                     "Cr\xE9" "ation de la cat\xE9gorie (A:50) ",
                     "Erreur : identifiant d\xE9j\xE0 utilis\xE9 (A:50) "}));
  auto* b = dynamic_cast<CYVDocument*>(m_base.FindItemByIdent(50));
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->m_lstParents.empty()) << "the refused category was detached from its son before it went";
  EXPECT_EQ(m_base.m_arCategories.size(), 1u);

  // Without an identifier a new item would hold the root's.
  EXPECT_EQ(Apply("<workspace><category type=add><name>Sans</name></category></workspace>"),
            (Strings{"Cr\xE9" "ation de la cat\xE9gorie (Sans:0) ", "Erreur : identifiant d\xE9j\xE0 utilis\xE9 (Sans:0) "}));
  EXPECT_EQ(m_base.m_arCategories.size(), 1u);
  EXPECT_EQ(m_root->m_lstSons.size(), 0u);

  // Elements that never close leave nothing behind.
  EXPECT_TRUE(Apply("<workspace><category type=add><id>60</id><document type=add><id>61</id>").empty());
  EXPECT_EQ(m_base.m_arItems.size(), 2u);
}

TEST_F(ChangeMessages, DeleteDetachesAndAnUnknownAttributeStillSetsTheChange) {
  auto* sport = Preset<CYVCenterOfInterest>(12, "Sport", m_root);
  const std::string message = "<workspace><category kind='del'><id>12</id></category></workspace>";
  EXPECT_EQ(Apply(message), (Strings{"Atribu inconnu : kind ", "Destruction de l'\xE9l\xE9ment (Sport,12) "}));
  EXPECT_TRUE(m_root->m_lstSons.empty());
  EXPECT_TRUE(m_base.IsKnownItem(sport)) << "detached, not deleted";
  EXPECT_EQ(Apply(message), (Strings{"Atribu inconnu : kind ", "Impossible de d\xE9truire l'\xE9l\xE9ment (Sport,12) "}));
}

}  // namespace
