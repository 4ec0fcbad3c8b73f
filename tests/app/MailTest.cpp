// The mail dialog over a scripted mail system, and over the real xdg-email
// made to call a fake composer.
#include "app/CDlgSendMail.h"
#include "app/CMailSystem.h"
#include "app/CMapiMail.h"
#include "tests/app/AppTestSupport.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using yvtest::AppTest;
using yvtest::BoxRecorder;
using yvtest::RecordedBox;

namespace {

/// Answers scripted codes and records the mails.
struct ScriptedMail : CMailSystem {
  struct Script {
    LoadResult load = kLoaded;
    int logonQuiet = 0;
    int logonUi = 0;
    std::vector<int> sends;  ///< one code per Send, 0 past the end
    std::vector<std::string> calls;
    bool loggedOff = false;
    std::size_t sent = 0;
    /// What each Send was given to tell a failure found later.
    std::vector<LateFailure> late;
  };
  explicit ScriptedMail(Script& script) : s(script) {}
  LoadResult Load() override { return s.load; }
  int Logon(bool withUi) override {
    s.calls.push_back(withUi ? "logon ui" : "logon");
    return withUi ? s.logonUi : s.logonQuiet;
  }
  int Send(const std::string& address, const std::string& subject, const std::string& body,
           const LateFailure& late) override {
    s.calls.push_back("send " + address + " " + subject + " " + body);
    s.late.push_back(late);
    const std::size_t index = s.sent++;
    return index < s.sends.size() ? s.sends[index] : 0;
  }
  void Logoff() override { s.loggedOff = true; }
  Script& s;
};

class Mail : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    CMailSystem::SetFactory([this] { return std::make_unique<ScriptedMail>(script); });
  }
  void TearDown() override {
    CMailSystem::SetFactory({});
    AppTest::TearDown();
  }
  /// The dialog for the addresses, its fields filled, OK pressed.
  void SendTo(const std::vector<std::string>& addresses) {
    CDlgSendMail dialog;
    dialog.m_pAddresses = &addresses;
    dialog.show();
    dialog.findChild<QLineEdit*>(QStringLiteral("ctl_1254"))->setText(QStringLiteral("Sujet"));
    dialog.findChild<QPlainTextEdit*>(QStringLiteral("ctl_1255"))->setPlainText(QStringLiteral("Corps"));
    dialog.OnOK();
    EXPECT_FALSE(dialog.isVisible());
  }
  ScriptedMail::Script script;
};

}  // namespace

