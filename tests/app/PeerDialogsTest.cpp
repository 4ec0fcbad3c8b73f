// The options sheet with the real peer plug-in against the stand-in central
// server, in a network namespace of the test's own: a first run registers
// through the sheet, a later Apply updates the record with the previous
// password, and a server where nothing listens gives "no connection".
#include "app/CCtrlChatList.h"
#include "app/CCtrlOnlineUserList.h"
#include "app/CDlgChat.h"
#include "app/CDlgExportItems.h"
#include "app/CDlgOptions.h"
#include "app/CMainFrame.h"
#include "platform/CYVRegistry.h"
#include "platform/SettingsStore.h"
#include "tests/app/AppObjectSupport.h"
#include "tests/app/DialogsSupport.h"
#include "tests/app/FastUnwind.h"
#include "tests/central/NodesSupport.h"
#include "tests/peerseek/CoreHostSupport.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "views/CCtrlWorkspaceTree.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <QTabWidget>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

using yvtest::AppObjectTest;
using yvtest::SetText;
using yvtest::SettingsBytes;

namespace {

using PeerDialogs = AppObjectTest;

}  // namespace

TEST_F(PeerDialogs, AFirstRunRegistersThroughTheSheetAndAnApplyLaterUpdatesTheRecord) {
  nettest::PrivateNetwork network;
  if (!network.ok()) GTEST_SKIP() << "no network namespace: " << network.reason();
  nettest::TempFolder folder;
  std::optional<nodetest::Process> server;
  {
    yvtest::FastUnwindForChildren fast;
    server.emplace(folder, "server", std::vector<std::string>{YV_CENTRAL, "--listen", "127.0.0.1:5466:tcp"});
  }
  ASSERT_TRUE(server->waitFor("user YVServer")) << server->log();
  m_plugins->Add(YV_PEERSEEK);
  CYVRegistry().SetString("P2P", "MainP2PNode", "127.0.0.1:5466:tcp");

  // The first run opens the sheet on the user page; the user fills it and
  // presses OK.
  bool sheetSeen = false;
  dialogAnswer = [&](QDialog& dialog) {
    auto* sheet = dynamic_cast<CDlgOptions*>(&dialog);
    if (sheet == nullptr) return static_cast<int>(QDialog::Rejected);
    sheetSeen = true;
    sheet->show();
    SetText(*sheet, "ctl_eMail", "ada@example.org");
    SetText(*sheet, "ctl_Login", "ada");
    SetText(*sheet, "ctl_Password", "first-secret");
    sheet->OnCommand(1);
    EXPECT_FALSE(sheet->isVisible()) << "boxes: " << boxes.size();
    return static_cast<int>(QDialog::Accepted);
  };
  ASSERT_TRUE(Start()) << server->log();
  ASSERT_TRUE(sheetSeen);
  const std::uint32_t uid = m_app->m_user.m_nUID;
  EXPECT_NE(uid, 0u);
  EXPECT_EQ(CYVRegistry().GetDWord("User Login", "UID", 0), uid);
  EXPECT_EQ(m_secrets->Secrets()["User Login/Password"], "first-secret");
  EXPECT_EQ(SettingsBytes().find("first-secret"), std::string::npos);
  EXPECT_TRUE(boxes.empty());

  // On line (the start restored the record), a changed e-mail is an update
  // that carries the previous password.
  ASSERT_TRUE(yvtest::PumpUntil([&] { return m_app->m_user.m_bRestored; }, 20000));
  {
    CDlgOptions sheet("Options", nullptr, 0);
    sheet.show();
    SetText(sheet, "ctl_eMail", "ada@example.net");
    SetText(sheet, "ctl_Password", "second-secret");
    EXPECT_TRUE(sheet.ApplyOptions()) << server->log();
    EXPECT_EQ(sheet.m_pInfos->m_strOldPassword, "first-secret");
  }
  EXPECT_TRUE(server->waitFor("UPDATE_MY_INFOS")) << server->log();
  EXPECT_EQ(m_app->m_user.m_strEmail, "ada@example.net");
  EXPECT_EQ(m_app->m_user.m_nUID, uid);
  EXPECT_TRUE(boxes.empty());

}

// A first run whose server address has nothing listening: no answer in
// time, code 11; the sheet stays open with what was typed, and closing it
// without a registration ends the program.
TEST_F(PeerDialogs, AServerWhereNothingListensGivesNoConnectionAndKeepsTheSheetOpen) {
  nettest::PrivateNetwork network;
  if (!network.ok()) GTEST_SKIP() << "no network namespace: " << network.reason();
  m_plugins->Add(YV_PEERSEEK);
  CYVRegistry().SetString("P2P", "MainP2PNode", "127.0.0.1:5999:tcp");
  bool stayedOpen = false;
  dialogAnswer = [&](QDialog& dialog) {
    auto* sheet = dynamic_cast<CDlgOptions*>(&dialog);
    if (sheet == nullptr) return static_cast<int>(QDialog::Rejected);
    sheet->show();
    SetText(*sheet, "ctl_eMail", "ada@example.org");
    SetText(*sheet, "ctl_Login", "ada");
    SetText(*sheet, "ctl_Password", "first-secret");
    sheet->OnCommand(1);
    stayedOpen = sheet->isVisible();
    return static_cast<int>(QDialog::Rejected);
  };
  EXPECT_FALSE(Start());
  EXPECT_TRUE(stayedOpen);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, "Impossible de se connecter au r\xE9seau P2P");
  EXPECT_EQ(CYVRegistry().GetDWord("User Login", "UID", 0), 0u);
}

