// The contact windows over the fake peer plug-in: chat, online users,
// alerts, export, items fetched from and pushed by contacts, the new-contact
// window.
#include "app/CCtrlChatList.h"
#include "app/CCtrlOnlineUserList.h"
#include "app/CDlgAlert.h"
#include "app/CDlgChat.h"
#include "app/CDlgExportItems.h"
#include "app/CDlgGetItems.h"
#include "app/CDlgNewContact.h"
#include "app/CDlgPushedItems.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "pluginapi/CPeerPublicMessage2.h"
#include "pluginapi/CPeerPushMessage.h"
#include "tests/app/DialogsSupport.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/PeerPublicAnswer.h"
#include "views/CCtrlTreeListPeer.h"
#include "views/CCtrlWorkspaceTree.h"
#include "views/CTreeHit.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <tuple>

using yvtest::DialogsTest;

namespace {

class ContactWindows : public DialogsTest {
 protected:
  void TearDown() override {
    CCtrlTreeList::SetGoUpdate(nullptr);
    DialogsTest::TearDown();
  }
  CYVContact* Contact(const std::string& name, std::uint32_t uid) {
    auto* contact = Add<CYVContact>(name);
    contact->m_nUID = uid;
    contact->m_strPseudo = name;
    contact->m_bOnline = 1;
    return contact;
  }

  /// The imports' batches, recorded in place of the acquisition workers.
  void RecordImports() {
    CCtrlTreeList::SetGoUpdate([this](std::vector<CYVItem*>* items, CYVWorkSpace*, CYVItem*, bool remote) {
      m_imported.push_back(*items);
      EXPECT_TRUE(remote);
    });
  }
  /// A peer's answer of the sons of a category: (identifier, type, has
  /// sons, name) each.
  static CPeerPublicMessage2 Sons(std::uint32_t sender, std::uint32_t category,
                                  const std::vector<std::tuple<std::uint32_t, int, int, std::string>>& sons) {
    return PeerPublicAnswer(sender, category, sons);
  }
  /// Sent to the window from the fake's thread, as the plug-in answers.
  void Deliver(HWND window, const CPeerPublicMessage2& record) {
    Fake<yvfake_DeliverCategory_t>("yvfake_DeliverCategory")(window, &record);
    ASSERT_TRUE(FakeIdle());
  }
  /// The rows under a row (null: the top level) as "name/type", each
  /// followed by its own rows in brackets.
  static std::string Rows(CCtrlTreeList& list, QTreeWidgetItem* row = nullptr) {
    QTreeWidgetItem* holder = row != nullptr ? row : list.invisibleRootItem();
    std::string text;
    for (int i = 0; i < holder->childCount(); ++i) {
      QTreeWidgetItem* child = holder->child(i);
      const CYVItem* item = list.GetRowItem(child);
      text += (text.empty() ? "" : " ") + list.GetRowColumnText(child, 0) + "/" +
              std::to_string(item != nullptr ? item->m_nType : -1);
      if (child->childCount() > 0) text += " [" + Rows(list, child) + "]";
    }
    return text;
  }
  static QTreeWidgetItem* Row(CCtrlTreeList& list, const std::string& name) {
    return list.FindRowByName(name, nullptr, true);
  }
  static CYVItem* ItemOf(CCtrlTreeList& list, const std::string& name) { return list.GetRowItem(Row(list, name)); }
  /// A click in the row's check box, as the user ticks it.
  static void Tick(CCtrlTreeList& list, const std::string& name) {
    QTreeWidgetItem* row = Row(list, name);
    ASSERT_NE(row, nullptr) << name;
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, CTreeHit::PartsOf(list, row).check.center());
    ASSERT_EQ(row->checkState(0), Qt::Checked) << name;
  }
  int TimesDeleted(const CYVItem* item) {
    return static_cast<int>(std::count(Base().m_lstDeleted.begin(), Base().m_lstDeleted.end(), item));
  }
  /// The fake's requests of public categories since the last look.
  std::vector<std::string> CategoryRequests() {
    std::vector<std::string> calls = PeerCalls("fGetPublicCIEx");
    std::vector<std::string> fresh(calls.begin() + static_cast<long>(m_nRequestsSeen), calls.end());
    m_nRequestsSeen = calls.size();
    return fresh;
  }
  /// "fGetPublicCIEx(<window>, <peer>, 42, <category>, <mask>)".
  static std::string Request(HWND window, std::uint32_t peer, std::uint32_t category, unsigned mask) {
    return "fGetPublicCIEx(" + std::to_string(window) + ", " + std::to_string(peer) + ", 42, " +
           std::to_string(category) + ", " + std::to_string(mask) + ")";
  }

