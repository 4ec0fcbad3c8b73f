// The options sheet with the real peer plug-in against the stand-in central
// server, in a network namespace of the test's own: a first run registers
// through the sheet, a later Apply updates the record with the previous
// password, and a server where nothing listens gives "no connection".
#include "app/CDlgOptions.h"
#include "app/CMainFrame.h"
#include "platform/CYVRegistry.h"
#include "platform/SettingsStore.h"
#include "tests/app/AppObjectSupport.h"
#include "tests/app/FastUnwind.h"
#include "tests/central/NodesSupport.h"

#include <QLineEdit>
#include <QTabWidget>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

using yvtest::AppObjectTest;

namespace {

void SetText(QWidget& window, const char* name, const std::string& text) {
  auto* edit = window.findChild<QLineEdit*>(QString::fromLatin1(name));
  ASSERT_NE(edit, nullptr) << name;
  edit->setText(QString::fromLatin1(text));
}

std::string SettingsBytes() {
  std::string all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(yv::SettingsFolder())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    all += bytes.str();
  }
  return all;
}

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
