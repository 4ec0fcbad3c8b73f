// The contact windows over the fake peer plug-in: chat, online users,
// alerts, export, pushed items.
#include "app/CCtrlChatList.h"
#include "app/CCtrlOnlineUserList.h"
#include "app/CDlgAlert.h"
#include "app/CDlgChat.h"
#include "app/CDlgExportItems.h"
#include "app/CDlgPushedItems.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "pluginapi/CPeerPushMessage.h"
#include "tests/app/DialogsSupport.h"
#include "tests/support/ProgramRun.h"
#include "views/CCtrlWorkspaceTree.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

using yvtest::DialogsTest;

namespace {

class ContactWindows : public DialogsTest {
 protected:
  CYVContact* Contact(const std::string& name, std::uint32_t uid) {
    auto* contact = Add<CYVContact>(name);
    contact->m_nUID = uid;
    contact->m_strPseudo = name;
    contact->m_bOnline = 1;
    return contact;
  }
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
  const int h = list->RowHeight();
  EXPECT_EQ(h, 2 * list->fontMetrics().height());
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
  EXPECT_EQ(PeerCalls("fSendOnline"),
            std::vector<std::string>{"fSendOnline(" + std::to_string(list.Handle()) + ", 42, ada)"});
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

TEST_F(ContactWindows, ExportSendsEachContactTheTickedItemsButThosePrivateForIt) {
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
      {true,
       {"fPushCI([Sport,ForAnn,Open], [12], 42, ada)", "fPushCI([Sport,Open], [13], 42, ada)"}},
      {false, {"fPushCI([], [12], 42, ada)", "fPushCI([], [13], 42, ada)"}},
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
  EXPECT_EQ(Console().back(), "2 \xE9l\xE9ment(s) priv\xE9(s) non envoy\xE9(s) \xE0 Bob");
  EXPECT_TRUE(FakeIdle());

  // Refused lists are freed by the dialog (the leak check watches).
  Answer("fPushCI", "status=0");
  CDlgExportItems refused(&Base(), nullptr);
  refused.show();
  refused.OnOK();
  EXPECT_EQ(PeerCalls("fPushCI").size(), 6u);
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