  std::vector<std::vector<CYVItem*>> m_imported;
  std::size_t m_nRequestsSeen = 0;
};

}  // namespace

// Chat --------------------------------------------------------------------------------------------

TEST_F(ContactWindows, SendingBuildsOneRecordPerParticipantAndShowsTheOwnLine) {
  StartWithPeer();
  CDlgChat chat;
  chat.m_nConversation = 3;
  chat.AddParticipant(13, "Bob");
  chat.AddParticipant(12, "Ann");
  chat.show();
  chat.m_editText->setText(QStringLiteral("bon jour"));
  chat.m_btnSend->click();
  EXPECT_EQ(PeerCalls("fSendChat"),
            (std::vector<std::string>{
                "fSendChat(to=12 Ann, from=42 ada, conversation=3, participants=42:ada,12:Ann,13:Bob, text=bon jour)",
                "fSendChat(to=13 Bob, from=42 ada, conversation=3, participants=42:ada,12:Ann,13:Bob, text=bon jour)"}));
  ASSERT_EQ(chat.Lines().size(), 1u);
  EXPECT_EQ(chat.Lines()[0].m_strSender, "ada (42)");
  EXPECT_EQ(chat.Lines()[0].m_strText, "bon jour");
  EXPECT_TRUE(chat.m_editText->text().isEmpty());
  EXPECT_EQ(chat.focusWidget(), chat.m_editText);

  // An empty text is sent too.
  chat.m_btnSend->click();
  EXPECT_EQ(PeerCalls("fSendChat").size(), 4u);
  EXPECT_TRUE(FakeIdle());
}

TEST_F(ContactWindows, WithoutParticipantNothingIsSentAndARefusedRecordIsFreed) {
  StartWithPeer();
  CDlgChat alone;
  alone.m_editText->setText(QStringLiteral("hello"));
  alone.OnSend();
  EXPECT_TRUE(PeerCalls("fSendChat").empty());
  EXPECT_EQ(alone.m_editText->text(), QStringLiteral("hello"));
  EXPECT_TRUE(alone.Lines().empty());

  // Refused: the record stays the dialog's, which frees it (the leak check
  // at exit would report it otherwise).
  Answer("fSendChat", "status=0");
  CDlgChat chat;
  chat.AddParticipant(12, "Ann");
  chat.m_editText->setText(QStringLiteral("lost"));
  chat.OnSend();
  EXPECT_EQ(PeerCalls("fSendChat").size(), 1u);
  EXPECT_EQ(chat.Lines().size(), 1u);
}

