// The properties pane: the card of each item type, its texts, words and
// title colour, the document's preview of its stored text (nothing fetched),
// the contact's peer request, and cards whose item was destroyed since.
#include "core/CHttpTransport.h"
#include "core/CXmlReader.h"
#include "tests/app/fakes/FakePeerSeekControl.h"
#include "tests/views/ViewsSupport.h"
#include "views/CCtrlPeerCategoryTree.h"
#include "views/CCtrlScoreList.h"
#include "views/CWebThumbCtl.h"
#include "views/CWndPropCategory.h"
#include "views/CWndPropContact.h"
#include "views/CWndPropDocument.h"
#include "views/CWndPropQuery.h"
#include "views/CWndProperties.h"

#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

using yvtest::PumpUntil;
using yvtest::ViewsTest;

namespace {

/// Records every request and answers none.
class RecordingTransport : public CHttpTransport {
 public:
  // Returning false with the answer untouched makes each request fail. A request that did go out
  // would still be recorded, so a test proves silence by finding urls empty.
  bool Perform(const CHttpRequest& request, CHttpAnswer&) override {
    urls.push_back(request.strURL);
    return false;
  }
  std::vector<std::string> urls;
};

// The pane is not built in SetUp: each test calls StartPane first, because the items it adds need
// the base that StartWith opens.
class Properties : public ViewsTest {
 protected:
  // The size of 300 by 500 is the ground for the geometry the tests expect, so corners such as 300
  // - 6 or 500 - 21 change with it.
  void StartPane() {
    StartWith();
    m_pane = std::make_unique<CWndProperties>(&Host());
    m_pane->resize(300, 500);
    m_pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pane.get()));
  }
  void TearDown() override {
    // The pane goes first, while the base its cards point into still exists. The transport is a
    // local of the test body and is already destroyed here, so the static pointer to it has to be
    // cleared before another test runs.
    m_pane.reset();
    CXmlReader::SetTransport(nullptr);
    ViewsTest::TearDown();
  }
  /// A profile of n words, word k weighing k + 1.
  void Words(CYVItem* item, int n) {
    // The weights rise with the index, so the expected order is known: for n = 250, mot0 weighs 1
    // and mot249 weighs 250. The words go through the trie of the base, whose identifiers are the
    // keys of the profile.
    for (int k = 0; k < n; ++k)
      item->m_pProfile->m_map.SetAt(Base().m_trie.AddWord(("mot" + std::to_string(k)).c_str()), k + 1);
  }
  static std::vector<std::string> Rows(const CCtrlScoreList& list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list.count(); ++i) rows.push_back(list.item(i)->text().toStdString());
    return rows;
  }
  /// How many pixels of a rectangle of the grab are near the colour.
  static int Count(const QImage& image, const QRect& area, const QColor& colour) {
    // The right and bottom of a QRect are its last pixels inside, hence the <= in both loops. The
    // distance is the sum of the three channel differences: a pixel 10 off in each channel gives
    // 30 and is no longer near.
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                std::abs(c.blue() - colour.blue()) <
            30)
          ++n;
      }
    return n;
  }
  // The second adjustment drops one pixel on each side, so that what is drawn on the very edge of
  // the bar is not counted.
  QRect TitleBar() const { return CWndProperties::TitleBarOf(m_pane->rect().adjusted(5, 5, -5, -5)).adjusted(1, 1, -1, -1); }

  std::unique_ptr<CWndProperties> m_pane;
};

TEST_F(Properties, ACategoryTitleIsWhiteOnADarkColourAndBlackOnALightOne) {
  StartPane();
  auto* category = Add<CYVCenterOfInterest>("Sport");
  // The two colours lie on either side of the rule's limit: one step of red, from 128 to 129,
  // turns the title from white to black. The opposite colour must not occur at all in the bar.
  struct Case {
    cRgbColor colour;
    QColor text, notText;
  } cases[] = {{{128, 128, 128}, Qt::white, Qt::black}, {{129, 128, 128}, Qt::black, Qt::white}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour.r);
    category->m_color = c.colour;
    m_pane->ShowItem(category);
    EXPECT_EQ(m_pane->m_pPaneShown, m_pane->m_pPropCategory);
    const QImage image = Grab(m_pane.get(), "properties-category");
    EXPECT_GT(Count(image, TitleBar(), c.text), 5);
    EXPECT_EQ(Count(image, TitleBar(), c.notText), 0);
    // Moving the right edge by 3 minus the width leaves the three leftmost columns. All their
    // pixels must have the category's colour, hence 3 times the height, so the title may not begin
    // within them.
    EXPECT_EQ(Count(image, TitleBar().adjusted(0, 0, -TitleBar().width() + 3, 0),
                    QColor(c.colour.r, c.colour.g, c.colour.b)),
              3 * TitleBar().height())
        << "the bar in the category's colour";
  }
  EXPECT_EQ(CWndPropCategory::TitleColor(QColor(128, 128, 128)), QColor(Qt::white));
  EXPECT_EQ(CWndPropCategory::TitleColor(QColor(129, 128, 128)), QColor(Qt::black));
}

