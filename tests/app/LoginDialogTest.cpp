// The login dialog: the password check, "remember" with and without a
// keyring, and its controls in both languages.
#include "app/CDlgLogin.h"
#include "platform/CYVRegistry.h"
#include "platform/SecretStore.h"
#include "pluginapi/CInfosClient.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/PrivateConfig.h"
#include "widgets/CAppStrings.h"
#include "widgets/CModalRunner.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

using yvtest::AppTest;
using yvtest::BoxRecorder;

namespace {

// The accented letter is the single Latin-1 byte E9. The tests search files for the plain ASCII
// tail "OuvreToi", which reads the same however that letter is encoded.
const std::string kPassword = "s\xE9same-OuvreToi";

// Each test gets its own in-memory secret store, installed as the process-wide one while the test
// runs.
class LoginDialog : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    m_store = std::make_shared<yvtest::MemorySecretStore>();
    yv::SetSecretStore(m_store);
  }
  // Undoes the process-wide settings before the base class tears down: the store would otherwise
  // outlast its test, and the English set by the last test would reach the tests that follow.
  void TearDown() override {
    yv::SetSecretStore(nullptr);
    CAppStrings::SetLanguage(CAppStrings::kFrench);
    AppTest::TearDown();
  }

  // Shared with the installed store, so a test can switch its state and look at its contents
  // around a dialog's run.
  std::shared_ptr<yvtest::MemorySecretStore> m_store;
};

// Finds a child by type and object name, and gives null when there is none. Here ctl_1 is OK,
// ctl_2 Cancel, ctl_1107 the password field and ctl_1162 the "remember" box.
template <class T>
T* control(QWidget& dialog, const char* name) {
  return dialog.findChild<T*>(QString::fromLatin1(name));
}

// Types the password, ticks the box when asked, clicks OK; then Cancel when
// the dialog stayed open. Tells whether OK alone ended it.
CModalRunner::Runner typing(const std::string& typed, bool tick, bool& endedByOk) {
  // The text and the tick are copied into the runner, but endedByOk is held by reference, so the
  // caller's variable must live until the dialog has run.
  return [typed, tick, &endedByOk](QDialog& dialog) {
    yvtest::TypeText(control<QLineEdit>(dialog, "ctl_1107"), QString::fromLatin1(typed.c_str()));
    if (tick) QTest::mouseClick(control<QCheckBox>(dialog, "ctl_1162"), Qt::LeftButton);
    control<QPushButton>(dialog, "ctl_1")->click();
    // click() runs its handlers before it returns, so the result already tells whether OK was
    // accepted.
    endedByOk = dialog.result() == QDialog::Accepted;
    if (!endedByOk) control<QPushButton>(dialog, "ctl_2")->click();
    return dialog.result();
  };
}

// A file that can't be opened reads as an empty string, so a search that finds nothing proves
// something only once the file is known to exist.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace

TEST_F(LoginDialog, ChecksThePasswordAndRemembersItOnlyWithAKeyring) {
  enum Store { kAvailable, kNone, kRefusing };
  struct {
    bool known;       // a stored password was read
    bool right;       // the typed text is that password
    bool tick;        // "remember" ticked
    // kNone is a store that isn't available; kRefusing is available but turns writes down.
    Store store;
    UINT box;         // the message shown, 0 for none
    bool accepted;    // OK ended the dialog
    int loginAtStart;
    // The two failing stores differ here: with a right password and the box ticked, kNone leaves
    // no file, while kRefusing leaves one with bLoginAtStart at 0. Both show box 62001 and still
    // let OK end the dialog.
    bool fileWritten;
    bool secretKept;  // the keyring holds the password afterwards
  } table[] = {
      {true, true, false, kAvailable, 0, true, 0, false, false},
      {true, true, true, kAvailable, 0, true, 1, true, true},
      {true, true, true, kNone, 62001, true, 0, false, false},
      {true, true, true, kRefusing, 62001, true, 0, true, false},
      {true, false, false, kAvailable, 61460, false, 0, false, false},
      {true, false, true, kAvailable, 61460, false, 0, false, false},
      {true, false, true, kNone, 61460, false, 0, false, false},
      {false, false, false, kAvailable, 0, true, 0, false, false},
      {false, false, true, kAvailable, 0, true, 1, true, true},
      {false, false, true, kNone, 62001, true, 0, false, false},
  };
  int row = 0;
  for (const auto& c : table) {
    SCOPED_TRACE("row " + std::to_string(row++));
    yvtest::PrivateConfig config;
    // The rows share one store. It is made available and writable before Clear, so that clearing
    // doesn't depend on the state the previous row left; only then does it take this row's state.
    m_store->SetAvailable(true);
    m_store->SetRefuseWrites(false);
    m_store->Clear("User Login/Password");
    m_store->SetAvailable(c.store != kNone);
    m_store->SetRefuseWrites(c.store == kRefusing);
    CInfosClient user;
    user.m_strLogin = "jos\xE9";
    user.m_bLoginAtStart = 0;
    user.m_strPassword = c.known ? kPassword : "";
    user.m_bPasswordKnown = c.known;
    // The wrong text is typed only when a password is known and the row says it's not right. It is
    // the beginning of the real one, so a comparison of the first characters alone would not pass.
    // With no known password, kPassword is typed.
    const std::string typed = c.right || !c.known ? kPassword : "s\xE9same";

    BoxRecorder boxes;
    bool endedByOk = false;
    CModalRunner::SetRunner(typing(typed, c.tick, endedByOk));
    CDlgLogin dialog(user);
    int result = dialog.DoModal();

    EXPECT_EQ(endedByOk, c.accepted);
    EXPECT_EQ(result, c.accepted ? QDialog::Accepted : QDialog::Rejected);
    auto shown = boxes.Boxes();
    if (c.box == 0) {
      EXPECT_TRUE(shown.empty());
    } else {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].text, CAppStrings::Load(c.box));
      EXPECT_EQ(shown[0].type, static_cast<UINT>(MB_ICONEXCLAMATION | MB_OK));
    }
    EXPECT_EQ(user.m_bLoginAtStart, c.loginAtStart);
    // A wrong password leaves the record as it was; an unknown one becomes
    // the typed text for the run.
    EXPECT_EQ(user.m_strPassword, c.known && !c.right ? kPassword : typed);

    EXPECT_EQ(std::filesystem::exists(config.File()), c.fileWritten);
    if (c.fileWritten) {
      CYVRegistry registry;
      // The default 7 is neither 0 nor 1, so a missing value fails the check: the kRefusing row
      // expects a 0 really written to the file.
      EXPECT_EQ(registry.GetDWord("User Login", "bLoginAtStart", 7), static_cast<DWORD>(c.loginAtStart));
      EXPECT_EQ(registry.GetString("User Login", "Login", ""), "jos\xE9");
      EXPECT_EQ(readAll(config.File()).find("OuvreToi"), std::string::npos);
    }
    auto secrets = m_store->Secrets();
    // count comes first, so the [] lookup runs only for a key that is there and adds no empty
    // entry.
    EXPECT_EQ(secrets.count("User Login/Password") == 1 && secrets["User Login/Password"] == kPassword,
              c.secretKept);
  }
}