TEST_F(ContactWindows, ChatRowsShowDoubleUnderscoresAsOneBlankInTheirBoxes) {
  StartWithPeer();
  CDlgChat chat;
  chat.resize(420, 300);
  chat.AddLine("Ann", 12, "a__b");
  chat.AddLine("Ann", 12, "a b");
  chat.AddLine("Ann", 12, "a_b");
  chat.show();
  EXPECT_EQ(CCtrlChatList::ShownText("a__b"), QStringLiteral("a b"));
  EXPECT_EQ(chat.Lines()[0].m_strText, "a__b");  // kept as received
  CCtrlChatList* list = chat.m_lstMessages;
  list->scrollToTop();
  // One line of text: one line high, not two.
  const int h = list->visualRect(list->model()->index(0, 0)).height();
  EXPECT_GE(h, list->fontMetrics().height() + 4);
  EXPECT_LT(h, 2 * list->fontMetrics().height());
  QImage image = list->viewport()->grab().toImage();
  auto rgb = [&image](int x, int y) { return QColor(image.pixel(x, y)); };
  EXPECT_EQ(rgb(0, 0), QColor(150, 150, 150));
  EXPECT_EQ(rgb(1, 1), QColor(192, 192, 192));
  EXPECT_EQ(rgb(60, 2), QColor(100, 100, 100));
  EXPECT_EQ(rgb(121, h / 2), QColor(192, 192, 192));
  // The message boxes of "a__b" and "a b" show the same pixels, "a_b" others.
  auto box = [&](int row) { return image.copy(122, row * h + 2, image.width() - 124, h - 4); };
  EXPECT_EQ(box(0), box(1));
  EXPECT_NE(box(0), box(2));
}

TEST_F(ContactWindows, ChatRowsAreAsTallAsTheirTextAtEveryWidth) {
  StartWithPeer();
  CDlgChat chat;
  std::string words;
  for (int i = 0; i < 60; ++i) words += "mot" + std::to_string(i) + " ";
  chat.AddLine("Ann", 12, "bonjour");
  chat.AddLine("Ann", 12, words);
  chat.AddLine("Ann", 12, "ligne un\nligne deux\nligne trois");
  chat.show();
  CCtrlChatList* list = chat.m_lstMessages;
  const QFontMetrics metrics = list->fontMetrics();
  const int line = metrics.height();
  for (int width : {1100, 420}) {
    chat.resize(width, 600);
    QCoreApplication::processEvents();
    list->scrollToTop();
    std::vector<QRect> rows;
    for (int row = 0; row < 3; ++row) rows.push_back(list->visualRect(list->model()->index(row, 0)));
    SCOPED_TRACE(width);
    // A line of text takes one line, three lines three, not a fixed two.
    EXPECT_GE(rows[0].height(), line + 4);
    EXPECT_LT(rows[0].height(), 2 * line);
    EXPECT_GE(rows[2].height(), 3 * line + 4);
    EXPECT_LT(rows[2].height(), 4 * line);
    // The long one: as many lines as it wraps to in its box.
    const int boxWidth = list->viewport()->width() - 124;
    const int wrapped =
        metrics.boundingRect(QRect(0, 0, boxWidth, 100000), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                             CCtrlChatList::ShownText(words))
            .height();
    EXPECT_GT(wrapped, 2 * line);
    EXPECT_EQ(rows[1].height(), wrapped + 4);
    EXPECT_EQ(rows[1].top(), rows[0].bottom() + 1);
    // Its last line is drawn inside its row, above the next row's frame.
    const QImage image = list->viewport()->grab().toImage();
    int dark = 0;
    for (int y = rows[1].bottom() - 2 - line; y < rows[1].bottom() - 1; ++y)
      for (int x = 122; x < image.width() - 2; ++x)
        if (QColor(image.pixel(x, y)).lightness() < 80) ++dark;
    EXPECT_GT(dark, 0);
    EXPECT_EQ(QColor(image.pixel(0, rows[2].top())), QColor(150, 150, 150));
  }
}

TEST_F(ContactWindows, ChatLayoutFollowsTheWindowAndClosingOnlyHides) {
  StartWithPeer();
  CDlgChat chat;
  chat.show();
  for (QSize size : {QSize(400, 250), QSize(640, 480)}) {
    chat.resize(size);
    const int r = size.width();
    const int b = size.height();
    EXPECT_EQ(chat.m_lstParticipants->geometry(), QRect(0, 0, 100, b + 20));
    EXPECT_EQ(chat.m_lstMessages->geometry(), QRect(100, 0, r - 100, b - 20));
    EXPECT_EQ(chat.m_editText->geometry(), QRect(100, b - 20, r - 120, 20));
    EXPECT_EQ(chat.m_btnSend->geometry(), QRect(r - 20, b - 20, 20, 20));
  }
  chat.AddLine("Ann", 12, "kept");
  chat.close();
  EXPECT_FALSE(chat.isVisible());
  EXPECT_EQ(chat.Lines().size(), 1u);
  chat.show();
  EXPECT_EQ(chat.focusWidget(), chat.m_editText);
}