TEST_F(Properties, AWebDocumentShowsItsStoredTextAndNothingIsFetched) {
  StartPane();
  RecordingTransport transport;
  // Installed before the item is shown, so that a request made while the card is being filled is
  // recorded too.
  CXmlReader::SetTransport(&transport);
  const std::string pages = Root() + "/pages";
  std::filesystem::create_directories(pages);
  Base().m_strPagesPath = pages;
  const std::string address = "http://www.example.org/match.html";
  {
    // The path is computed by the same function the control uses. The enclosing block closes the
    // stream, so the text is on disk before ShowItem looks for it.
    std::ofstream text(CWebThumbCtl::CachePath(pages, address), std::ios::binary);
    // 22 bytes of first line and 6000 more exceed the limit checked below, so the text has to be
    // cut. It is plain ASCII, which lets a size in characters be compared with a limit in bytes.
    text << "Le match de la saison\n" << std::string(6000, 'x');
  }
  auto* web = Add<CYVDocument>("Le match");
  web->m_nDocType = YVDOC_HTML;
  web->m_strURL = address;
  web->m_strDay = "05";
  web->m_strMonth = "03";
  // The two-digit year is completed for display: 04 becomes 2004 in the date line.
  web->m_strYear = "04";
  web->m_strComment = "vu hier";
  m_pane->ShowItem(web);
  CWndPropDocument& card = *m_pane->m_pPropDocument;
  EXPECT_EQ(m_pane->m_pPaneShown, &card);
  EXPECT_EQ(card.m_strDate, "Date : 05/03/2004");
  EXPECT_EQ(card.m_strURL, address);
  EXPECT_EQ(card.m_strComment, "vu hier");
  ASSERT_TRUE(card.m_pWebThumb->isVisible());
  EXPECT_EQ(card.m_pWebThumb->GetAddress(), address);
  EXPECT_TRUE(card.m_pWebThumb->Text().startsWith("Le match de la saison"));
  EXPECT_EQ(card.m_pWebThumb->Text().size(), CWebThumbCtl::kMaxTextBytes);
  // A QRect made from two points includes both, so this is the area from (5, 100) to (294, 494).
  EXPECT_EQ(card.m_pWebThumb->geometry(), QRect(QPoint(5, 100), QPoint(300 - 6, 500 - 6)));
  Grab(m_pane.get(), "properties-document");

  auto* pdf = Add<CYVDocument>("Rapport");
  pdf->m_nDocType = YVDOC_PDF;
  pdf->m_strURL = "/home/u/rapport.pdf";
  m_pane->ShowItem(pdf);
  EXPECT_FALSE(card.m_pWebThumb->isVisible()) << "no preview but for a web page";
  EXPECT_EQ(card.m_strName, "Rapport");
  // A web document without stored text: its title and address only.
  web->m_strURL = "http://www.example.org/other.html";
  // The same item is shown again with another address, for which no file was written. The preview
  // must become empty instead of keeping the text of the first address.
  m_pane->ShowItem(web);
  EXPECT_TRUE(card.m_pWebThumb->Text().isEmpty());
  // The condition is never true, so the event loop runs for the whole wait. A request posted for
  // later would thus be recorded before the check.
  PumpUntil([] { return false; }, 50);
  EXPECT_TRUE(transport.urls.empty());
}

TEST_F(Properties, WordListsHoldTheHeaviestWordsOfTheProfileHeaviestFirst) {
  StartPane();
  auto* category = Add<CYVCenterOfInterest>("Sport");
  // 250 words are more than either list holds, so both limits are reached, 100 for a category and
  // 200 for a query.
  Words(category, 250);
  CYVQuery* query = Base().NewQuery();
  query->m_strName = "Recherche";
  query->m_strEquation = "foot ballon";
  Base().AddItem(query);
  Words(query, 250);
  m_pane->ShowItem(category);
  const std::vector<std::string> categoryRows = Rows(*m_pane->m_pPropCategory->m_pList);
  // The hundred heaviest weights run from 250 down to 151, which are the words mot249 to mot150.
  ASSERT_EQ(categoryRows.size(), 100u);
  EXPECT_EQ(categoryRows.front(), "mot249 (250)");
  EXPECT_EQ(categoryRows.back(), "mot150 (151)");
  EXPECT_EQ(m_pane->m_pPropCategory->m_pList->item(0)->data(Qt::UserRole).toInt(), 250);
  m_pane->ShowItem(query);
  EXPECT_EQ(m_pane->m_pPaneShown, m_pane->m_pPropQuery);
  const std::vector<std::string> queryRows = Rows(*m_pane->m_pPropQuery->m_pList);
  // Two hundred rows end at weight 51, the word mot50.
  ASSERT_EQ(queryRows.size(), 200u);
  EXPECT_EQ(queryRows.back(), "mot50 (51)");
  EXPECT_EQ(m_pane->m_pPropQuery->m_pList->geometry(), QRect(QPoint(15, 65), QPoint(300 - 16, 500 - 21)));
  EXPECT_EQ(m_pane->m_pPropCategory->m_pList->geometry(), QRect(QPoint(15, 40), QPoint(300 - 16, 500 - 16)));
  Grab(m_pane.get(), "properties-query");
  // A profile with fewer words gives as many rows.
  auto* small = Add<CYVCenterOfInterest>("Petit");
  Words(small, 3);
  m_pane->ShowItem(small);
  // The list is refilled, not added to: none of the hundred rows of the category shown before
  // remain.
  EXPECT_EQ(Rows(*m_pane->m_pPropCategory->m_pList), (std::vector<std::string>{"mot2 (3)", "mot1 (2)", "mot0 (1)"}));
}

