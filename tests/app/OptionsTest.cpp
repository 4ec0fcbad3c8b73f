// The options sheet over the fake peer plug-in: which pages it has and which
// it stores, the user page's validation and registration, the P2P page's
// clamps and validation, the proxy and its password, launch at start.
#include "app/CDlgOptions.h"
#include "app/CDlgProxy.h"
#include "app/CLaunchAtStart.h"
#include "app/CTabOptionsP2P.h"
#include "app/CTabOptionsUser.h"
#include "app/CommandIds.h"
#include "platform/SecretStore.h"
#include "platform/SettingsStore.h"
#include "pluginapi/CInfosClient.h"
#include "tests/app/DialogsSupport.h"
#include "tests/support/ProgramRun.h"
#include "widgets/CAppStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

using yvtest::DialogsTest;
using yvtest::SetText;
using yvtest::SettingsBytes;

namespace {

// Passed as the default to GetDWord: getting it back means that the value was never stored. No
// test may store this number itself.
constexpr DWORD kAbsent = 0xABCD;

std::string Text(QWidget& window, const char* name) {
  auto* edit = window.findChild<QLineEdit*>(QString::fromLatin1(name));
  return edit != nullptr ? edit->text().toLatin1().toStdString() : "<none>";
}


class Options : public DialogsTest {
 protected:
  /// The sheet, shown on its page of that index.
  std::unique_ptr<CDlgOptions> Sheet(int page = 0) {
    // With the peer plug-in page 0 is the user's, 1 the general one and 2 the P2P one; without it
    // the general page is page 0. The sheet is shown and not run modally, so the test keeps
    // control and can drive it.
    auto sheet = std::make_unique<CDlgOptions>("Options", nullptr, page);
    sheet->show();
    return sheet;
  }
  /// The user page filled for a valid request.
  static void Valid(QWidget& sheet) {
    SetText(sheet, "ctl_eMail", "ada@example.org");
    SetText(sheet, "ctl_Login", "ada");
    // Nine characters, above the minimum of eight, and the same password as in the started user's
    // record.
    SetText(sheet, "ctl_Password", "secret-pw");
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes) texts.push_back(box.text);
    return texts;
  }
};

}  // namespace

TEST_F(Options, WithoutThePeerPlugInTheGeneralPageAloneAndNoPlugInCall) {
  StartWithPeer(false);
  auto sheet = Sheet();
  ASSERT_EQ(sheet->Tabs()->count(), 1);
  EXPECT_EQ(sheet->Tabs()->tabText(0).toLatin1().toStdString(), "Options G\xE9n\xE9rales");
  EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Options"));
  // The general page is the sheet's only one here, so applying must put its value both in the
  // settings and in the program's own copy.
  Control<QCheckBox>(*sheet, "ctl_m_bReadLastBase")->setChecked(false);
  EXPECT_TRUE(sheet->ApplyOptions());
  EXPECT_EQ(CYVRegistry().GetDWord("Options", "bReadLastBase", kAbsent), 0u);
  EXPECT_EQ(m_app->m_bReadLastBase, 0);
  EXPECT_TRUE(PeerCalls("f").empty());
}

// Pages 1 and 2 are never brought to the front, and OK leaves their settings unwritten: the values
// still read as absent rather than as their defaults.
TEST_F(Options, WithThePeerPlugInThreePagesAndOkOnTheFirstStoresNothingOfTheOthers) {
  StartWithPeer();
  auto sheet = Sheet();
  ASSERT_EQ(sheet->Tabs()->count(), 3);
  EXPECT_EQ(sheet->Tabs()->tabText(0), QStringLiteral("Informations personnelles"));
  EXPECT_EQ(sheet->Tabs()->tabText(2), QStringLiteral("Options P2P"));
  // Counted beforehand because the start may have handed over the proxy already; only a further
  // call would show that the P2P page was stored.
  const std::size_t proxyCalls = PeerCalls("fSetProxyParams").size();
  QTest::mouseClick(Control<QPushButton>(*sheet, "ctl_1"), Qt::LeftButton);
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(CYVRegistry().GetDWord("Options", "bLaunchAtStart", kAbsent), kAbsent);
  EXPECT_EQ(CYVRegistry().GetDWord("Options", "bReadLastBase", kAbsent), kAbsent);
  EXPECT_EQ(CYVRegistry().GetDWord("P2P", "EnergyQry", kAbsent), kAbsent);
  EXPECT_EQ(PeerCalls("fSetProxyParams").size(), proxyCalls);
  EXPECT_TRUE(boxes.empty());
}