// The right password is typed and the box ticked each time, so OK would have saved; leaving any
// other way must show no message and write no file.
TEST_F(LoginDialog, CancelClosingAndEscapeGiveNoOk) {
  const std::vector<std::function<void(QDialog&)>> ways = {
      [](QDialog& d) { control<QPushButton>(d, "ctl_2")->click(); },
      [](QDialog& d) { d.close(); },
      [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
  };
  for (std::size_t i = 0; i < ways.size(); ++i) {
    yvtest::PrivateConfig config;
    CInfosClient user;
    user.m_strPassword = kPassword;
    user.m_bPasswordKnown = true;
    BoxRecorder boxes;
    CModalRunner::SetRunner([&](QDialog& d) {
      yvtest::TypeText(control<QLineEdit>(d, "ctl_1107"), QString::fromLatin1(kPassword.c_str()));
      control<QCheckBox>(d, "ctl_1162")->setChecked(true);
      // The runner uses the loop's locals by reference, which holds because DoModal runs it within
      // the same turn.
      ways[i](d);
      return d.result();
    });
    CDlgLogin dialog(user);
    EXPECT_EQ(dialog.DoModal(), QDialog::Rejected) << "way " << i;
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_FALSE(std::filesystem::exists(config.File()));
  }
}

TEST_F(LoginDialog, HasItsControlsWithTheTextsOfBothLanguages) {
  struct {
    UINT language;
    const char* remember;
    const char* password;
    const char* cancel;
  } table[] = {
      {CAppStrings::kFrench, "Mémoriser le mot de passe", "Mot de passe :", "Annuler"},
      {CAppStrings::kEnglish, "Do not ask again", "Password :", "Cancel"},
  };
  for (auto row : table) {
    // Set before the dialog is built, so its texts can be loaded in that language at any point
    // from construction on.
    CAppStrings::SetLanguage(row.language);
    CInfosClient user;
    user.m_strLogin = "jos\xE9";
    CDlgLogin dialog(user);
    QWidget* shownLogin = nullptr;
    CModalRunner::SetRunner([&](QDialog& d) {
      // Noted while the dialog runs and compared afterwards: the same pointer shows that the
      // controls outlive DoModal and can be examined once it has returned.
      shownLogin = control<QLineEdit>(d, "ctl_1057");
      return QDialog::Rejected;
    });
    dialog.DoModal();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Login"));
    auto* login = control<QLineEdit>(dialog, "ctl_1057");
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login, shownLogin);
    EXPECT_FALSE(login->isEnabled());
    // The record's Latin-1 byte E9 must appear as the real letter, so the expected text is given
    // in UTF-8.
    EXPECT_EQ(login->text(), QString::fromUtf8("josé"));
    auto* password = control<QLineEdit>(dialog, "ctl_1107");
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    auto* remember = control<QCheckBox>(dialog, "ctl_1162");
    ASSERT_NE(remember, nullptr);
    EXPECT_EQ(remember->text(), QString::fromUtf8(row.remember));
    EXPECT_FALSE(remember->isChecked());
    EXPECT_EQ(control<QPushButton>(dialog, "ctl_1")->text(), QStringLiteral("OK"));
    EXPECT_EQ(control<QPushButton>(dialog, "ctl_2")->text(), QString::fromUtf8(row.cancel));
    // The labels are looked for by text, whatever their names or order.
    QStringList labels;
    for (QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("Login :")));
    EXPECT_TRUE(labels.contains(QString::fromUtf8(row.password)));
  }
}