// The contact windows between this program and a second node (the plug-in
// in a core host of its own) around the server: the online users, a chat
// both ways, and an export that leaves the private document out.
TEST_F(PeerDialogs, OnlineUsersChatAndExportReachAnotherNode) {
  nettest::PrivateNetwork network;
  if (!network.ok()) GTEST_SKIP() << "no network namespace: " << network.reason();
  nettest::TempFolder folder;
  std::optional<nodetest::Process> server;
  {
    yvtest::FastUnwindForChildren fast;
    server.emplace(folder, "server",
                   std::vector<std::string>{YV_CENTRAL, "--listen", "127.0.0.1:5466:tcp", "--community", "lab"});
  }
  ASSERT_TRUE(server->waitFor("user YVServer")) << server->log();
  std::optional<peertest::CoreHost> beta;
  {
    yvtest::FastUnwindForChildren fast;
    beta.emplace(folder, "beta",
                 std::vector<std::string>{std::string("plugin=") + YV_PEERSEEK,
                                          "base=" + folder.write("beta.base", "root Racine\n"),
                                          "server=127.0.0.1:5466:tcp", "login=beta", "password=secret-beta",
                                          "community=lab", "email=beta@example.org"});
  }
  ASSERT_TRUE(beta->waitFor("ready")) << beta->log();
  beta->command("connect");
  ASSERT_TRUE(beta->waitFor("status 1 uid 1")) << beta->log();

  m_plugins->Add(YV_PEERSEEK);
  CYVRegistry().SetString("P2P", "MainP2PNode", "127.0.0.1:5466:tcp");
  dialogAnswer = [&](QDialog& dialog) {
    auto* sheet = dynamic_cast<CDlgOptions*>(&dialog);
    if (sheet == nullptr) return static_cast<int>(QDialog::Rejected);
    sheet->show();
    SetText(*sheet, "ctl_eMail", "ada@example.org");
    SetText(*sheet, "ctl_Login", "ada");
    SetText(*sheet, "ctl_Password", "first-secret");
    sheet->OnCommand(1);
    return static_cast<int>(QDialog::Accepted);
  };
  ASSERT_TRUE(Start()) << server->log();
  ASSERT_EQ(m_app->m_user.m_nUID, 2u);
  ASSERT_TRUE(yvtest::PumpUntil([&] { return m_app->m_workspace.m_bOnline.load(); }, 30000));
  ASSERT_TRUE(beta->waitFor("main CONTACT_ONLINE YV-lab/2", 1, 30)) << beta->log();

  // Online users: beta answers the announcement.
  CCtrlOnlineUserList users;
  users.Refresh();
  ASSERT_TRUE(yvtest::PumpUntil([&] { return users.count() > 0; }, 20000));
  EXPECT_EQ(users.item(0)->text(), QStringLiteral("beta (1)"));

  // A chat: ours reaches beta, beta's answer the same window.
  auto* chat = new CDlgChat;
  m_app->m_pMainWnd->m_arChatDialogs.push_back(chat);
  chat->m_nConversation = 1;
  chat->m_nOwnerUID = 2;
  chat->AddParticipant(1, "beta");
  chat->m_editText->setText(QStringLiteral("bon jour"));
  chat->OnSend();
  EXPECT_TRUE(beta->waitFor("main CHAT_RECEIVED from 2 ada [bon__jour]")) << beta->log();
  beta->command("chat 2 ada salut ada");
  ASSERT_TRUE(yvtest::PumpUntil([&] { return chat->Lines().size() == 2; }, 20000)) << beta->log();
  EXPECT_EQ(chat->Lines()[1].m_strSender, "beta (1)");
  EXPECT_EQ(CCtrlChatList::ShownText(chat->Lines()[1].m_strText), QStringLiteral("salut ada"));
  EXPECT_EQ(m_app->m_pMainWnd->m_arChatDialogs.size(), 1u);

  // An export to beta of a category holding a private document.
  CYVWorkSpace& base = m_app->m_workspace;
  auto add = [&base](CYVItem* item, const char* name, CYVItem* parent) {
    item->m_strName = name;
    base.AddItem(item);
    parent->SonAttach(item, false);
  };
  auto* sport = new CYVCenterOfInterest(&base);
  add(sport, "Sport", base.m_pRoot);
  auto* open = new CYVDocument(&base);
  open->SetURL("http://127.0.0.1/open");
  add(open, "Open page", sport);
  auto* secret = new CYVDocument(&base);
  secret->SetURL("http://127.0.0.1/secret");
  secret->m_nSharing = YVSHARE_PRIVATE;
  add(secret, "Secret page", sport);
  auto* contact = new CYVContact(&base);
  contact->m_nUID = 1;
  contact->m_strPseudo = "beta";
  add(contact, "beta", base.m_pRoot);
  contact->m_bSelected = 1;
  m_app->m_bListCtc = true;
  {
    CDlgExportItems dialog(&base, nullptr);
    dialog.show();
    QTreeWidgetItem* top = dialog.m_pTree->topLevelItem(0);
    ASSERT_NE(top, nullptr);
    top->setCheckState(0, Qt::Checked);
    dialog.m_pTree->CheckDescendants(top, true);
    dialog.OnOK();
  }
  // The plug-in says on the console what it withheld before it pushes: the
  // window must take that line meanwhile.
  std::string log;
  std::size_t pushed = std::string::npos;
  yvtest::PumpUntil(
      [&] {
        log = beta->log();
        pushed = log.find("main ITEMS_PUSHED from 2 ada [");
        return pushed != std::string::npos;
      },
      20000);
  ASSERT_NE(pushed, std::string::npos) << log;
  const std::string line = log.substr(pushed, log.find('\n', pushed) - pushed);
  EXPECT_NE(line.find("Open page"), std::string::npos) << line;
  EXPECT_EQ(line.find("Secret page"), std::string::npos) << line;
  EXPECT_EQ(beta->quit(), 0) << beta->log();
}