// Online users ---------------------------------------------------------------------------------

TEST_F(ContactWindows, OnlineUsersAnswerFromThePlugInsThreadWithAStarForAContact) {
  StartWithPeer();
  Contact("Bob", 13);
  CCtrlOnlineUserList list;
  list.addItem(QStringLiteral("stale"));
  list.Refresh();
  EXPECT_EQ(list.count(), 0);
  // The frame's new-contact window asked already when it was made; this list
  // asks once, from its own window.
  const std::vector<std::string> asked = PeerCalls("fSendOnline");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), "fSendOnline(" + std::to_string(list.Handle()) + ", 42, ada)");
  EXPECT_EQ(std::count(asked.begin(), asked.end(), asked.back()), 1);
  auto deliver = Fake<yvfake_DeliverOnline_t>("yvfake_DeliverOnline");
  deliver(list.Handle(), 12, "Ann");
  deliver(list.Handle(), 13, "Bob");
  ASSERT_TRUE(FakeIdle());
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.item(0)->text(), QStringLiteral("Ann (12)"));
  EXPECT_EQ(list.item(1)->text(), QStringLiteral("Bob (13) *"));
  EXPECT_EQ(list.item(1)->data(Qt::UserRole).toUInt(), 13u);
  EXPECT_FALSE(list.ContactIcon().isNull());
}

// Alerts ------------------------------------------------------------------------------------------

TEST_F(ContactWindows, CloseAllInOneAlertClosesThemAll) {
  StartWithPeer();
  auto* query = Add<CYVQuery>("Veille");
  auto* document = Add<CYVDocument>("Page");
  for (int i = 0; i < 3; ++i) (new CDlgAlert(query, document, nullptr))->show();
  ASSERT_EQ(CDlgAlert::Alerts().size(), 3u);
  CDlgAlert* one = CDlgAlert::Alerts()[1];
  EXPECT_EQ(one->windowTitle(), QStringLiteral("Alerte : Veille"));
  EXPECT_EQ(Control<QWidget>(*one, "ctl_1282")->property("text").toString(), QStringLiteral("Page"));
  Control<QCheckBox>(*one, "ctl_m_bCloseAll")->setChecked(true);
  Control<QPushButton>(*one, "ctl_1")->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(CDlgAlert::Alerts().empty());
}

TEST_F(ContactWindows, OpeningTheDocumentFindsItAgainAndNothingOnceItIsGone) {
  StartWithPeer();
  auto* query = Add<CYVQuery>("Veille");
  auto* document = Add<CYVDocument>("Page");
  document->SetURL("http://127.0.0.1/page.html");
  auto* alert = new CDlgAlert(query, document, nullptr);
  alert->show();
  Control<QPushButton>(*alert, "ctl_open")->click();
  ASSERT_EQ(m_urls->urls.size(), 1u);
  EXPECT_EQ(m_urls->urls[0], QUrl(QStringLiteral("http://127.0.0.1/page.html")));
  Base().DeleteItem(document, 0);
  Base().UpdateItemProfiles();
  ASSERT_EQ(Base().FindItemByIdent(alert->m_nDocumentIdent), nullptr);
  Control<QPushButton>(*alert, "ctl_open")->click();
  EXPECT_EQ(m_urls->urls.size(), 1u);
  delete alert;
}

// Export and pushed items -------------------------------------------------------------------------

