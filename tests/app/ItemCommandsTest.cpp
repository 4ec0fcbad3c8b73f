// The item commands the menus and the views run, on the fixture base.
#include "app/CCtrlOnlineUserList.h"
#include "app/CDlgChat.h"
#include "app/CDlgContactProps.h"
#include "app/CDlgDocumentProps.h"
#include "app/CDlgGetItems.h"
#include "app/CDlgMoveItems.h"
#include "app/CDlgNewContact.h"
#include "app/CDlgNewQuery.h"
#include "app/CDlgRemoveItems.h"
#include "app/CDlgSendMail.h"
#include "app/CTabNewCI.h"
#include "app/CommandIds.h"
#include "core/CHttpTransport.h"
#include "core/CXmlReader.h"
#include "tests/app/CommandSupport.h"
#include "views/CCtrlCategoryCombo.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>

#include <map>
#include <mutex>
#include <set>

using namespace yvcmd;
using yvtest::CommandTest;
using yvtest::PaneLog;
using yvtest::PluginSet;

namespace {

// Latin-1 text. Deletion and conversion have separate messages for a running query; this is the
// one for deletion.
const char* const kStopFirst = "Arr\xE9tez la requ\xEAte avant de la d\xE9truire";

/// Records the addresses asked for and answers none.
class RecordingTransport : public CHttpTransport {
 public:
  // Called from the base's workers, possibly several at once, hence the lock. Returning false
  // reports a failed request, so the tests see which addresses were wanted without any network
  // traffic.
  bool Perform(const CHttpRequest& request, CHttpAnswer&) override {
    std::lock_guard lock(m_mutex);
    m_urls.push_back(request.strURL);
    return false;
  }
  // Returns a copy made under the lock, so that the caller can sort and compare it while a worker
  // is still adding.
  std::vector<std::string> Urls() {
    std::lock_guard lock(m_mutex);
    return m_urls;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_urls;
};

}  // namespace

TEST_F(CommandTest, DeleteRefusesARunningQueryAndNeverOffersTheRoot) {
  StartFixture();
  CYVItem* root = Base().m_pRoot;
  std::vector<std::vector<CYVItem*>> offered;
  OnDialog<CDlgRemoveItems>([&](CDlgRemoveItems& dialog) {
    offered.push_back(dialog.m_arrItems);
    return static_cast<int>(QDialog::Rejected);
  });
  struct Case {
    const char* name;
    // Null makes the command work on the marked items instead.
    CYVItem* item;
    std::vector<CYVItem*> marked;
    std::vector<std::string> boxes;
    // One inner list per opening of the dialog; empty means that it never opened.
    std::vector<std::vector<CYVItem*>> offered;
  };
  // A running query blocks the whole deletion, even for the documents marked beside it. The root
  // is only left out: marking root, m_d1 and m_stopped offers m_d1 and m_stopped, and with nothing
  // left no dialog opens.
  const std::vector<Case> cases = {
      {"a running query in the selection", nullptr, {m_d1, m_running, m_d2}, {kStopFirst}, {}},
      {"the running query itself", m_running, {}, {kStopFirst}, {}},
      {"the root itself", root, {}, {}, {}},
      {"the root in the selection", nullptr, {root, m_d1, m_stopped}, {}, {{m_d1, m_stopped}}},
      {"the root alone in the selection", nullptr, {root}, {}, {}},
      {"one document", m_d2, {}, {}, {{m_d2}}},
  };
  for (const Case& c : cases) {
    Mark(c.marked);
    offered.clear();
    m_app->OnDeleteItem(c.item);
    // Boxes() gives the messages since it was last read, so each case is compared with its own
    // alone.
    EXPECT_EQ(Boxes(), c.boxes) << c.name;
    EXPECT_EQ(offered, c.offered) << c.name;
  }
  // Ten are the root, three categories, two documents, two queries and two contacts.
  EXPECT_EQ(Base().m_arItems.size(), 10u);  // nothing deleted

  // OK: the properties pane shows the root.
  OnDialog<CDlgRemoveItems>([](CDlgRemoveItems&) { return static_cast<int>(QDialog::Accepted); });
  PaneLog::Calls().clear();
  m_app->OnDeleteItem(m_d2);
  EXPECT_EQ(PaneLog::With("ShowItem"), std::vector<std::string>{"ShowItem " + root->m_strName});
}

TEST_F(CommandTest, MoveHoldsTheItemOrTheWholeSelection) {
  StartFixture();
  std::vector<CYVItem*> held;
  OnDialog<CDlgMoveItems>([&](CDlgMoveItems& dialog) {
    held = dialog.m_arrItems;
    return static_cast<int>(QDialog::Rejected);
  });
  // Marked in another order than the one expected below: the selection follows the base's list,
  // not the order of marking.
  Mark({m_d1, m_art, m_bob});
  m_app->OnCommand(ID_EDIT_MOVEITEM);
  EXPECT_EQ(held, (std::vector<CYVItem*>{m_art, m_d1, m_bob}));  // base order
  // The three items are still marked, but an item passed in takes the place of the selection.
  m_app->OnMoveItem(m_jeux);
  EXPECT_EQ(held, std::vector<CYVItem*>{m_jeux});
}

TEST_F(CommandTest, MergeJoinsTheNamesMovesTheSonsAndKeepsAPrivateCategoryPrivate) {
  StartFixture();
  // Gives the last of the three categories a son, so that the merge has something to move from it
  // too.
  auto* d3 = Add<CYVDocument>("D3", m_jeux);
  // Cleared after the set-up, so that the flag shows what the merge itself did: still false after
  // the No, true after the Yes.
  Base().m_bModified = false;
  // Fewer than two: refused; No: nothing.
  Mark({m_sport});
  m_app->OnMergeCategories();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Choisissez au moins deux Cat\xE9gories"});
  Mark({m_sport, m_art, m_jeux});
  boxAnswer = IDNO;
  m_app->OnMergeCategories();
  EXPECT_EQ(m_sport->m_strName, "Sport");
  EXPECT_FALSE(Base().m_bModified);

  boxAnswer = IDYES;
  // Set on a category that is merged away, not on the target, so the target can only be private
  // afterwards by taking it over.
  m_jeux->m_bPrivate = 1;
  m_app->OnMergeCategories();
  EXPECT_EQ(m_sport->m_strName, "Sport Art Jeux");
  // The sons of all three end up in one list, with D3, from the last category, at its end. The
  // next two checks show that the old parents were replaced, not added to.
  EXPECT_EQ(Sons(m_sport), (std::vector<std::string>{"D1", "Qrun", "Qstop", "D2", "D3"}));
  EXPECT_EQ(m_d2->m_lstParents, std::vector<CYVItem*>{m_sport});
  EXPECT_EQ(d3->m_lstParents, std::vector<CYVItem*>{m_sport});
  EXPECT_EQ(m_sport->m_bPrivate, 1);
  EXPECT_EQ(Base().m_pSelected, m_sport);
  EXPECT_TRUE(Base().m_bModified);
  EXPECT_EQ(Base().m_arCategories.size(), 2u);  // the root and the target
}

TEST_F(CommandTest, MergedCategoryIsPrivateWhenAnyOfThemWas) {
  StartFixture();
  boxAnswer = IDYES;
  struct Case {
    int target, other, merged;
  };
  // The whole truth table of an "or" over the two flags. Each turn adds a fresh pair; T is made
  // before O and so comes first in the base, which makes it the target.
  for (const Case& c : std::vector<Case>{{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}) {
    auto* target = Add<CYVCenterOfInterest>("T");
    auto* other = Add<CYVCenterOfInterest>("O");
    target->m_bPrivate = c.target;
    other->m_bPrivate = c.other;
    Mark({target, other});
    m_app->OnMergeCategories();
    EXPECT_EQ(target->m_bPrivate, c.merged) << c.target << c.other;
  }
}

namespace {

/// The items of the base that the root's tree does not reach, by name.
std::vector<std::string> Unreachable(CYVWorkSpace& base) {
  // Also the guard of the walk: an item already in the set is not expanded again, so an item with
  // two parents is visited once and a loop of categories cannot keep the walk going.
  std::set<const CYVItem*> reached;
  std::vector<const CYVItem*> pending{base.m_pRoot};
  while (!pending.empty()) {
    const CYVItem* item = pending.back();
    pending.pop_back();
    if (item == nullptr || !reached.insert(item).second) continue;
    pending.insert(pending.end(), item->m_lstSons.begin(), item->m_lstSons.end());
  }
  std::vector<std::string> lost;
  // Goes through the base's own list, so an item cut off from the root is found although no parent
  // leads to it.
  for (const CYVItem* item : base.m_arItems)
    if (reached.count(item) == 0) lost.push_back(item->m_strName);
  return lost;
}

// The first item of that name, or null. Callers need names that occur once in the base.
CYVItem* Named(CYVWorkSpace& base, const std::string& name) {
  for (CYVItem* item : base.m_arItems)
    if (item->m_strName == name) return item;
  return nullptr;
}

}  // namespace

// Builds a small graph of categories for each case, merges all of them but Q, then checks the
// links in memory and again after a save and a load. The risk is a target that hangs below a
// category the merge removes: it would vanish from the tree with everything under it.
TEST_F(CommandTest, AMergeLeavesEveryItemBelowTheRootAndTheSonsBelowTheTarget) {
  StartFixture();
  boxAnswer = IDYES;
  // Categories in creation order (the target first, as the selection
  // follows the base's order), each with its parents and a document below
  // it; "root" is the base's root.
  struct Node {
    std::string name;
    // Names of other nodes in the same case, which may come later in the list, or "root".
    std::vector<std::string> parents;
  };
  struct Case {
    const char* name;
    std::vector<Node> nodes;
    // The target loses its links to merged categories and takes over their outside parents. With A
    // below B and Q, and B below the root, the link to B goes, Q stays and the root is added after
    // it: Q, root.
    std::vector<std::string> targetParents;  // after the merge, in order
  } cases[] = {
      {"siblings", {{"A", {"root"}}, {"B", {"root"}}}, {"root"}},
      {"the target above its son", {{"A", {"root"}}, {"B", {"A"}}}, {"root"}},
      {"the target below its parent", {{"A", {"B"}}, {"B", {"root"}}}, {"root"}},
      {"the target below its grandparent", {{"A", {"C"}}, {"B", {"root"}}, {"C", {"B"}}}, {"root"}},
      {"the target above its grandson", {{"A", {"root"}}, {"B", {"C"}}, {"C", {"A"}}}, {"root"}},
      {"a parent with two parents", {{"A", {"B"}}, {"B", {"root", "Q"}}, {"Q", {"root"}}}, {"root", "Q"}},
      {"the target below its parent and elsewhere",
       {{"A", {"B", "Q"}}, {"B", {"root"}}, {"Q", {"root"}}},
       {"Q", "root"}},
      {"three in a line", {{"A", {"B"}}, {"B", {"C"}}, {"C", {"root"}}}, {"root"}},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The base is kept from case to case, so the number keeps names apart: "1.A", then "2.A". The
    // search by name after loading depends on it.
    const std::string prefix = std::to_string(++serial) + ".";
    std::map<std::string, CYVItem*> items{{"root", Base().m_pRoot}};
    std::vector<CYVItem*> merged, documents;
    for (const Node& node : c.nodes) {
      CYVItem* category = Add<CYVCenterOfInterest>(prefix + node.name);
      items[node.name] = category;
      documents.push_back(Add<CYVDocument>(prefix + "doc " + node.name, category));
      // Q is never merged. It stands for a category outside the selection whose links must
      // survive.
      if (node.name != "Q") merged.push_back(category);
    }
    // A second pass, because a parent can be created after its son: in "the target below its
    // parent", A hangs below B, which is made after it.
    for (const Node& node : c.nodes) {
      CYVItem* category = items[node.name];
      Base().m_pRoot->SonDetach(category, false);  // Add filed it under the root
      for (const std::string& parent : node.parents) items[parent]->SonAttach(category, false);
    }
    // Checks the graph just built, so that an item lost later can be put down to the merge.
    ASSERT_TRUE(Unreachable(Base()).empty());
    Mark(merged);
    // The nodes were added in this order and the selection follows the base's order, so the first
    // one is the target.
    CYVItem* target = merged.front();
    m_app->OnMergeCategories();
    ASSERT_TRUE(Base().IsKnownItem(target));
    // The merged categories may be gone by now, so their pointers are only asked about and never
    // followed.
    for (std::size_t i = 1; i < merged.size(); ++i) EXPECT_FALSE(Base().IsKnownItem(merged[i])) << i;
    EXPECT_EQ(Unreachable(Base()), std::vector<std::string>{});
    for (CYVItem* document : documents) {
      // Q's own document stays where it was and is left out. In a case without Q the map's
      // operator[] yields a null pointer, which equals no parent, so every document is checked.
      if (document->m_lstParents.front() != items["Q"]) {
        EXPECT_TRUE(document->IsSonOf(target)) << document->m_strName;
      }
    }
    // Parents are turned back into the table's names by cutting the prefix: in the seventh case
    // "7.Q" becomes "Q". The root carries no prefix and is recognised by its pointer.
    std::vector<std::string> parents;
    for (CYVItem* parent : target->m_lstParents)
      parents.push_back(parent == Base().m_pRoot ? "root" : parent->m_strName.substr(prefix.size()));
    EXPECT_EQ(parents, c.targetParents);

    // The same once saved and read again.
    const std::string path = Root() + "/merged-" + std::to_string(serial) + ".yvs";
    ASSERT_EQ(Base().Save(path, false), 1);
    CYVWorkSpace loaded;
    ASSERT_EQ(loaded.Load(path), 1);
    EXPECT_EQ(Unreachable(loaded), std::vector<std::string>{});
    // The merge joins names, so the target's present name is used and not the one it was created
    // with. Pointers of the first base mean nothing in the loaded one, hence the searches by name.
    CYVItem* loadedTarget = Named(loaded, target->m_strName);
    ASSERT_NE(loadedTarget, nullptr);
    for (const Node& node : c.nodes) {
      if (node.name == "Q") continue;
      CYVItem* document = Named(loaded, prefix + "doc " + node.name);
      ASSERT_NE(document, nullptr);
      EXPECT_TRUE(document->IsSonOf(loadedTarget)) << document->m_strName;
    }
  }
}

TEST_F(CommandTest, ConvertMakesACategoryOfTheQueryAndItsSons) {
  StartFixture();
  // A son of the query, to show below that it passes to the new category.
  auto* found = Add<CYVDocument>("Found", m_stopped);
  GiveWord(m_stopped, "tennis");
  m_stopped->m_fX = 12.5f;
  m_stopped->m_fY = -3.0f;
  m_stopped->m_strEquation = "tennis club";
  std::string summary;
  // Taken before the conversion, while the query still exists; the category's comment must equal
  // it.
  m_app->GetQuerySummary(m_stopped, summary);
  Mark({m_stopped});
  Base().m_pSelected = m_stopped;

  boxAnswer = IDNO;
  m_app->OnConvertToCategory();
  EXPECT_EQ(Base().m_arQueries.size(), 2u);

  boxAnswer = IDYES;
  // The answer is already Yes, so only the running query can be what stops this conversion. The
  // stopped query marked with it is not converted either.
  Mark({m_stopped, m_running});
  m_app->OnConvertToCategory();
  EXPECT_EQ(Boxes().back(), "Arr\xE9tez la requ\xEAte avant de la convertir");
  EXPECT_EQ(Base().m_arQueries.size(), 2u);

  Mark({m_stopped});
  m_app->OnConvertToCategory();
  ASSERT_EQ(Base().m_arQueries.size(), 1u);
  // The new category is the last of the list. It takes the query's name, place on the map, parent
  // and sons; m_stopped is not used from here on, since the query has left the base.
  CYVItem* category = Base().m_arCategories.back();
  EXPECT_EQ(category->m_strName, "Qstop");
  EXPECT_EQ(category->m_fX, 12.5f);
  EXPECT_EQ(category->m_fY, -3.0f);
  EXPECT_EQ(category->m_strComment, summary);
  EXPECT_EQ(category->m_lstParents, std::vector<CYVItem*>{m_art});
  EXPECT_EQ(Sons(category), std::vector<std::string>{"Found"});
  EXPECT_EQ(found->m_lstParents, std::vector<CYVItem*>{category});
  EXPECT_NE(category->m_pProfile->m_map.GetCount(), 0);
  EXPECT_EQ(Base().m_pSelected, category);
}

TEST_F(CommandTest, StopAsksEachRunningQueryToStop) {
  StartFixture();
  // Both counters get values other than zero, so that their reset can be seen.
  m_running->m_nPending = 3;
  m_running->m_nStepTotal = 9;
  Mark({m_running, m_stopped});
  m_app->OnCommand(ID_QUERIES_STOP);
  // Stopping, not stopped: the command only asks the running query to end. A query already stopped
  // keeps its status.
  EXPECT_EQ(m_running->m_nStatus, YVQUERY_STOPPING);
  EXPECT_EQ(m_running->m_nPending, 0);
  EXPECT_EQ(m_running->m_nStepTotal, 0);
  EXPECT_EQ(m_stopped->m_nStatus, YVQUERY_STOPPED);
  // The profiles' pass and the map follow (the pass's end redraws the map too).
  std::vector<std::string> calls = PaneLog::With("Compute");
  // Only the first call and a minimum are fixed, because the pass adds a redraw of its own when it
  // ends.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "ComputeColors");
  // Nothing ran: the layout alone.
  PaneLog::Calls().clear();
  // The same two queries are still marked, but one is now stopping and the other stopped, so
  // neither counts as running.
  m_app->OnStopQuery();
  EXPECT_EQ(PaneLog::With("Compute"), std::vector<std::string>{"ComputeLayout"});
}

TEST_F(CommandTest, ColourGoesToEveryItemAndMarksTheBase) {
  StartFixture();
  // Nothing is marked yet, so the command stops at its message and no chooser opens.
  m_app->OnCategoryColor(nullptr);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Au moins un \xE9l\xE9ment doit \xEAtre s\xE9lectionn\xE9"});
  Mark({m_sport, m_stopped, m_d1});
  m_sport->m_color = {1, 2, 3};
  QColor shown;
  // Returning false stands for a cancelled chooser. The colour offered at first is that of Sport,
  // the first marked category.
  CColorChooser::SetChooser([&](QColor& color, QWidget*) {
    shown = color;
    return false;
  });
  m_app->OnCategoryColor(nullptr);
  EXPECT_EQ(shown, QColor(1, 2, 3));
  EXPECT_FALSE(Base().m_bModified);
  CColorChooser::SetChooser([](QColor& color, QWidget*) {
    color = QColor(10, 20, 30);
    return true;
  });
  m_app->OnCategoryColor(nullptr);
  for (CYVItem* item : {static_cast<CYVItem*>(m_sport), static_cast<CYVItem*>(m_stopped)})
    EXPECT_EQ(std::vector<int>({item->m_color.r, item->m_color.g, item->m_color.b}), (std::vector<int>{10, 20, 30}))
        << item->m_strName;
  EXPECT_EQ(m_d1->m_color.r, 0);  // a document takes no colour
  EXPECT_TRUE(Base().m_bModified);
  // One recolouring for the whole selection, and none from the cancelled choice before it.
  EXPECT_EQ(PaneLog::With("ComputeColors").size(), 1u);
}

TEST_F(CommandTest, EmailRecipientsAreWholeAddressesOnceEach) {
  StartFixture();
  auto* carol = Add<CYVContact>("Carol");
  std::string to;
  std::vector<std::string> addresses;
  int opened = 0;
  OnDialog<CDlgSendMail>([&](CDlgSendMail& dialog) {
    ++opened;
    to = dialog.m_strTo;
    // Copied while the dialog is open, since the dialog holds only a pointer to the list.
    addresses = *dialog.m_pAddresses;
    return static_cast<int>(QDialog::Rejected);
  });
  struct Case {
    std::vector<std::string> emails;
    std::string to;
  };
  const std::vector<Case> cases = {
      {{"a@b.fr", "a@b.fr", ""}, "a@b.fr ; "},
      {{"ab@b.fr", "AB@b.fr", ""}, "ab@b.fr ; "},
      {{"ab@c.fr", "b@c.fr", ""}, "ab@c.fr ; b@c.fr ; "},
      {{"sans-arobase", "x@y.fr", "z@y.fr"}, "x@y.fr ; z@y.fr ; "},
      {{"sans-arobase", "", ""}, ""},
  };
  for (const Case& c : cases) {
    m_alice->m_strEmail = c.emails[0];
    m_bob->m_strEmail = c.emails[1];
    carol->m_strEmail = c.emails[2];
    Mark({m_alice, m_bob, carol});
    opened = 0;
    to.clear();
    m_app->OnSendEmail(nullptr);
    // An empty expectation means that no address was usable: a message appears and the dialog
    // stays closed.
    if (c.to.empty()) {
      EXPECT_EQ(opened, 0);
      EXPECT_EQ(Boxes(), std::vector<std::string>{"Pas d'adresse email valide ou de contact"});
      continue;
    }
    EXPECT_EQ(opened, 1) << c.to;
    EXPECT_EQ(to, c.to);
    std::string joined;
    for (const std::string& a : addresses) joined += a + " ; ";
    EXPECT_EQ(joined, c.to);
  }
}

TEST_F(CommandTest, PropertiesOpensTheDialogOfTheItemsType) {
  StartFixture();
  // Two marked items bring a message, while none at all, just below, does nothing and says
  // nothing.
  Mark({m_d1, m_d2});
  m_app->OnProperties(nullptr);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Un et un seul \xE9l\xE9ment doit \xEAtre s\xE9lectionn\xE9"});
  Mark({});
  m_app->OnProperties(nullptr);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(dialogs.empty());

  std::string seen;
  // Only the cast that fits the dialog's real type succeeds, so the text tells both which dialog
  // opened and on which item. A query dialog opened for a new query would add "new" and fail the
  // comparison.
  dialogAnswer = [&](QDialog& dialog) {
    if (auto* d = dynamic_cast<CDlgDocumentProps*>(&dialog)) seen = "document " + d->m_pDocument->m_strName;
    if (auto* d = dynamic_cast<CTabNewCI*>(&dialog))
      seen = "category " + static_cast<CYVItem*>(d->m_pCategory)->m_strName;
    if (auto* d = dynamic_cast<CDlgNewQuery*>(&dialog))
      seen = std::string("query ") + d->m_pQuery->m_strName + (d->m_bNew ? " new" : "");
    if (auto* d = dynamic_cast<CDlgContactProps*>(&dialog)) seen = "contact " + d->m_pContact->m_strName;
    return static_cast<int>(QDialog::Rejected);
  };
  const std::vector<std::pair<CYVItem*, std::string>> cases = {
      {m_d2, "document D2"}, {m_art, "category Art"}, {m_stopped, "query Qstop"}, {m_bob, "contact Bob"}};
  for (const auto& [item, expected] : cases) {
    // Emptied so that a dialog that fails to open cannot pass on the text of the case before.
    seen.clear();
    Mark({item});
    m_app->OnCommand(ID_EDIT_PROPERTIES);
    EXPECT_EQ(seen, expected);
  }
  EXPECT_EQ(Base().m_arQueries.size(), 2u);  // a cancelled edit deletes nothing
}

TEST_F(CommandTest, NewCategoryGoesThroughTheSheetUnderTheChosenParent) {
  StartFixture();
  Mark({});
  const std::size_t before = Base().m_arCategories.size();
  // Cancelled: no category, the base not marked.
  int sheets = 0;
  OnDialog<CTabNewCI>([&](CTabNewCI& sheet) {
    // Counts only sheets opened for a new category, so a sheet that edits an existing one would
    // leave the count at 0.
    sheets += sheet.m_bNew ? 1 : 0;
    return static_cast<int>(QDialog::Rejected);
  });
  m_app->OnCommand(ID_CATEGORIES_NEWCATEGORY);
  EXPECT_EQ(sheets, 1);
  EXPECT_EQ(Base().m_arCategories.size(), before);
  EXPECT_FALSE(Base().m_bModified);

  OnDialog<CTabNewCI>([&](CTabNewCI& sheet) {
    // This function runs in place of the dialog's own loop, so the sheet is initialised by hand
    // before its fields are filled, and accept() is called for the OK button.
    sheet.OnInitDialog();
    sheet.m_pageGeneral.m_editName->setText(QStringLiteral("Tennis"));
    sheet.m_pageGeneral.m_cboParent->SelectCategory(m_jeux);
    sheet.accept();
    return static_cast<int>(QDialog::Accepted);
  });
  m_app->OnCommand(ID_CATEGORIES_NEWCATEGORY);
  ASSERT_EQ(Base().m_arCategories.size(), before + 1);
  CYVItem* made = Base().m_arCategories.back();
  EXPECT_EQ(made->m_strName, "Tennis");
  EXPECT_EQ(made->m_lstParents, std::vector<CYVItem*>{m_jeux});
  EXPECT_EQ(Sons(m_jeux), std::vector<std::string>{"Tennis"});
  EXPECT_TRUE(Base().m_bModified);
}

TEST_F(CommandTest, NewContactResetsTheWindowAndShowsIt) {
  StartFixture();
  CDlgNewContact& window = *Frame().m_pDlgNewContact;
  EXPECT_FALSE(window.isVisible());  // made hidden with the frame
  // A leftover from an earlier use, owned by the list. The command must remove it before showing
  // the window.
  new QListWidgetItem(QStringLiteral("old (9)"), window.m_listUsers);
  // The start-up may already have logged such calls, so the check below counts from here.
  const std::size_t asked = m_plugins->Log("YVPeerSeek fSendOnline").size();
  m_app->OnCommand(ID_CONTACTS_NEW);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.m_listUsers->count(), 0);  // emptied, the users on line asked again
  EXPECT_EQ(m_plugins->Log("YVPeerSeek fSendOnline").size(), asked + 1);
  window.hide();
}

TEST_F(CommandTest, OpenCategoryMakesTheFirstMarkedOneCurrent) {
  StartFixture();
  Mark({});
  m_app->OnOpenCategory();
  EXPECT_EQ(Base().m_pSelected, nullptr);
  // The document is passed over, and of the two categories Art comes before Jeux in the base
  // although it was marked after it.
  Mark({m_d1, m_jeux, m_art});
  m_app->OnCommand(ID_CATEGORIES_OPEN);
  EXPECT_EQ(Base().m_pSelected, m_art);  // base order
}

TEST_F(CommandTest, UpdateSendsTheDocumentsThenTheContactsAsRemote) {
  StartFixture();
  RecordingTransport transport;
  // The transport is set for every reader but lives on this test's stack. It must be taken out
  // before the test returns, and only once the workers have finished with it.
  CXmlReader::SetTransport(&transport);
  m_d1->SetURL("http://127.0.0.1:9/d1.html");
  m_d2->SetURL("http://127.0.0.1:9/d2.html");
  auto* d3 = Add<CYVDocument>("D3", m_jeux);
  d3->SetURL("http://127.0.0.1:9/d3.html");
  // A marked category stands for the documents below it: m_jeux brings in D3. D1 is neither marked
  // nor below it, so its address must not be asked for.
  Mark({m_d2, m_jeux, m_bob});
  boxAnswer = IDNO;
  m_app->OnCommand(ID_EDIT_UPDATEITEMS);
  // After a No there is nothing to wait for: no worker was started.
  EXPECT_EQ(Base().RunningWorkers(), 0);
  boxAnswer = IDYES;
  const std::size_t from = m_plugins->Log("YVPeerSeek fGetItem").size();
  m_app->OnCommand(ID_EDIT_UPDATEITEMS);
  EXPECT_TRUE(yvtest::PumpUntil([this] { return Base().RunningWorkers() == 0; }));
  std::vector<std::string> urls = transport.Urls();
  // The workers reach the transport in no fixed order, so the addresses are sorted before the
  // comparison.
  std::sort(urls.begin(), urls.end());
  EXPECT_EQ(urls, (std::vector<std::string>{"http://127.0.0.1:9/d2.html", "http://127.0.0.1:9/d3.html"}));
  // The contact asks its owner through the peer plug-in.
  EXPECT_TRUE(yvtest::PumpUntil([&] { return m_plugins->Log("YVPeerSeek fGetItem").size() == from + 1; }));
  CXmlReader::SetTransport(nullptr);
}

TEST_F(CommandTest, HyperlinksIndexEachMarkedDocumentsLinksAndTheLastBecomesCurrent) {
  StartFixture();
  RecordingTransport transport;
  CXmlReader::SetTransport(&transport);
  m_d1->m_lstLinks = {"http://127.0.0.1:9/l1.html"};
  m_d2->m_lstLinks = {"http://127.0.0.1:9/l2.html", "http://127.0.0.1:9/l3.html"};
  m_app->m_user.m_strLogin = "moi";
  Mark({m_d1, m_d2});
  m_app->OnCommand(ID_DOCUMENTS_HYPERLINKS);
  // Already true before the workers are waited for: the selection does not depend on the links
  // being fetched.
  EXPECT_EQ(Base().m_pSelected, m_d2);
  EXPECT_TRUE(yvtest::PumpUntil([this] { return Base().RunningWorkers() == 0; }));
  std::vector<std::string> urls = transport.Urls();
  std::sort(urls.begin(), urls.end());
  EXPECT_EQ(urls, (std::vector<std::string>{"http://127.0.0.1:9/l1.html", "http://127.0.0.1:9/l2.html",
                                            "http://127.0.0.1:9/l3.html"}));
  CXmlReader::SetTransport(nullptr);
}

TEST_F(CommandTest, LaunchSendsTheQueryToThePlugIns) {
  StartFixture();
  auto calls = [this] { return m_plugins->Log("YVPeerSeek fNewQuery"); };
  // An item that is not a query is ignored, and nothing reaches the plug-in.
  m_app->OnLaunchQuery(m_d1);
  EXPECT_TRUE(calls().empty());
  m_app->OnLaunchQuery(m_stopped);
  EXPECT_EQ(calls(), std::vector<std::string>{"YVPeerSeek fNewQuery(Qstop, user)"});
  // Put back by hand so that the query can be launched a second time.
  m_stopped->m_nStatus = YVQUERY_STOPPED;
  Mark({m_stopped, m_running});
  PaneLog::Calls().clear();
  m_app->OnCommand(ID_QUERIES_LAUNCH);
  // The total since the start: one from the direct launch and one from this command, both for
  // m_stopped.
  EXPECT_EQ(calls().size(), 2u);  // the running one is not sent again
  EXPECT_EQ(PaneLog::With("ComputeLayout").size(), 1u);
}

TEST_F(CommandTest, ChatGathersTheOnlineContactsOrLeavesNoDialog) {
  StartFixture();
  m_app->m_user.m_nUID = 42;
  // A baseline, so that a dialog made and then given up would show as a difference.
  const int live = CDlgChat::LiveCount();
  Mark({m_bob});
  m_app->OnCommand(ID_CONTACTS_CHATTOCONTACTS);
  // Bob is the only one marked and is off line, so no participant is left and the command ends
  // with a message.
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Choisissez un ou des contacts d'abord"});
  EXPECT_EQ(CDlgChat::LiveCount(), live);
  EXPECT_TRUE(Frame().m_arChatDialogs.empty());

  Mark({m_alice, m_bob});
  m_app->OnChatToContacts(nullptr);
  // The item passed in wins over the selection, and each call opens a dialog of its own, even for
  // a contact already in another chat.
  m_app->OnChatToContacts(m_alice);
  ASSERT_EQ(Frame().m_arChatDialogs.size(), 2u);
  CDlgChat* first = Frame().m_arChatDialogs[0];
  // Numbering starts at 1 although an attempt was refused before: that one used up no number.
  EXPECT_EQ(first->m_nConversation, 1);
  EXPECT_EQ(Frame().m_arChatDialogs[1]->m_nConversation, 2);
  EXPECT_EQ(first->m_nOwnerUID, 42u);
  ASSERT_EQ(first->Participants().size(), 1u);  // Bob is off line
  EXPECT_EQ(first->Participants()[0].uid, 101u);
  EXPECT_TRUE(first->isVisible());
}

TEST_F(CommandTest, ImportGivesTheContactsToTheGetItemsDialogInOrder) {
  StartFixture();
  Mark({});
  m_app->OnImportItems();
  // With no contact marked the window stays hidden.
  EXPECT_FALSE(Frame().m_pDlgGetItems->isVisible());
  Mark({m_bob, m_alice});
  m_app->OnCommand(ID_CONTACTS_IMPORT);
  EXPECT_EQ(Frame().m_pDlgGetItems->m_lstContacts, (std::vector<CYVContact*>{m_alice, m_bob}));
  EXPECT_TRUE(Frame().m_pDlgGetItems->isVisible());
}

TEST_F(CommandTest, ReportAndAdminCallTheirLibrariesAndAMissingEntryUnloadsIt) {
  // YVDigest comes from the "missing" set: the library is there, but without the entry the report
  // command needs.
  StartWith({"full/libYVPeerSeek.so", "full/libYVSteward.so", "missing/libYVDigest.so"});
  // Loading alone does not reveal the gap; it is found when the command first asks for the entry.
  ASSERT_TRUE(m_app->m_bDigestLoaded);
  m_app->OnCommand(ID_REPORT_SYNTHESIS);
  EXPECT_FALSE(m_app->m_bDigestLoaded);
  // The flag alone could be cleared with the library still in memory, so the process's mappings
  // are checked as well.
  EXPECT_FALSE(yvtest::IsMapped(m_plugins->Folder() + "/libYVDigest.so"));
  m_app->OnCommand(ID_REPORT_SYNTHESIS);  // absent from now on
  EXPECT_TRUE(m_plugins->Log("YVDigest OpenSynthesis").empty());
  m_app->OnCommand(ID_ADMIN);
  // Losing one library leaves the others usable: the administration command still reaches its own.
  EXPECT_EQ(m_plugins->Log("YVSteward OpenAdminDlg").size(), 1u);
}