// Opening on page 1 and then moving to page 0 makes both pages visited. The general page is stored
// although the user page refuses, so a refusal does not undo what the other pages wrote, nor does
// the Cancel that follows.
TEST_F(Options, ARefusedUserPageKeepsTheSheetOpenAfterTheOtherPagesWereStored) {
  StartWithPeer();
  auto sheet = Sheet(1);
  Control<QCheckBox>(*sheet, "ctl_m_bReadLastBase")->setChecked(false);
  sheet->Tabs()->setCurrentIndex(0);
  SetText(*sheet, "ctl_eMail", "");
  QTest::mouseClick(Control<QPushButton>(*sheet, "ctl_1"), Qt::LeftButton);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Entrer votre email"});
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
  EXPECT_EQ(CYVRegistry().GetDWord("Options", "bReadLastBase", kAbsent), 0u);
  // The refused page left the user's record as it was, although its e-mail field had been emptied.
  EXPECT_EQ(m_app->m_user.m_strEmail, "ada@example.org");
  QTest::mouseClick(Control<QPushButton>(*sheet, "ctl_2"), Qt::LeftButton);
  EXPECT_FALSE(sheet->isVisible());
}

TEST_F(Options, ApplyIsEnabledByTheUserAndPeerPagesOnly) {
  StartWithPeer();
  struct Case {
    int page;
    const char* control;
    bool enables;
  } cases[] = {
      {1, "ctl_m_bLaunchAtStart", false}, {1, "ctl_m_bReadLastBase", false}, {0, "ctl_bWeb", true},
      {0, "ctl_eMail", true},             {2, "ctl_m_bUseProxy", true},      {2, "ctl_m_nEnergyQry", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    // A new sheet for each control, because Apply stays enabled after the first change and would
    // hide what the next control does.
    auto sheet = Sheet(c.page);
    auto* apply = Control<QPushButton>(*sheet, "ctl_12321");
    EXPECT_FALSE(apply->isEnabled());
    QWidget* control = Control<QWidget>(*sheet, c.control);
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
      // A disabled check box ignores click(), so it is enabled first; the case is about what a
      // change does, not about when the box may be used.
      box->setEnabled(true);
      box->click();
    } else {
      // A typed digit suits the e-mail field as well as the energy field, and goes through the
      // same path as a user's key.
      QTest::keyClick(control, Qt::Key_5);
    }
    EXPECT_EQ(apply->isEnabled(), c.enables);
  }
}

// The codes are 0 for a malformed e-mail, 1 for a password under eight characters, 2 for none, 3
// for a blank e-mail, 4 for a blank login and 5 for success. Seven characters, "1234567", give 1,
// but " 1234567" gives 5: the leading space counts, as the password is not trimmed. Spaces around
// the e-mail are accepted too.
TEST_F(Options, SendUserInfoValidatesEmailLoginAndPassword) {
  StartWithPeer();
  struct Case {
    const char* mail;
    const char* login;
    const char* password;
    int code;
  } cases[] = {
      {"a@b", "ada", "secret-pw", 0},       {"a@.b", "ada", "secret-pw", 0},     {"@ab.c", "ada", "secret-pw", 0},
      {"ab.c@", "ada", "secret-pw", 0},     {"a@b.c.", "ada", "secret-pw", 0},   {"a@b@c.d", "ada", "secret-pw", 0},
      {"a b@c.d", "ada", "secret-pw", 0},   {"a#b@c.d", "ada", "secret-pw", 0},  {"a\tb@c.d", "ada", "secret-pw", 0},
      {"", "ada", "secret-pw", 3},          {"   ", "ada", "secret-pw", 3},      {"a@bc.d", "", "secret-pw", 4},
      {"a@bc.d", "  ", "secret-pw", 4},     {"a@bc.d", "ada", "", 2},            {"a@bc.d", "ada", "1234567", 1},
      {"a@bc.d", "ada", "12345678", 5},     {" a@bc.d ", "ada", "secret-pw", 5}, {"a@bc.d", " ada ", " 1234567", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mail) + "|" + c.login + "|" + c.password);
    auto sheet = Sheet();
    SetText(*sheet, "ctl_eMail", c.mail);
    SetText(*sheet, "ctl_Login", c.login);
    SetText(*sheet, "ctl_Password", c.password);
    EXPECT_EQ(sheet->SendUserInfo(), c.code);
    if (c.code == 5) {
      // The e-mail as typed, the login trimmed on the page too.
      EXPECT_EQ(sheet->m_pInfos->m_strEmail, c.mail);
      EXPECT_EQ(Text(*sheet, "ctl_Login"), "ada");
      EXPECT_EQ(sheet->m_pInfos->m_strPassword, c.password);
    }
  }
}

