// The options sheet with the real peer plug-in against the stand-in central
// server, in a network namespace of the test's own: a first run registers
// through the sheet, a later Apply updates the record with the previous
// password, and a server where nothing listens gives "no connection".
#include "app/CCtrlChatList.h"
#include "app/CCtrlOnlineUserList.h"
#include "app/CDlgChat.h"
#include "app/CDlgExportItems.h"
#include "app/CDlgOptions.h"
#include "app/CDlgPushedItems.h"
#include "app/CMainFrame.h"
#include "app/CPeerSeekPlugin.h"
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
#include "views/CCtrlTreeList.h"
#include "views/CCtrlWorkspaceTree.h"
#include "views/CTreeHit.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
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

// A category with three documents pushed by another node (the plug-in in a
// core host of its own): inserted from the pushed-items window, each
// document asks its owner for its details, and the base saved and read
// again holds their addresses, origins, lengths and words.
TEST_F(PeerDialogs, PushedDocumentsInsertedGetTheirAddressesAndWordsFromTheirOwner) {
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
  const char* const betaBase =
      "root Racine\n"
      "category 11 0 words=jazz:3 name=Jazz\n"
      "document 12 11 url=beta.example/miles length=120 words=jazz:4,trumpet:2 name=Miles\n"
      "document 13 11 url=beta.example/coltrane length=340 words=jazz:2,saxophone:5 name=Coltrane\n"
      "document 14 11 url=beta.example/monk.txt type=2 length=56 words=piano:3 name=Monk\n";
  std::optional<peertest::CoreHost> beta;
  {
    yvtest::FastUnwindForChildren fast;
    beta.emplace(folder, "beta",
                 peertest::userArguments("beta", folder.write("beta.base", betaBase), "127.0.0.1:5466:tcp"));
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
  // Ada must know beta on line too: the details are asked only of a user present.
  ASSERT_TRUE(yvtest::PumpUntil([&] { return m_app->m_pPeerSeek->fPresent(1); }, 30000));

  beta->command("push 11 2");
  ASSERT_TRUE(yvtest::PumpUntil([] { return CDlgPushedItems::OpenCount() == 1; }, 30000)) << beta->log();
  CDlgPushedItems* pushed = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<CDlgPushedItems*>(window)) pushed = dialog;
  ASSERT_NE(pushed, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pushed));
  CCtrlTreeList* list = pushed->m_wndTreeList.m_pTreeList;
  ASSERT_NE(list, nullptr);
  QTreeWidgetItem* jazz = list->FindRowByName("Jazz", nullptr, true);
  ASSERT_NE(jazz, nullptr);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CTreeHit::PartsOf(*list, jazz).check.center());
  ASSERT_EQ(jazz->checkState(0), Qt::Checked);
  auto* insert = pushed->findChild<QPushButton*>(QStringLiteral("ctl_1"));
  ASSERT_NE(insert, nullptr);
  insert->click();

  CYVWorkSpace& base = m_app->m_workspace;
  struct Page {
    const char* name;
    const char* url;
    std::int32_t type;
    std::int32_t length;
    const char* word;
  };
  const std::vector<Page> pages = {{"Miles", "beta.example/miles", YVDOC_HTML, 120, "trumpet"},
                                   {"Coltrane", "beta.example/coltrane", YVDOC_HTML, 340, "saxophone"},
                                   {"Monk", "beta.example/monk.txt", 2, 56, "piano"}};
  const bool filled = yvtest::PumpUntil(
      [&] {
        return std::all_of(pages.begin(), pages.end(),
                           [&](const Page& p) { return base.DocumentIsKnown(p.url) != nullptr; });
      },
      30000);
  ASSERT_TRUE(filled) << beta->log();
  const std::string file = folder.path("ada.yvs");
  ASSERT_EQ(base.Save(file, false), 1);

  CYVWorkSpace loaded;
  ASSERT_EQ(loaded.Load(file), 1);
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    CYVDocument* document = loaded.DocumentIsKnown(page.url);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->m_strName, page.name);
    EXPECT_EQ(document->m_strFrom, "beta(1)");
    EXPECT_EQ(document->m_nDocType, page.type);
    EXPECT_EQ(document->m_nLength, page.length);
    EXPECT_GT(document->FindKeyword(page.word), 0.0f);
    ASSERT_NE(document->GetParent(0), nullptr);
    EXPECT_EQ(document->GetParent(0)->m_strName, "Jazz");
  }
  EXPECT_EQ(beta->quit(), 0) << beta->log();
}