TEST_F(ContactWindows, ExportHandsThePlugInTheTickedItemsForEveryContactAndCountsNothingItself) {
  StartWithPeer();
  m_app->m_bListCtc = true;
  auto* sport = Add<CYVCenterOfInterest>("Sport");
  auto* open = Add<CYVDocument>("Open", sport);
  auto* secret = Add<CYVDocument>("Secret", sport);
  secret->m_nSharing = YVSHARE_PRIVATE;
  auto* annOnly = Add<CYVDocument>("ForAnn", sport);
  annOnly->m_nSharing = YVSHARE_LISTED;
  annOnly->m_lstShared = {12};
  Add<CYVDocument>("Loose");
  CYVContact* ann = Contact("Ann", 12);
  CYVContact* bob = Contact("Bob", 13);
  ann->m_bSelected = 1;
  bob->m_bSelected = 1;
  (void)open;

  struct Case {
    bool tick;
    std::vector<std::string> calls;
  } cases[] = {
      {true, {"fPushCI([Sport,ForAnn,Open,Secret], [12,13], 42, ada)"}},
      {false, {"fPushCI([], [12,13], 42, ada)"}},
  };
  for (const Case& c : cases) {
    const std::size_t before = PeerCalls("fPushCI").size();
    CDlgExportItems dialog(&Base(), nullptr);
    dialog.show();
    // Only the categories under the root, with their documents.
    ASSERT_EQ(dialog.m_pTree->topLevelItemCount(), 1);
    QTreeWidgetItem* top = dialog.m_pTree->topLevelItem(0);
    EXPECT_EQ(CCtrlWorkspaceTree::ItemOf(top), sport);
    if (c.tick) {
      top->setCheckState(0, Qt::Checked);
      dialog.m_pTree->CheckDescendants(top, true);
    }
    Control<QPushButton>(dialog, "ctl_1")->click();
    std::vector<std::string> calls = PeerCalls("fPushCI");
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<long>(before), calls.end()), c.calls);
  }
  // What each contact may be shown is the plug-in's to sort out, and so is
  // the one console line that counts what it withheld.
  for (const std::string& line : Console()) EXPECT_EQ(line.find("non envoy"), std::string::npos) << line;
  EXPECT_TRUE(FakeIdle());

  // Refused lists are freed by the dialog (the leak check watches).
  Answer("fPushCI", "status=0");
  CDlgExportItems refused(&Base(), nullptr);
  refused.show();
  refused.OnOK();
  EXPECT_EQ(PeerCalls("fPushCI").size(), 3u);
}

TEST_F(ContactWindows, PushedItemsShowTheSender) {
  StartWithPeer();
  CPeerPushMessage record;
  record.m_nSenderUID = 12;
  record.m_strSenderName = "Ann";
  record.m_lstNames = {"Sport", "Foot"};
  record.m_lstTypes = {2, 2};
  record.m_lstIdents = {1, 2};
  record.m_lstParents = {0, 1};
  auto* dialog = new CDlgPushedItems;
  dialog->Fill(record);
  EXPECT_EQ(dialog->m_strFrom, "Ann(12)");
  EXPECT_EQ(Control<QLineEdit>(*dialog, "ctl_1004")->text(), QStringLiteral("Ann(12)"));
  EXPECT_EQ(CDlgPushedItems::OpenCount(), 1);
  dialog->show();
  Control<QPushButton>(*dialog, "ctl_2")->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(CDlgPushedItems::OpenCount(), 0);
}