// The same refusals through ApplyOptions(), which turns SendUserInfo()'s code into a box and
// returns false. The login is left as the page loaded it.
TEST_F(Options, ApplyShowsEachRefusalsBox) {
  StartWithPeer();
  struct Case {
    const char* mail;
    const char* password;
    std::string box;
  } cases[] = {
      {"a@b", "secret-pw", "Email invalide"},
      {"a@bc.d", "1234567", "Votre mot de passe doit comporter au moins 8 carat\xE8res"},
      {"a@bc.d", "", "Choisissez un mot de passe"},
  };
  for (const Case& c : cases) {
    boxes.clear();
    auto sheet = Sheet();
    SetText(*sheet, "ctl_eMail", c.mail);
    SetText(*sheet, "ctl_Password", c.password);
    EXPECT_FALSE(sheet->ApplyOptions());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.box});
    // Refused input stays on the page: the program's record keeps its old password.
    EXPECT_EQ(m_app->m_user.m_strPassword, "secret-pw");
  }
}

// Neither the restore nor the update is asked of the server: for a registered user these fields
// are written straight to the record and the settings. The speed is stored as the index of the
// chosen entry, 3 here.
TEST_F(Options, ARegisteredUserChangingOnlyFlagsOrSpeedIsStoredWithoutAsking) {
  StartWithPeer();
  auto sheet = Sheet();
  Control<QCheckBox>(*sheet, "ctl_bWeb")->setChecked(true);
  Control<QComboBox>(*sheet, "ctl_Speed")->setCurrentIndex(3);
  EXPECT_TRUE(sheet->ApplyOptions());
  EXPECT_TRUE(PeerCalls("fRestoreMeEx").empty());
  EXPECT_TRUE(PeerCalls("fUpdateMyInfosEx").empty());
  EXPECT_EQ(m_app->m_user.m_bWeb, 1);
  EXPECT_EQ(m_app->m_user.m_nSpeed, 3);
  EXPECT_EQ(CYVRegistry().GetDWord("User Login", "bWeb", kAbsent), 1u);
  EXPECT_EQ(CYVRegistry().GetDWord("User Login", "Speed", kAbsent), 3u);
  EXPECT_FALSE(Control<QLabel>(*sheet, "ctl_stRegistered")->isHidden());
}

TEST_F(Options, WithoutAKeyringTheRecordIsStoredAndTheSheetSaysThePasswordIsNot) {
  StartWithPeer();
  // The store is made unavailable after the start, so that only the saving of the password meets
  // it. ApplyOptions() still succeeds, with one box as a notice and the rest of the record
  // written.
  m_secrets->SetAvailable(false);
  auto sheet = Sheet();
  Control<QCheckBox>(*sheet, "ctl_bName")->setChecked(true);
  EXPECT_TRUE(sheet->ApplyOptions());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, CAppStrings::Load(62001));
  EXPECT_EQ(CYVRegistry().GetDWord("User Login", "bName", kAbsent), 1u);
}

TEST_F(Options, AnUnregisteredUserAlwaysAsksTheServerToRestore) {
  StartWithPeer();
  // An identifier of 0 means not registered. It is set before the sheet is built, because the page
  // fills its fields and enables them from the record at that moment.
  m_app->m_user.m_nUID = 0;
  m_app->m_user.m_strEmail = "ada@example.org";
  Answer("fRestoreMeEx", "status=1 uid=77");
  auto sheet = Sheet();
  EXPECT_TRUE(Control<QLabel>(*sheet, "ctl_stRegistered")->isHidden());
  EXPECT_FALSE(Control<QLineEdit>(*sheet, "ctl_sCity")->isEnabled());
  EXPECT_TRUE(Control<QLineEdit>(*sheet, "ctl_eMail")->isEnabled());
  EXPECT_EQ(Text(*sheet, "ctl_UID"), "0");
  // Nothing typed differs from the record: the identifier is what is missing.
  EXPECT_TRUE(sheet->ApplyOptions());
  EXPECT_EQ(PeerCalls("fRestoreMeEx").size(), 1u);
  EXPECT_EQ(m_app->m_user.m_nUID, 77u);
  EXPECT_EQ(m_app->m_user.m_bPseudo, 1);
  // The identifier from the answer, 77, has to reach three places: the record, the page and the
  // settings. The page also unlocks the city at once, without being reopened, while the group
  // stays locked.
  EXPECT_EQ(Text(*sheet, "ctl_UID"), "77");
  EXPECT_EQ(CYVRegistry().GetDWord("User Login", "UID", kAbsent), 77u);
  EXPECT_FALSE(Control<QLabel>(*sheet, "ctl_stRegistered")->isHidden());
  EXPECT_TRUE(Control<QLineEdit>(*sheet, "ctl_sCity")->isEnabled());
  EXPECT_FALSE(Control<QLineEdit>(*sheet, "ctl_sGroup")->isEnabled());
  EXPECT_EQ(Console().back(), "Votre application est enregistr\xE9" "e. OK");
}

