/// @brief The restore against scripted servers: success, refusals, an unreachable server, a silent one.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/base/Packet.h"
#include "peerseek/CYVHeader.h"
#include "peerseek/RestoreMe.h"
#include "peerseek/ServerKinds.h"
#include "platform/RequestEvent.h"
#include "pluginapi/CInfosClient.h"
#include "tests/peerseek/Answers.h"
#include "tests/peerseek/ServerScript.h"

namespace {

using nettest::ProcessScope;
using peertest::answerBytes;
using peertest::ServerScript;
using Clock = std::chrono::steady_clock;

// Builds the typed-in record each test starts from. The status begins at -2, a value neither
// outcome writes: a restore ends at 1 and a refusal at 0, so a status still at -2 shows that the
// call left it alone.
CInfosClient recordFor(const std::string& server) {
  CInfosClient r;
  r.m_strServer = server;
  r.m_nRequestStatus = -2;
  r.m_strLogin = "alice";
  r.m_strEmail = "alice@example.org";
  r.m_strPassword = "pw";
  r.m_nSpeed = 2;
  r.m_strCity = "Lyon";
  return r;
}

/// The fields a restore may write.
std::string describe(const CInfosClient& r) {
  return "status=" + std::to_string(r.m_nRequestStatus) + " uid=" + std::to_string(r.m_nUID) + " " + r.m_strLogin +
         " " + r.m_strEmail + " " + r.m_strFirstName + " " + r.m_strCity + " " + r.m_strGroup + " " +
         r.m_strPassword + (r.m_bRestored ? " restored" : "");
}

TEST(RestoreMe, TheServersRecordIsWrittenAndMarkedRestoredFromOneRequestOnAPlainPipe) {
  ProcessScope process;
  // The false argument makes the script read the request as the very first bytes. A login greeting
  // sent ahead of it would be taken for the request itself, and the field checks below would fail.
  ServerScript server(
      [](const std::string&) {
        return std::vector<std::string>{answerBytes(YVSRV_MY_INFOS, peertest::numberedInfos(5))};
      },
      false);
  // The record starts with alice and Lyon, so t1, t2 and t8 in the result prove overwriting, while
  // pw has to survive.
  CInfosClient record = recordFor(server.address());
  yv::RequestEvent* event = yv::RequestEvent::Create();
  EXPECT_TRUE(restoreMe(&record, event));
  // A zero wait gives no time for a late signal: the event must already be set when restoreMe
  // returns.
  EXPECT_TRUE(event->Wait(0));
  event->Release();
  // The 13 texts in the answer's order; the password stays the typed one.
  EXPECT_EQ(describe(record), "status=1 uid=5 t1 t2 t3 t8 t13 pw restored");

  // The script stores what it saw only after its connection ends, on its own thread, which can be
  // later than the return of restoreMe. Without this wait, at(0) could find an empty list.
  ASSERT_TRUE(server.waitEnded(1));
  EXPECT_TRUE(server.seen().at(0).closedByClient);
  // The fields are read back in the order they were written: type name, header object, then the
  // request's own values. The packet belongs to the test, which releases it at the end.
  xnf::base::Packet* request = peertest::packetOf(server.seen().at(0).request);
  xnf::base::String type;
  request->readString(type);
  EXPECT_EQ(peertest::text(type), "CYVHeader");
  CYVHeader header;
  request->readObject(header);
  EXPECT_EQ(header.getFct(), YVSRV_RESTORE_ME);
  EXPECT_EQ(header.getVersion().toString(), "2.0.0.0");
  EXPECT_EQ(header.getId(), xnf::base::emptyUser());
  xnf::base::String login, email, password, ip;
  // Both start at 9 so that a read that stores nothing cannot pass for the expected 2 and 0.
  std::uint32_t speed = 9, zero = 9;
  request->readString(login);
  request->readDword(speed);
  request->readString(email);
  request->readString(password);
  request->readDword(zero);
  request->readString(ip);
  EXPECT_EQ(peertest::text(login) + " " + std::to_string(speed) + " " + peertest::text(email) + " " +
                peertest::text(password) + " " + std::to_string(zero),
            "alice 2 alice@example.org pw 0");
  EXPECT_FALSE(peertest::text(ip).empty());
  request->release();
}

/// Anything but the record, and a refused record, leave the record's texts
/// and its restored flag: the status tells the refusal.
TEST(RestoreMe, AnyOtherAnswerOrARefusedRecordIsFalseAndLeavesTheRecord) {
  struct Case {
    const char* name;
    std::string answer;
  };
  // The last case uses the same answer kind as the successful test and differs only in its uid, 0
  // instead of 5, so the uid alone turns the record into a refusal.
  for (const Case& c : {Case{"registered", answerBytes(YVSRV_REGISTERED, peertest::dwords({7}))},
                        Case{"error", answerBytes(YVSRV_ERROR,
                                                  [](xnf::base::Packet& p) { p.writeString(xnf::base::String("non")); })},
                        Case{"uid 0", answerBytes(YVSRV_MY_INFOS, peertest::numberedInfos(0))}}) {
    SCOPED_TRACE(c.name);
    ProcessScope process;
    // The answerer holds c by reference and runs on the server's side. That works because the list
    // of cases lives for the whole loop and the server ends with each pass.
    ServerScript server([&c](const std::string&) { return std::vector<std::string>{c.answer}; }, false);
    CInfosClient record = recordFor(server.address());
    yv::RequestEvent* event = yv::RequestEvent::Create();
    EXPECT_FALSE(restoreMe(&record, event));
    EXPECT_TRUE(event->Wait(0));
    event->Release();
    // The status has moved from -2 to 0, unlike in the tests without an answer, where it stays at
    // -2.
    EXPECT_EQ(describe(record), "status=0 uid=0 alice alice@example.org  Lyon  pw");
  }
}

TEST(RestoreMe, AServerThatNeverAnswersTheConnectionGivesFalseAfterTheOpenWait) {
  ProcessScope process;
  nettest::HeldProxy proxy;  // takes the connection and never completes it
  CInfosClient record = recordFor("127.0.0.1:9:tcp");
  const std::string before = describe(record);
  yv::RequestEvent* event = yv::RequestEvent::Create();
  const auto start = Clock::now();
  EXPECT_FALSE(restoreMe(&record, event));
  const auto took = Clock::now() - start;
  // The lower bound shows that the wait really ran out instead of failing early, with 100 ms of
  // slack for timing. The upper one leaves 4 s for a slow machine.
  EXPECT_GE(took, std::chrono::milliseconds(kRestoreOpenWaitMs - 100));
  EXPECT_LT(took, std::chrono::milliseconds(kRestoreOpenWaitMs + 4000));
  EXPECT_TRUE(event->Wait(0));
  event->Release();
  EXPECT_EQ(describe(record), before);
}

TEST(RestoreMe, ASilentServerGivesFalseAfterTheBoundedAnswerWait) {
  ProcessScope process;
  // An empty list of answers means the request is read and the connection stays open, so only the
  // client's own time limit can end the call.
  ServerScript server([](const std::string&) { return std::vector<std::string>{}; }, false);
  CInfosClient record = recordFor(server.address());
  const std::string before = describe(record);
  yv::RequestEvent* event = yv::RequestEvent::Create();
  const auto start = Clock::now();
  EXPECT_FALSE(restoreMe(&record, event));
  const auto took = Clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(kRestoreAnswerWaitMs - 100));
  EXPECT_LT(took, std::chrono::milliseconds(kRestoreAnswerWaitMs + 4000));
  EXPECT_TRUE(event->Wait(0));
  event->Release();
  EXPECT_EQ(describe(record), before);
  ASSERT_TRUE(server.waitEnded(1));
  // Giving up must also close the pipe. The script watches for the close for 20 s after the
  // request, so an answer wait raised to that length would make this check fail.
  EXPECT_TRUE(server.seen().at(0).closedByClient);
}

TEST(RestoreMe, ARefusedConnectionGivesFalseAtOnceWithTheEventSet) {
  ProcessScope process;
  CInfosClient record = recordFor("127.0.0.1:" + std::to_string(nettest::refusingPort()) + ":tcp");
  const std::string before = describe(record);
  yv::RequestEvent* event = yv::RequestEvent::Create();
  EXPECT_FALSE(restoreMe(&record, event));
  EXPECT_TRUE(event->Wait(0));
  event->Release();
  // The record is unchanged, status included, so the second call below starts from the same input.
  EXPECT_EQ(describe(record), before);
  // Without an event as well.
  EXPECT_FALSE(restoreMe(&record, nullptr));
}

}  // namespace