TEST_F(Properties, AContactShowsItsLinesAndAsksForItsPeersCategories) {
  StartPane();
  auto* contact = Add<CYVContact>("Alice");
  contact->m_strPseudo = "alice";
  contact->m_strEmail = "alice@example.org";
  contact->m_nUID = 77;
  contact->m_nCIID = 5;
  contact->m_strLabel = "Jardinage";
  contact->m_strResume = "Mes plantes";
  std::vector<std::string> log;
  // The log of the fake is cumulative. Its length before ShowItem is kept, so that the loop below
  // looks only at calls the card caused.
  Fake<yvfake_CallLog_t>("yvfake_CallLog")(&log);
  const std::size_t seen = log.size();
  m_pane->ShowItem(contact);
  CWndPropContact& card = *m_pane->m_pPropContact;
  EXPECT_EQ(m_pane->m_pPaneShown, &card);
  EXPECT_EQ(CWndPropContact::Lines(*contact),
            (QStringList{"email :alice@example.org", "UID : 77", "CI :Jardinage", QString::fromLatin1("Resum\xE9 :Mes plantes")}));
  log.clear();
  Fake<yvfake_CallLog_t>("yvfake_CallLog")(&log);
  std::vector<std::string> requests;
  // Only the second and fourth arguments are kept, the contact's user and its category; the other
  // three may have any value.
  static const std::regex form(R"(fGetPublicCIEx\((\d+), (\d+), (\d+), (\d+), (\d+)\))");
  for (std::size_t i = seen; i < log.size(); ++i) {
    std::smatch m;
    if (std::regex_match(log[i], m, form)) requests.push_back(std::string(m[2]) + " " + std::string(m[4]));
  }
  // Comparing the whole list also proves that the request went out just once.
  EXPECT_EQ(requests, std::vector<std::string>{"77 5"});
  EXPECT_EQ(card.m_pTree->m_nTypeMask, 2u);
  EXPECT_TRUE(card.m_pTree->m_bAllowCheck);
  EXPECT_EQ(card.m_pTree->geometry(), QRect(QPoint(10, 160), QPoint(300 - 11, 500 - 11)));
  Grab(m_pane.get(), "properties-contact");
}

TEST_F(Properties, AnItemOfAnotherTypeKeepsTheCardAndADestroyedItemIsDropped) {
  StartPane();
  auto* category = Add<CYVCenterOfInterest>("Sport");
  category->m_color = {0, 0, 0};
  Words(category, 5);
  m_pane->ShowItem(category);
  auto* odd = Add<CYVDocument>("Bizarre");
  // The foreign type is set for this one call and put back at once, before the profile pass below
  // goes over the items of the base.
  odd->m_nType = 16;
  m_pane->ShowItem(odd);
  odd->m_nType = YVITEM_DOCUMENT;
  EXPECT_EQ(m_pane->m_pPaneShown, m_pane->m_pPropCategory);
  EXPECT_TRUE(m_pane->m_pPropCategory->isVisible());

  // Destroyed by a profile pass while the card remembers it: the card shows
  // nothing, and redisplaying does not bring it back.
  Base().DeleteItem(category, 0);
  // This pass is what frees the deleted category. From here on the test uses the pointer only as
  // an address to compare and never reads through it.
  Base().UpdateItemProfiles();
  ASSERT_FALSE(Base().IsKnownItem(category));
  const QImage image = Grab(m_pane.get(), "properties-destroyed");
  EXPECT_EQ(m_pane->m_pPropCategory->m_pCategory, nullptr);
  // The category is black, so a bar still filled in its colour would show up as black pixels here.
  EXPECT_EQ(Count(image, TitleBar(), QColor(0, 0, 0)), 0) << "no bar filled, no title";
  // A null category is accepted and empties the word list.
  m_pane->m_pPropCategory->ShowCategory(nullptr);
  EXPECT_EQ(m_pane->m_pPropCategory->m_pList->count(), 0);

  // The frame lets the cards go of their items before the base is emptied.
  auto* query = Base().NewQuery();
  Base().AddItem(query);
  m_pane->ShowItem(query);
  m_pane->ReleaseItems();
  // The query is still in the base at this point; only the card's pointer to it is cleared.
  EXPECT_EQ(m_pane->m_pPropQuery->m_pQuery, nullptr);
}

}  // namespace