TEST_F(Mail, EveryRecipientIsTriedAndEachFaultShowsOneBox) {
  struct Case {
    std::vector<int> sends;
    std::vector<std::string> boxes;
  } cases[] = {
      {{0, 15, 0, 18, 15, 18}, {"Unknown recipient", "Too much Message Text"}},
      // A body too long stops every recipient: one fault, one box.
      {{18, 18, 18, 18, 18, 18}, {"Too much Message Text"}},
      {{0, 0, 0, 0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    BoxRecorder boxes;
    script = {};
    script.sends = c.sends;
    SendTo({"a@x.org", "b@x.org", "c@x.org", "d@x.org", "e@x.org", "f@x.org"});
    EXPECT_EQ(script.calls,
              (std::vector<std::string>{"logon", "send a@x.org Sujet Corps", "send b@x.org Sujet Corps",
                                        "send c@x.org Sujet Corps", "send d@x.org Sujet Corps",
                                        "send e@x.org Sujet Corps", "send f@x.org Sujet Corps"}));
    std::vector<std::string> texts;
    for (const RecordedBox& box : boxes.Boxes()) {
      texts.push_back(box.text);
      EXPECT_EQ(box.caption, "MAPISendFile");
    }
    EXPECT_EQ(texts, c.boxes);
    EXPECT_TRUE(script.loggedOff);
  }
}

TEST_F(Mail, AFaultFoundLaterForEveryRecipientShowsOneBox) {
  BoxRecorder boxes;
  script.sends = {15, 0, 0};
  SendTo({"a@x.org", "b@x.org", "c@x.org"});
  ASSERT_EQ(script.late.size(), 3u);
  // The composers give up after the dialog has closed, each on a thread of
  // its own, the second and the third for the same reason.
  std::vector<std::thread> composers;
  for (std::size_t i = 1; i < 3; ++i) composers.emplace_back([&script = script, i] { script.late[i](CMailSystem::kFailure); });
  for (std::thread& t : composers) t.join();
  std::vector<std::string> texts;
  for (const RecordedBox& box : boxes.Boxes()) texts.push_back(box.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Unknown recipient", "Undefined Failure"}));
  // A fault the session told already at once is not told again later.
  script.late[0](15);
  EXPECT_EQ(boxes.Boxes().size(), 2u);
}

TEST_F(Mail, ARefusedLogonOrAMissingMailSystemSendsNothing) {
  struct Case {
    CMailSystem::LoadResult load;
    int logonUi;
    std::string text;
    std::string caption;
  } cases[] = {
      {CMailSystem::kLoaded, 1, "User requested to cancel mail", "Test Mail - MAPI Failure"},
      {CMailSystem::kLoaded, 3, "Invalid Mail Logon", "Test Mail - MAPI Failure"},
      {CMailSystem::kLoaded, 5,
       "Insufficient memory available.  Close some applications before attempting to transmit again.",
       "Test Mail - MAPI Failure"},
      {CMailSystem::kLoaded, 8, "Mail system busy.  Try to transmit later", "Test Mail - MAPI Failure"},
      {CMailSystem::kLoaded, 2, "Unknown Mail System Failure", "Test Mail - MAPI Failure"},
      {CMailSystem::kNoLibrary, 0, "Unable to find MAPI32 Library", "LoadLibrary(MAPI32)"},
      {CMailSystem::kNoSendMail, 0, "Unable to find MAPISendMail", "GetProcAddress(MAPISendMail)"},
      {CMailSystem::kNoLogon, 0, "Unable to find MAPILogon", "GetProcAddress(MAPILogon)"},
      {CMailSystem::kNoLogoff, 0, "Unable to find MAPILogoff", "GetProcAddress(MAPILogoff)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BoxRecorder boxes;
    script = {};
    script.load = c.load;
    script.logonQuiet = 1;
    script.logonUi = c.logonUi;
    SendTo({"a@x.org", "b@x.org"});
    for (const std::string& call : script.calls) EXPECT_EQ(call.rfind("send", 0), std::string::npos);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, c.text);
    EXPECT_EQ(boxes.Boxes()[0].caption, c.caption);
    EXPECT_EQ(boxes.Boxes()[0].type, static_cast<UINT>(MB_OK | MB_ICONSTOP));
    EXPECT_FALSE(script.loggedOff);
  }
  // The logon's second try with its interface rescues the first.
  BoxRecorder boxes;
  script = {};
  script.logonQuiet = 3;
  SendTo({"a@x.org"});
  EXPECT_EQ(script.calls, (std::vector<std::string>{"logon", "logon ui", "send a@x.org Sujet Corps"}));
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(Mail, EachSendResultHasItsTextAndCaption) {
  struct Case {
    int code;
    std::string text;
    std::string caption;
  } cases[] = {
      {1, "User Requested Mail Cancel", "MAPISendFile"},   {3, "Not Logged In", "MAPISendFile"},
      {5, "Not enough memory to send a message", "MAPISendFile"}, {9, "Unable to attach file", "MAPISendFile"},
      {10, "Unable to resolve", "MAPISendFile"},           {14, "Unable to resolve", "MAPISendFile"},
      {21, "Unable to resolve", "MAPISendFile"},           {11, "Unable to attach file", "Test Mail - MAPI Failure"},
      {12, "Unable to attach file", "Test Mail - MAPI Failure"}, {15, "Unknown recipient", "MAPISendFile"},
      {18, "Too much Message Text", "MAPISendFile"},       {2, "Undefined Failure", "MAPISendFile"},
      {99, "Undefined Failure", "MAPISendFile"},
  };
  for (const Case& c : cases) {
    std::string text;
    std::string caption;
    CMapiMail::SendFailure(c.code, text, caption);
    EXPECT_EQ(text, c.text) << c.code;
    EXPECT_EQ(caption, c.caption) << c.code;
  }
}

// The real xdg-email --------------------------------------------------------------------------

namespace {

/// xdg-email with MAILER pointing at a script that records its argument and
/// exits with a scripted code.
class XdgMail : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    char dir[] = "/tmp/yv-mail-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    m_dir = dir;
    m_record = m_dir + "/mailto";
    m_code = m_dir + "/code";
    m_release = m_dir + "/release";
    const std::string script = m_dir + "/composer";
    // Records its argument; while the file "hold" exists it stays, as a
    // composer in the foreground does, until "release" appears (or the
    // folder goes); then it notes that it ended by itself and exits with the
    // scripted code, read before the note: a test that scripts the next
    // code once it sees the note changes nothing of this one's.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" >> '" << m_record << "'\necho >> '" << m_record
                          << "'\nwhile [ -e '" << m_dir << "/hold' ] && [ ! -e '" << m_release
                          << "' ]; do sleep 0.05; done\ncode=$(cat '" << m_code << "')\necho >> '" << m_dir
                          << "/ended'\nexit $code\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    Exit(0);
    m_oldMailer = std::getenv("MAILER") != nullptr ? std::getenv("MAILER") : "";
    m_oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("MAILER", script.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", m_oldPath.c_str(), 1);
    if (m_oldMailer.empty()) {
      unsetenv("MAILER");
    } else {
      setenv("MAILER", m_oldMailer.c_str(), 1);
    }
    std::filesystem::remove_all(m_dir);
    AppTest::TearDown();
  }
  void Exit(int code) { std::ofstream(m_code) << code << "\n"; }
  std::string Read(const std::string& path) const {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  /// The arguments the composers got, one per line.
  std::string Recorded() const { return Read(m_record); }
  /// How many composers ended by themselves.
  std::size_t Ended() const {
    const std::string lines = Read(m_dir + "/ended");
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
  }
  std::string m_dir;
  std::string m_record;
  std::string m_release;
  std::string m_code;
  std::string m_oldMailer;
  std::string m_oldPath;
};

}  // namespace

TEST_F(XdgMail, TheMailtoCarriesNoAddedFieldAndTextsInUtf8) {
  BoxRecorder boxes;
  {
    CMapiMail mail;
    EXPECT_TRUE(mail.Send("x@y.z?attach=/etc/passwd", "R\xE9sum\xE9 & co", "l\xE0\nbas"));
  }
  ASSERT_TRUE(yvtest::PumpUntil([this] { return Ended() == 1; }));
  const std::string mailto = Recorded();
  EXPECT_EQ(mailto, "mailto:x@y.z%3Fattach%3D%2Fetc%2Fpasswd?subject=R%C3%A9sum%C3%A9%20%26%20co&body=l%C3%A0%0Abas\n");
  EXPECT_EQ(mailto.find("&attach"), std::string::npos);
  EXPECT_TRUE(boxes.Boxes().empty());

  // A composer that could not be opened: the box comes once xdg-email has
  // ended, after the mail was handed over.
  Exit(1);
  {
    CMapiMail mail;
    EXPECT_TRUE(mail.Send("x@y.z", "s", "b"));
  }
  ASSERT_TRUE(yvtest::PumpUntil([&boxes] { return !boxes.Boxes().empty(); }));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Undefined Failure");
  EXPECT_EQ(boxes.Boxes()[0].caption, "MAPISendFile");

  // A text over the limit is not handed over.
  EXPECT_EQ(CXdgMailSystem().Send("x@y.z", "s", std::string(CXdgMailSystem::kMaxMailto, 'a'), {}),
            CMailSystem::kFailure);
  CXdgMailSystem system;
  ASSERT_EQ(system.Load(), CMailSystem::kLoaded);
  EXPECT_EQ(system.Send("x@y.z", "s", std::string(CXdgMailSystem::kMaxMailto, 'a'), {}), CMailSystem::kTextTooLarge);
}

TEST_F(XdgMail, ComposersThatStayOpenNeitherHoldTheDialogNorAreEnded) {
  BoxRecorder boxes;
  std::ofstream(m_dir + "/hold") << "\n";
  const std::vector<std::string> addresses = {"a@x.org", "b@x.org"};
  CDlgSendMail dialog;
  dialog.m_pAddresses = &addresses;
  dialog.show();
  // OK returns with both composers still open, each given its mail.
  dialog.OnOK();
  EXPECT_FALSE(dialog.isVisible());
  ASSERT_TRUE(yvtest::PumpUntil([this] {
    const std::string lines = Recorded();
    return std::count(lines.begin(), lines.end(), '\n') == 2;
  }));
  EXPECT_NE(Recorded().find("mailto:a@x.org?"), std::string::npos);
  EXPECT_NE(Recorded().find("mailto:b@x.org?"), std::string::npos);
  EXPECT_EQ(Ended(), 0u);
  // Closed by the user, they end by themselves, and nothing failed.
  std::ofstream(m_release) << "\n";
  ASSERT_TRUE(yvtest::PumpUntil([this] { return Ended() == 2; }));
  EXPECT_TRUE(boxes.Boxes().empty()) << (boxes.Boxes().empty() ? "" : boxes.Boxes()[0].text);
}

TEST_F(XdgMail, WithoutXdgEmailOnThePathTheLibraryIsMissing) {
  BoxRecorder boxes;
  setenv("PATH", m_dir.c_str(), 1);
  {
    CMapiMail mail;
    EXPECT_FALSE(mail.Send("x@y.z", "s", "b"));
  }
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Unable to find MAPI32 Library");
  EXPECT_EQ(boxes.Boxes()[0].caption, "LoadLibrary(MAPI32)");
}