TEST_F(Options, TheServersAnswerGivesTheCodeTheConsoleLineAndThePagesValues) {
  StartWithPeer();
  // A user already restored is updated through fUpdateMyInfosEx, where an unregistered one goes
  // through fRestoreMeEx; the answer is therefore set for the update call.
  m_app->m_user.m_bRestored = true;
  struct Case {
    const char* answer;
    int code;
    std::string line;
  } cases[] = {
      {"status=1 texts=pw-from-server|back@example.org|ada2|bio|rue|Paris|Co|FR|0102|web|75000|Ada|Lovelace", 5,
       "Votre application est enregistr\xE9" "e. OK"},
      {"status=0", 9, "Le serveur n'a pas pu traiter votre demande correctement"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Answer("fUpdateMyInfosEx", c.answer);
    auto sheet = Sheet();
    Valid(*sheet);
    // A city that differs from the record is what makes the update necessary.
    SetText(*sheet, "ctl_sCity", "Lyon");
    const std::size_t before = PeerCalls("fUpdateMyInfosEx").size();
    EXPECT_EQ(sheet->SendUserInfo(), c.code);
    EXPECT_EQ(PeerCalls("fUpdateMyInfosEx").size(), before + 1);
    // The request carries the record's password as the old one. It is still "secret-pw" in the
    // second case, though the first answer brought another: SendUserInfo() changes the page and
    // its own record, not the program's.
    EXPECT_EQ(sheet->m_pInfos->m_strOldPassword, "secret-pw");
    EXPECT_EQ(Console().back(), c.line);
    if (c.code == 5) {
      EXPECT_EQ(Text(*sheet, "ctl_eMail"), "back@example.org");
      EXPECT_EQ(Text(*sheet, "ctl_sCity"), "Paris");
      EXPECT_EQ(Text(*sheet, "ctl_sLastName"), "Lovelace");
      // The answer named no identifier, so the registered 42 stays.
      EXPECT_EQ(Text(*sheet, "ctl_UID"), "42");
    } else {
      // After a refusal the page keeps what was typed, so the user can correct it and try again.
      EXPECT_EQ(Text(*sheet, "ctl_sCity"), "Lyon");
    }
  }
}

// The wait gives up after its 5000 ms while the answer is still on its way;
// the answer that comes after the sheet and its record are gone writes
// nothing (AddressSanitizer watches).
TEST_F(Options, NoAnswerInTimeGives11AndALateAnswerWritesNothing) {
  StartWithPeer();
  m_app->m_user.m_bRestored = true;
  Answer("fUpdateMyInfosEx", "status=1 delay=5800 uid=99");
  auto sheet = Sheet();
  Valid(*sheet);
  SetText(*sheet, "ctl_sCity", "Lyon");
  QElapsedTimer timer;
  timer.start();
  EXPECT_FALSE(sheet->ApplyOptions());
  EXPECT_GE(timer.elapsed(), 4900);
  // Below the 5800 ms of the answer, which proves that the sheet gave up before it came.
  EXPECT_LT(timer.elapsed(), 5700);
  EXPECT_EQ(boxes.back().text, "Impossible de se connecter au r\xE9seau P2P");
  // An assertion and not an expectation: with fewer than two lines the unsigned index below would
  // wrap round.
  ASSERT_GE(Console().size(), 2u);
  EXPECT_EQ(Console()[Console().size() - 2], "Impossible de se connecter au r\xE9seau P2P");
  EXPECT_EQ(Console().back(), "Adresse du serveur central essay\xE9" "e : " + m_app->m_user.m_strServer);
  EXPECT_TRUE(sheet->isVisible());
  // The sheet is destroyed while the answer is still pending, and only then does the test wait for
  // the fake to finish. The other way round, the answer would find the sheet alive.
  sheet.reset();
  EXPECT_TRUE(FakeIdle());
  EXPECT_EQ(m_app->m_user.m_nUID, 42u);
}

TEST_F(Options, APasswordTheServerRefusedPutRightInTheSheetGoesOnLine) {
  // The sheet's OK has the server's word for the password: after a refused
  // one the program goes on line; without a refusal before, the sheet
  // leaves going on line to the user, as it always did.
  for (bool refusedBefore : {true, false}) {
    SCOPED_TRACE(refusedBefore);
    FreshSettings();
    StartWithPeer();
    if (refusedBefore) {
      Answer("fRestoreMeEx", "status=0");
      EXPECT_FALSE(m_app->GoOnline());
    }
    Answer("fRestoreMeEx", "status=1");
    Answer("fConnectP2Pnetwork", "status=1");
    // Stands in for the user at each dialog the command opens: the options sheet is filled and
    // accepted, which runs its real saving, and its result handed back; other dialogs are
    // cancelled.
    dialogAnswer = [](QDialog& dialog) {
      if (dynamic_cast<CDlgOptions*>(&dialog) != nullptr) {
        dialog.show();
        Valid(dialog);
        SetText(dialog, "ctl_Password", "the-right-one");
        dialog.accept();
        return static_cast<int>(dialog.result());
      }
      return static_cast<int>(QDialog::Rejected);
    };
    const std::size_t connects = PeerCalls("fConnectP2Pnetwork").size();
    m_app->OnCommand(yvcmd::ID_FILE_OPTIONS);
    EXPECT_EQ(m_app->m_user.m_strPassword, "the-right-one");
    // The new password is stored in both rounds, but only the round with a refusal before it adds
    // a connection. The count is relative because the log may hold earlier calls.
    EXPECT_EQ(PeerCalls("fConnectP2Pnetwork").size(), connects + (refusedBefore ? 1u : 0u));
    if (refusedBefore) EXPECT_TRUE(yvtest::PumpUntil([this] { return m_app->m_workspace.m_bOnline.load(); }));
    Finish();
  }
}

// Energy above 100 becomes 100, and 0 becomes 100 as well. 0xFFFFFFFF is read as a signed -1,
// which is neither, so it is shown as it is. Pertinence is cut to 100 but 0 gives 80, and the
// number of contacts comes to 3 from both 7 and 0.
TEST_F(Options, ThePeerPageLoadsWithItsClampsInTheirOrder) {
  StartWithPeer();
  struct Case {
    const char* name;
    DWORD stored;
    const char* field;
    std::string shown;
  } cases[] = {
      {"EnergyQry", 150, "ctl_m_nEnergyQry", "100"},   {"EnergyQry", 0, "ctl_m_nEnergyQry", "100"},
      {"EnergyQry", 0xFFFFFFFF, "ctl_m_nEnergyQry", "-1"}, {"PertinenceQry", 101, "ctl_m_nPertinenceQry", "100"},
      {"PertinenceQry", 0, "ctl_m_nPertinenceQry", "80"}, {"NbCtcByQry", 7, "ctl_m_nNbCtcByQry", "3"},
      {"NbCtcByQry", 0, "ctl_m_nNbCtcByQry", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + std::to_string(c.stored));
    CYVRegistry().SetDWord("P2P", c.name, c.stored);
    auto sheet = Sheet(2);
    EXPECT_EQ(Text(*sheet, c.field), c.shown);
    EXPECT_FALSE(Control<QLineEdit>(*sheet, "ctl_m_nNbCtcByQry")->isEnabled());
    // Puts back an acceptable value, so that each case has a single bad setting and the last part
    // can apply the page. Wrapping the literal in std::string compares the text and not the
    // pointers.
    CYVRegistry().SetDWord("P2P", c.name, c.name == std::string("NbCtcByQry") ? 3 : 50);
  }
  // The field is disabled, so the user cannot correct a 7 there; applying the page writes the
  // clamped 3 to the settings and to the workspace.
  CYVRegistry().SetDWord("P2P", "NbCtcByQry", 7);
  auto sheet = Sheet(2);
  EXPECT_TRUE(sheet->ApplyOptions());
  EXPECT_EQ(CYVRegistry().GetDWord("P2P", "NbCtcByQry", kAbsent), 3u);
  EXPECT_EQ(m_app->m_workspace.m_nNbCtcByQry, 3);
}

// The whole page is checked before anything is written: the node typed beside the bad energy is
// not stored either. Unlike on loading, where 0 and 150 are clamped, typed values are refused.
TEST_F(Options, AnEnergyOutOfRangeOrEmptyIsRefusedWithNothingOfThePageStored) {
  StartWithPeer();
  for (const char* energy : {"0", "150", ""}) {
    SCOPED_TRACE(energy);
    boxes.clear();
    auto sheet = Sheet(2);
    SetText(*sheet, "ctl_m_nEnergyQry", energy);
    SetText(*sheet, "ctl_m_strMainP2PNode", "elsewhere:80:http");
    EXPECT_FALSE(sheet->ApplyOptions());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Entrez un nombre entier entre 1 et 100."});
    // The cursor goes to the field at fault, so the user can retype it directly.
    EXPECT_EQ(sheet->focusWidget(), Control<QLineEdit>(*sheet, "ctl_m_nEnergyQry"));
    EXPECT_EQ(CYVRegistry().GetDWord("P2P", "EnergyQry", kAbsent), kAbsent);
    EXPECT_EQ(CYVRegistry().GetString("P2P", "MainP2PNode", "absent"), "absent");
  }
  auto sheet = Sheet(2);
  SetText(*sheet, "ctl_m_nEnergyQry", "60");
  SetText(*sheet, "ctl_m_nPertinenceQry", "70");
  EXPECT_TRUE(sheet->ApplyOptions());
  EXPECT_EQ(CYVRegistry().GetDWord("P2P", "EnergyQry", kAbsent), 60u);
  EXPECT_EQ(m_app->m_workspace.m_nEnergyQry, 60);
  EXPECT_EQ(m_app->m_workspace.m_nPertinenceQry, 70);
}

TEST_F(Options, ThePeerPageHandsTheProxyAndItsPasswordFromTheStoreToThePlugIn) {
  StartWithPeer();
  CYVRegistry registry;
  registry.SetString("P2P", "IPproxy", "10.0.0.1:3128");
  registry.SetDWord("P2P", "UseLogin", 1);
  registry.SetString("P2P", "ProxyLogin", "bob");
  // Puts the password in the secret store under the same section and name as the setting, where
  // the page has to fetch it; the proxy dialog is not opened in this test.
  ASSERT_TRUE(yv::WriteProtected(registry, "P2P", "ProxyPW", "proxy-secret"));
  auto sheet = Sheet(2);
  EXPECT_FALSE(Control<QPushButton>(*sheet, "ctl_m_btnConfigure")->isEnabled());
  Control<QCheckBox>(*sheet, "ctl_m_bUseProxy")->click();
  EXPECT_TRUE(Control<QPushButton>(*sheet, "ctl_m_btnConfigure")->isEnabled());
  EXPECT_TRUE(sheet->ApplyOptions());
  YvFakeProxy proxy;
  // Looks up a function of the fake plug-in by name and calls it to copy out the proxy values it
  // last received, so the check is on what arrived and not on what was stored.
  Fake<yvfake_Proxy_t>("yvfake_Proxy")(&proxy);
  EXPECT_TRUE(proxy.useProxy);
  EXPECT_TRUE(proxy.useLogin);
  EXPECT_EQ(proxy.address, "10.0.0.1:3128");
  EXPECT_EQ(proxy.login, "bob");
  EXPECT_EQ(proxy.password, "proxy-secret");
  // No node was stored or typed, so applying leaves the default server in the user's record.
  EXPECT_EQ(m_app->m_user.m_strServer, CTabOptionsP2P::DefaultServer());
}

// The proxy dialog ------------------------------------------------------------------------------

class Proxy : public Options {
 protected:
  void TearDown() override {
    // The password kept for the run belongs to the class and not to a dialog, so it would
    // otherwise pass from one test to the next.
    CDlgProxy::ForgetSessionPassword();
    Options::TearDown();
  }
  /// The dialog run once, its fields set by fill, then OK.
  void RunProxy(const std::function<void(CDlgProxy&)>& fill) {
    // The handler holds fill by reference and is therefore good only during this call; a test that
    // opens another dialog later sets its own. The cast to a reference throws if some other dialog
    // turns up.
    dialogAnswer = [&](QDialog& dialog) {
      auto& proxy = dynamic_cast<CDlgProxy&>(dialog);
      fill(proxy);
      proxy.OnOK();
      return static_cast<int>(QDialog::Accepted);
    };
    auto sheet = Sheet(2);
    // The sheet is dropped without being applied, so the tick is not kept: each run starts
    // unticked, and this click is what enables the Configure button.
    Control<QCheckBox>(*sheet, "ctl_m_bUseProxy")->click();
    Control<QPushButton>(*sheet, "ctl_m_btnConfigure")->click();
  }
  std::string Secret() {
    // A copy of the stored secrets, which keeps the iterator valid until the return.
    auto secrets = m_secrets->Secrets();
    auto it = secrets.find("P2P/ProxyPW");
    return it != secrets.end() ? it->second : "<none>";
  }
};

// Three runs of the dialog share one set of settings, each starting from what the one before left:
// store a password, leave the fields empty, then untick the login.
TEST_F(Proxy, APasswordGoesToTheStoreOnlyAnEmptyFieldKeepsItAndUntickingLoginForgetsIt) {
  StartWithPeer();
  RunProxy([](CDlgProxy& d) {
    EXPECT_EQ(Text(d, "ctl_m_strIPproxy"), "000.000.000.000:0000");
    EXPECT_FALSE(d.m_editPassword->isEnabled());
    Control<QCheckBox>(d, "ctl_m_bUseLogin")->click();
    EXPECT_TRUE(d.m_editPassword->isEnabled());
    EXPECT_TRUE(d.m_editLogin->isEnabled());
    SetText(d, "ctl_m_strIPproxy", "10.0.0.1:3128");
    SetText(d, "ctl_m_strProxyLogin", "bob");
    SetText(d, "ctl_m_strProxyPW", "typed-secret");
  });
  EXPECT_EQ(Secret(), "typed-secret");
  // The settings hold only a marker saying that the password is in the store. The search through
  // the raw settings bytes checks that the text itself was not written anywhere else in them.
  EXPECT_EQ(CYVRegistry().GetString("P2P", "ProxyPW", ""), yv::kProtectedMarker);
  EXPECT_EQ(SettingsBytes().find("typed-secret"), std::string::npos);
  EXPECT_EQ(CYVRegistry().GetString("P2P", "ProxyLogin", ""), "bob");

  RunProxy([](CDlgProxy& d) {
    EXPECT_TRUE(d.m_editPassword->isEnabled());
    // Emptied fields mean no change, for the login as for the password. The login box is already
    // ticked from the first run, so it is not clicked here: a click would untick it.
    SetText(d, "ctl_m_strProxyPW", "");
    SetText(d, "ctl_m_strProxyLogin", "");
  });
  EXPECT_EQ(Secret(), "typed-secret");
  EXPECT_EQ(CYVRegistry().GetString("P2P", "ProxyLogin", ""), "bob");

  RunProxy([](CDlgProxy& d) { Control<QCheckBox>(d, "ctl_m_bUseLogin")->click(); });
  EXPECT_EQ(Secret(), "<none>");
  // Both settings are written as empty rather than removed, since the "absent" default does not
  // come back; the secret itself does leave the store.
  EXPECT_EQ(CYVRegistry().GetString("P2P", "ProxyPW", "absent"), "");
  EXPECT_EQ(CYVRegistry().GetString("P2P", "ProxyLogin", "absent"), "");
  EXPECT_EQ(CYVRegistry().GetDWord("P2P", "UseLogin", kAbsent), 0u);
}

TEST_F(Proxy, WithoutAStoreThePasswordIsKeptForTheRunAndNeverWritten) {
  StartWithPeer();
  // Two ways of having no store: false makes it unavailable, true makes it available but refusing
  // every write. Both must end in the same box and the same fallback.
  for (bool refusing : {false, true}) {
    SCOPED_TRACE(refusing ? "store refusing" : "no store");
    // Without this the second round could pass on the password kept by the first.
    CDlgProxy::ForgetSessionPassword();
    boxes.clear();
    m_secrets->SetAvailable(refusing);
    m_secrets->SetRefuseWrites(refusing);
    RunProxy([](CDlgProxy& d) {
      // setChecked and not click(), because the second round may find the box already ticked by
      // the first, and a click would then clear it.
      Control<QCheckBox>(d, "ctl_m_bUseLogin")->setChecked(true);
      SetText(d, "ctl_m_strProxyPW", "run-secret");
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Aucun trousseau de mots de passe n'est disponible : le mot de passe du proxy ne sera pas m\xE9moris\xE9.");
    EXPECT_EQ(SettingsBytes().find("run-secret"), std::string::npos);
    EXPECT_EQ(Secret(), "<none>");
    EXPECT_EQ(CYVRegistry().GetString("P2P", "ProxyPW", ""), "");
    auto sheet = Sheet(2);
    EXPECT_TRUE(sheet->ApplyOptions());
    YvFakeProxy proxy;
    Fake<yvfake_Proxy_t>("yvfake_Proxy")(&proxy);
    // The password reaches the plug-in from the class's own memory, as neither the settings nor
    // the store has it.
    EXPECT_EQ(proxy.password, "run-secret");
  }
}

TEST_F(Proxy, APlainPasswordOfAnEarlierVersionIsReadAndMovedAtTheNextSave) {
  StartWithPeer();
  CYVRegistry().SetDWord("P2P", "UseLogin", 1);
  CYVRegistry().SetString("P2P", "ProxyPW", "old-plain");
  // The setting holds text other than the marker, so it is taken as the password itself. OK
  // without any change then moves it to the store and leaves the marker in its place.
  RunProxy([](CDlgProxy& d) {
    EXPECT_EQ(Text(d, "ctl_m_strProxyPW"), "old-plain");
  });
  EXPECT_EQ(Secret(), "old-plain");
  EXPECT_EQ(CYVRegistry().GetString("P2P", "ProxyPW", ""), yv::kProtectedMarker);
}

// Launch at start ------------------------------------------------------------------------------

TEST_F(Options, LaunchAtStartWritesAndRemovesTheAutostartEntry) {
  const std::string entry = Home() + "/.config/autostart/yolvane.desktop";
  EXPECT_EQ(CLaunchAtStart::EntryPath(), entry);
  // Gives the whole entry as text, or nothing when the file cannot be opened.
  auto read = [&entry] {
    std::ifstream in(entry);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  CLaunchAtStart::Apply(false, "/opt/yv");  // absent: silent
  EXPECT_FALSE(std::filesystem::exists(entry));
  // The quote is escaped twice, once for the quoted argument and once for the string value of a
  // desktop entry, so the file has two backslashes before it. The percent sign is doubled because
  // a single one starts a field code in Exec. The trailing slash of the prefix does not give a
  // double slash before bin.
  CLaunchAtStart::Apply(true, "/opt/My \"Yv\" 100%/");
  EXPECT_EQ(read(),
            "[Desktop Entry]\nType=Application\nName=Yolvane Community\n"
            "Exec=\"/opt/My \\\\\"Yv\\\\\" 100%%/bin/yolvane\"\n");
  CLaunchAtStart::Apply(false, "/opt/yv");
  EXPECT_FALSE(std::filesystem::exists(entry));
  // An empty prefix gives no usable path, and a line break in the prefix would split Exec over two
  // lines; in both cases no file is written.
  CLaunchAtStart::Apply(true, "");
  CLaunchAtStart::Apply(true, "/opt/a\nExec=evil");
  EXPECT_FALSE(std::filesystem::exists(entry));

  // Through the general page, with the install prefix of this build.
  StartWithPeer();
  auto sheet = Sheet(1);
  Control<QCheckBox>(*sheet, "ctl_m_bLaunchAtStart")->setChecked(true);
  EXPECT_TRUE(sheet->ApplyOptions());
  EXPECT_EQ(CYVRegistry().GetDWord("Options", "bLaunchAtStart", kAbsent), 1u);
  // Only the end of the line is compared, because the prefix depends on where the program was
  // built to be installed.
  EXPECT_NE(read().find("/bin/yolvane\"\n"), std::string::npos);
  Control<QCheckBox>(*sheet, "ctl_m_bLaunchAtStart")->setChecked(false);
  EXPECT_TRUE(sheet->ApplyOptions());
  EXPECT_FALSE(std::filesystem::exists(entry));
}

// Checks only that both pages can be drawn and saved; the pictures are left among the artefacts
// for a person to look at. The fixed size keeps them comparable from run to run.
TEST_F(Options, TheUserPageOnAScreenshot) {
  StartWithPeer();
  auto sheet = Sheet(0);
  sheet->resize(620, 520);
  const QImage image = sheet->grab().toImage();
  EXPECT_TRUE(image.save(QString::fromStdString(yvtest::ProgramRun::ArtefactsDir() + "/options-user.png")));
  auto p2p = Sheet(2);
  p2p->resize(620, 520);
  EXPECT_TRUE(p2p->grab().toImage().save(QString::fromStdString(yvtest::ProgramRun::ArtefactsDir() + "/options-p2p.png")));
}