TEST_F(ContactWindows, GetItemsFillsFromEachContactInsertsTheTickedRowsAndCloseFreesTheRest) {
  StartWithPeer();
  RecordImports();
  CYVContact* ann = Contact("Ann", 12);
  CYVContact* bob = Contact("Bob", 13);
  bob->m_nCIID = 5;
  ann->m_bSelected = 1;
  bob->m_bSelected = 1;
  CDlgGetItems& dialog = *m_app->m_pMainWnd->m_pDlgGetItems;
  // A peer's tree list (kind 1) of the four types, with the item images.
  auto* list = dynamic_cast<CCtrlTreeListPeer*>(dialog.m_wndTreeList.m_pTreeList);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->m_nTypeMask, 15u);
  EXPECT_FALSE(list->m_imageList.empty());
  const struct {
    const char* text;
    int format;
    int width;
  } columns[] = {{"Item", 0, 150}, {"Profile", 0, 100}, {"Destination Category", 1, 100}};
  ASSERT_EQ(list->m_nColumns, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list->headerItem()->text(i), QString::fromLatin1(columns[i].text)) << i;
    EXPECT_EQ(list->GetColumnFormat(i), columns[i].format) << i;
    EXPECT_EQ(list->GetColumnWidth(i), columns[i].width) << i;
  }

  // The command asks each contact's user for the contact's category; the
  // rows come as the answers do, from the plug-in's thread.
  CategoryRequests();
  m_app->OnCommand(yvcmd::ID_CONTACTS_IMPORT);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const HWND window = list->Handle();
  EXPECT_EQ(CategoryRequests(), (std::vector<std::string>{Request(window, 12, 0, 15), Request(window, 13, 5, 15)}));
  Deliver(window, Sons(12, 0, {{1, YVITEM_CATEGORY, 1, "Sport"}, {2, YVITEM_DOCUMENT, 0, "Page"}}));
  Deliver(window, Sons(13, 5, {{6, YVITEM_DOCUMENT, 0, "Note"}}));
  Deliver(window, Sons(12, 1, {{3, YVITEM_DOCUMENT, 0, "Match"}}));
  EXPECT_EQ(Rows(*list), "Sport/2 [Match/1] Page/1 Note/1");
  CYVItem* sport = ItemOf(*list, "Sport");
  CYVItem* match = ItemOf(*list, "Match");
  CYVItem* page = ItemOf(*list, "Page");
  CYVItem* note = ItemOf(*list, "Note");
  EXPECT_EQ(sport->m_nOriginUID, 12u);
  EXPECT_EQ(note->m_nOriginUID, 13u);

  // A ticked category ticks its rows; insert files them, parents first, and
  // hands them to the acquisition as a peer's.
  Tick(*list, "Sport");
  EXPECT_EQ(Row(*list, "Match")->checkState(0), Qt::Checked);
  Control<QPushButton>(dialog, "ctl_1003")->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(Base().IsKnownItem(sport));
  EXPECT_EQ(sport->m_lstParents, std::vector<CYVItem*>{Base().m_pRoot});
  EXPECT_EQ(match->m_lstParents, std::vector<CYVItem*>{sport});
  EXPECT_FALSE(Base().IsKnownItem(page));
  ASSERT_EQ(m_imported.size(), 1u);
  EXPECT_EQ(m_imported[0], (std::vector<CYVItem*>{sport, match}));

  // The next import frees the rows left, never what entered the base.
  m_app->OnCommand(yvcmd::ID_CONTACTS_IMPORT);
  EXPECT_EQ(list->topLevelItemCount(), 0);
  for (CYVItem* item : {page, note}) EXPECT_EQ(TimesDeleted(item), 1);
  for (CYVItem* item : {sport, match}) EXPECT_EQ(TimesDeleted(item), 0);

  // A row of what the base holds shows as imported; Close frees every row.
  Deliver(window, Sons(12, 0, {{1, YVITEM_CATEGORY, 0, "Sport"}}));
  Deliver(window, Sons(13, 5, {{7, YVITEM_QUERY, 0, "Veille"}, {8, YVITEM_CONTACT, 0, "Carol"}}));
  EXPECT_EQ(Rows(*list), "Sport/2 Veille/4 Carol/8 [.../2]");
  EXPECT_TRUE(list->IsImported(Row(*list, "Sport")));
  std::vector<CYVItem*> shown;
  for (const char* name : {"Sport", "Veille", "Carol"}) shown.push_back(ItemOf(*list, name));
  Control<QPushButton>(dialog, "ctl_1")->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(list->topLevelItemCount(), 0);
  for (CYVItem* item : shown) EXPECT_EQ(TimesDeleted(item), 1);
  EXPECT_EQ(TimesDeleted(list->m_pHiddenRoot), 0);
  EXPECT_EQ(TimesDeleted(sport), 0);
  Base().UpdateItemProfiles();  // the purge frees each once (ASan watches)
  EXPECT_TRUE(Base().IsKnownItem(match));
}

TEST_F(ContactWindows, PushedItemsFromAPeerGiveTheirRowsInsertTheTickedOnesAndFreeTheRest) {
  StartWithPeer();
  RecordImports();
  CPeerPushMessage record;
  record.m_nSenderUID = 12;
  record.m_strSenderName = "Ann";
  record.m_lstNames = {"Sport", "Foot", "Match", "Page", "Veille"};
  record.m_lstTypes = {YVITEM_CATEGORY, YVITEM_CATEGORY, YVITEM_DOCUMENT, YVITEM_DOCUMENT, YVITEM_QUERY};
  record.m_lstIdents = {1, 2, 3, 4, 5};
  record.m_lstParents = {0, 1, 2, 0, 0};
  // Each push makes a window of its own, from the plug-in's thread; one is
  // open at a time here.
  auto push = [&]() -> CDlgPushedItems* {
    Fake<yvfake_DeliverPush_t>("yvfake_DeliverPush")(m_app->m_pMainWnd->Handle(), &record);
    EXPECT_TRUE(FakeIdle());
    EXPECT_TRUE(yvtest::PumpUntil([] { return CDlgPushedItems::OpenCount() == 1; }));
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<CDlgPushedItems*>(window)) return dialog;
    return nullptr;
  };

  CDlgPushedItems* dialog = push();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  auto* list = dynamic_cast<CCtrlTreeListPeer*>(dialog->m_wndTreeList.m_pTreeList);
  ASSERT_NE(list, nullptr);  // set up as the get-items one
  EXPECT_EQ(list->m_nTypeMask, 15u);
  EXPECT_EQ(list->m_nColumns, 3);
  EXPECT_EQ(Control<QLineEdit>(*dialog, "ctl_1004")->text(), QStringLiteral("Ann(12)"));
  EXPECT_EQ(Rows(*list), "Sport/2 [Foot/2 [Match/1]] Page/1 Veille/4");
  CYVItem* sport = ItemOf(*list, "Sport");
  CYVItem* foot = ItemOf(*list, "Foot");
  CYVItem* match = ItemOf(*list, "Match");
  CYVItem* page = ItemOf(*list, "Page");
  CYVItem* veille = ItemOf(*list, "Veille");
  EXPECT_EQ(match->m_nOriginUID, 12u);
  EXPECT_EQ(match->m_nOriginID, 3u);

  // OK files the ticked rows and closes; the window goes, and with it the
  // rows left, each item freed once.
  Tick(*list, "Sport");
  Control<QPushButton>(*dialog, "ctl_1")->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(CDlgPushedItems::OpenCount(), 0);
  for (CYVItem* item : {sport, foot, match}) EXPECT_TRUE(Base().IsKnownItem(item));
  EXPECT_EQ(match->m_lstParents, std::vector<CYVItem*>{foot});
  ASSERT_EQ(m_imported.size(), 1u);
  EXPECT_EQ(m_imported[0], (std::vector<CYVItem*>{sport, foot, match}));
  for (CYVItem* item : {page, veille}) EXPECT_EQ(TimesDeleted(item), 1);
  for (CYVItem* item : {sport, foot, match}) EXPECT_EQ(TimesDeleted(item), 0);

  // Close files nothing and frees every row.
  dialog = push();
  ASSERT_NE(dialog, nullptr);
  list = dynamic_cast<CCtrlTreeListPeer*>(dialog->m_wndTreeList.m_pTreeList);
  std::vector<CYVItem*> rows;
  for (const char* name : {"Page", "Veille"}) rows.push_back(ItemOf(*list, name));
  Control<QPushButton>(*dialog, "ctl_2")->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(CDlgPushedItems::OpenCount(), 0);
  for (CYVItem* item : rows) {
    EXPECT_FALSE(Base().IsKnownItem(item));
    EXPECT_EQ(TimesDeleted(item), 1);
  }
  EXPECT_EQ(m_imported.size(), 1u);
  Base().UpdateItemProfiles();
}

// The new-contact window: the users on line, a user's public categories,
// the ticked ones subscribed to as contacts.
TEST_F(ContactWindows, NewContactListsTheUsersOnLineAndSubscribesToTheTickedCategories) {
  StartWithPeer();
  RecordImports();
  Contact("Bob", 13);
  CDlgNewContact& dialog = *m_app->m_pMainWnd->m_pDlgNewContact;
  CCtrlOnlineUserList* users = dialog.m_listUsers;
  CCtrlTreeListPeer* list = dialog.TreeList();
  ASSERT_NE(list, nullptr);
  m_app->OnCommand(yvcmd::ID_CONTACTS_NEW);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const std::vector<std::string> asked = PeerCalls("fSendOnline");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), "fSendOnline(" + std::to_string(users->Handle()) + ", 42, ada)");
  auto online = Fake<yvfake_DeliverOnline_t>("yvfake_DeliverOnline");
  online(users->Handle(), 12, "Ann");
  online(users->Handle(), 13, "Bob");
  ASSERT_TRUE(FakeIdle());
  ASSERT_EQ(users->count(), 2);
  EXPECT_EQ(users->item(0)->text(), QStringLiteral("Ann (12)"));
  EXPECT_EQ(users->item(1)->text(), QStringLiteral("Bob (13) *"));

  // A click on a user asks for its top categories, categories only.
  CategoryRequests();
  QTest::mouseClick(users->viewport(), Qt::LeftButton, {}, users->visualItemRect(users->item(0)).center());
  ASSERT_TRUE(FakeIdle());
  EXPECT_EQ(CategoryRequests(), std::vector<std::string>{Request(list->Handle(), 12, 0, 2)});
  Deliver(list->Handle(), Sons(12, 0, {{1, YVITEM_CATEGORY, 0, "Jazz"}, {2, YVITEM_CATEGORY, 0, "Rock"}}));
  EXPECT_EQ(Rows(*list), "Jazz/2 Rock/2");

  // The button makes one contact per ticked category, once; the window stays.
  Tick(*list, "Jazz");
  QPushButton* add = Control<QPushButton>(dialog, "ctl_1");
  EXPECT_EQ(add->text(), QString::fromLatin1("Ajouter les cat\xE9gories s\xE9lectionn\xE9" "es comme contacts"));
  add->click();
  add->click();
  CYVContact* jazz = Base().FindContactOfUIDandCIID(12, 1);
  ASSERT_NE(jazz, nullptr);
  EXPECT_EQ(jazz->m_strName, "Jazz");
  EXPECT_EQ(jazz->m_lstParents, std::vector<CYVItem*>{Base().m_pRoot});
  EXPECT_EQ(Base().FindContactOfUIDandCIID(12, 2), nullptr);
  EXPECT_EQ(m_imported.size(), 1u);
  EXPECT_TRUE(dialog.isVisible());
  // The rows stay for the program's end: the frame frees them while it is
  // whole (the sanitizers watch the teardown).
}

// The windows as a user sees them, kept with the test artefacts.
TEST_F(ContactWindows, TheChatAndOptionsWindowsOnScreenshots) {
  StartWithPeer();
  CDlgChat chat;
  chat.resize(460, 260);
  chat.AddParticipant(12, "Ann");
  chat.AddParticipant(13, "Bob");
  chat.AddLine("Ann", 12, "bon__jour");
  chat.AddLine("ada", 42, "salut, on regarde la base ensemble ?");
  chat.show();
  const QImage chatImage = chat.grab().toImage();
  EXPECT_TRUE(chatImage.save(QString::fromStdString(yvtest::ProgramRun::ArtefactsDir() + "/chat.png")));
  EXPECT_EQ(QColor(chatImage.pixel(102, 2)), QColor(192, 192, 192));
}
