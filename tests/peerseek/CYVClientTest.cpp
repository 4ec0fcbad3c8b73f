/// @brief The central-server client against a scripted server: request bytes, every answer, refusals, late answers.
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/CYVDocument.h"
#include "net/base/Packet.h"
#include "net/base/SharedLockGuard.h"
#include "net/base/Socket.h"
#include "peerseek/CYVClient.h"
#include "peerseek/CYVHeader.h"
#include "peerseek/RequestEventRef.h"
#include "peerseek/ServerKinds.h"
#include "platform/RequestEvent.h"
#include "pluginapi/CInfosClient.h"
#include "tests/peerseek/Answers.h"
#include "tests/peerseek/ClientNode.h"
#include "tests/peerseek/ServerScript.h"

namespace {

using nettest::eventually;
using nettest::ProcessScope;
using peertest::answerBytes;
using peertest::ClientNode;
using peertest::ServerScript;

using Request = void (CYVClient::*)(CInfosClient*, RequestEventRef);

/// The fields of the record that an answer may touch, in one line.
std::string describe(const CInfosClient& r) {
  std::string out = "status=" + std::to_string(r.m_nRequestStatus) + " uid=" + std::to_string(r.m_nUID);
  for (const std::string* text :
       {&r.m_strLogin, &r.m_strEmail, &r.m_strFirstName, &r.m_strLastName, &r.m_strCompany, &r.m_strAddress,
        &r.m_strZip, &r.m_strCity, &r.m_strCountry, &r.m_strWeb, &r.m_strPhone, &r.m_strUserInfo, &r.m_strGroup,
        &r.m_strPassword}) {
    out += " " + *text;
  }
  return out + (r.m_bRestored ? " restored" : "");
}

/// A record as the program hands it over: status preset, every text set.
void fill(CInfosClient& r) {
  r.m_nRequestStatus = -2;
  r.m_nUID = 3;
  r.m_nSpeed = 3;
  for (std::string* text : {&r.m_strLogin, &r.m_strEmail, &r.m_strFirstName, &r.m_strLastName, &r.m_strCompany,
                            &r.m_strAddress, &r.m_strZip, &r.m_strCity, &r.m_strCountry, &r.m_strWeb,
                            &r.m_strPhone, &r.m_strUserInfo, &r.m_strGroup}) {
    *text = "old";
  }
  r.m_strPassword = "s3cret";
}

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string be16(std::uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string field(const std::string& bytes) { return be32(static_cast<std::uint32_t>(bytes.size())) + bytes; }

/// The request's header, read back from its bytes.
CYVHeader headerOf(const std::string& request) {
  xnf::base::Packet* packet = peertest::packetOf(request);
  xnf::base::String type;
  packet->readString(type);
  CYVHeader header;
  packet->readObject(header);
  packet->release();
  return header;
}

TEST(CYVClient, AWakeUpIsTheGreetingThenOneMessageOfTheHeaderAndTheRecordsFieldsInOrder) {
  ProcessScope process;
  ServerScript server([](const std::string&) { return std::vector<std::string>{answerBytes(YVSRV_OK)}; });
  ClientNode node(server.address());
  node.base.AddItem(new CYVDocument(&node.base));
  node.base.AddItem(new CYVDocument(&node.base));
  CInfosClient record;
  record.m_nUID = 7;
  record.m_nSpeed = 3;
  record.m_strPassword = "s3cret";
  node.client.wakeUp(&record, RequestEventRef());
  ASSERT_TRUE(server.waitRequests(1));
  const std::string request = server.requests().at(0);
  const std::uint32_t msg = headerOf(request).getMsg();
  // The process's own address, as the socket layer decided it at load.
  xnf::base::String ip;
  {
    xnf::base::SharedLockGuard guard(xnf::base::Socket::getMutex());
    xnf::base::Socket::getLocalIp(ip);
  }

  const std::string expected = be32(0) + be16(17) + "SWWWWSDWWDSDDSDSD" + field("CYVHeader") +  //
                               be16(2) + be16(0) + be16(0) + be16(0) +                          // version
                               field("YV-public/7") + be32(0x0A000007) + be16(4000) + be16(1) +  // user
                               be32(msg) + field(std::string(1, '\x02')) +                       // number, kind
                               be32(7) + be32(3) + field("s3cret") + be32(0) + field(ip.toCString()) + be32(2);
  EXPECT_EQ(request, expected);
  ASSERT_TRUE(server.waitEnded(1));
  EXPECT_EQ(server.seen().at(0).greeting, peertest::greetingBytes());
}

TEST(CYVClient, TwoRequestsInFlightUseTwoPipesAndConsecutiveNumbers) {
  ProcessScope process;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ServerScript server([released](const std::string&) {
    released.wait();
    return std::vector<std::string>{answerBytes(YVSRV_OK)};
  });
  ClientNode node(server.address());
  CInfosClient first;
  CInfosClient second;
  node.client.statQuery(&first, RequestEventRef());
  node.client.statQuery(&second, RequestEventRef());
  // Both wait for their answers at once, each on its own connection.
  ASSERT_TRUE(server.waitRequests(2));
  EXPECT_EQ(node.requests(), 2);
  release.set_value();
  ASSERT_TRUE(server.waitEnded(2));
  const std::vector<std::string> requests = server.requests();
  const std::uint32_t a = headerOf(requests.at(0)).getMsg();
  const std::uint32_t b = headerOf(requests.at(1)).getMsg();
  EXPECT_EQ(std::max(a, b) - std::min(a, b), 1u);
  EXPECT_TRUE(eventually([&] { return node.requests() == 0; }));
}

/// Every answer kind on a request: what it writes into the record and the
/// base, what the listener hears and in which order (all on "callback"),
/// the event signalled once, and the pipe released after the answer.
TEST(CYVClient, EachAnswerWritesItsFieldsTellsTheListenerSignalsAndReleasesThePipe) {
  struct Case {
    const char* name;
    Request request;
    std::string answer;
    std::function<void(CInfosClient&)> change;
    std::vector<std::string> calls;
    std::int32_t users, online, documents;
  };
  const auto infos = [](CInfosClient& r) {
    r.m_nRequestStatus = 1;
    r.m_nUID = 5;
    std::string* const order[] = {&r.m_strLogin,   &r.m_strEmail,   &r.m_strFirstName, &r.m_strLastName,
                                  &r.m_strCompany, &r.m_strAddress, &r.m_strZip,       &r.m_strCity,
                                  &r.m_strCountry, &r.m_strWeb,     &r.m_strPhone,     &r.m_strUserInfo,
                                  &r.m_strGroup};
    for (int i = 0; i < 13; ++i) *order[i] = "t" + std::to_string(i + 1);
  };
  const std::vector<Case> cases = {
      {"registered 0", &CYVClient::wakeUp, answerBytes(YVSRV_REGISTERED, peertest::dwords({0})),
       [](CInfosClient& r) { r.m_nRequestStatus = 0; }, {"onRegistered 0"}, 0, 0, 0},
      {"registered 7", &CYVClient::wakeUp, answerBytes(YVSRV_REGISTERED, peertest::dwords({7})),
       [](CInfosClient& r) {
         r.m_nRequestStatus = 1;
         r.m_nUID = 7;
       },
       {"onRegistered 0"}, 0, 0, 0},
      {"stats", &CYVClient::statQuery, answerBytes(YVSRV_STATS, peertest::dwords({10, 3, 250})),
       [](CInfosClient&) {},
       {"onLog R\xE9" "cup\xE9ration des statistiques", "onLog Utilisateurs Offline:7 / Online:3",
        "onLog Nombre de documents index\xE9s:250", "onStats 2"},
       10, 3, 250},
      {"my infos 5", &CYVClient::updateMyInfos, answerBytes(YVSRV_MY_INFOS, peertest::numberedInfos(5)), infos,
       {"onMyInfos 4"}, 0, 0, 0},
      {"my infos 0", &CYVClient::updateMyInfos, answerBytes(YVSRV_MY_INFOS, peertest::numberedInfos(0)),
       [](CInfosClient& r) { r.m_nRequestStatus = 0; }, {"onMyInfos 4"}, 0, 0, 0},
      {"error", &CYVClient::asleep,
       answerBytes(YVSRV_ERROR, [](xnf::base::Packet& p) { p.writeString(xnf::base::String("Refus")); }),
       [](CInfosClient& r) { r.m_nRequestStatus = 0; }, {"onLog Refus", "onError 1"}, 0, 0, 0},
      {"ok", &CYVClient::asleep, answerBytes(YVSRV_OK), [](CInfosClient& r) { r.m_nRequestStatus = 1; },
       {"onOk 1"}, 0, 0, 0},
      {"unknown kind", &CYVClient::wakeUp, answerBytes(99, peertest::dwords({7})), [](CInfosClient&) {}, {}, 0, 0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessScope process;
    ServerScript server([&c](const std::string&) { return std::vector<std::string>{c.answer}; });
    ClientNode node(server.address());
    CInfosClient record;
    fill(record);
    CInfosClient expected = record;
    c.change(expected);
    yv::RequestEvent* event = yv::RequestEvent::Create();
    (node.client.*c.request)(&record, RequestEventRef::Share(event));
    ASSERT_TRUE(event->Wait(20000));
    EXPECT_EQ(describe(record), describe(expected));
    EXPECT_EQ(node.base.m_nStatUsers, c.users);
    EXPECT_EQ(node.base.m_nStatOnline, c.online);
    EXPECT_EQ(node.base.m_nStatDocuments, c.documents);
    // The server sees its end close: the request let its pipe go.
    ASSERT_TRUE(server.waitEnded(1));
    EXPECT_TRUE(server.seen().at(0).closedByClient);
    EXPECT_TRUE(eventually([&] { return node.requests() == 0; }));
    peertest::onCallback([] {});  // the listener calls were posted before the signal
    EXPECT_EQ(node.listener.calls(), c.calls);
    EXPECT_FALSE(event->Wait(0));  // signalled once
    event->Release();
  }
}

TEST(CYVClient, ARefusedConnectionSignalsNothingAndTheRequestIsUnlisted) {
  ProcessScope process;
  ClientNode node("127.0.0.1:" + std::to_string(nettest::refusingPort()) + ":tcp");
  CInfosClient record;
  fill(record);
  const std::string before = describe(record);
  yv::RequestEvent* event = yv::RequestEvent::Create();
  node.client.wakeUp(&record, RequestEventRef::Share(event));
  EXPECT_TRUE(eventually([&] { return node.requests() == 0; }));
  EXPECT_FALSE(event->Wait(200));
  EXPECT_EQ(describe(record), before);
  EXPECT_TRUE(node.listener.calls().empty());
  // The request let its reference go: this one is the last.
  event->Release();
}

TEST(CYVClient, WithoutAServerConnectionNothingIsSentAndNoRequestStaysListed) {
  ProcessScope process;
  CYVWorkSpace base;
  peertest::RecordingListener listener;
  xnf::framework::Domain domain;
  domain.getDomainInfo().setLocalAddress(nettest::loopbackPeer(0));
  domain.open();
  CYVClient client(&listener, &base);
  domain.addDomainComponent(&client);
  CInfosClient record;
  yv::RequestEvent* event = yv::RequestEvent::Create();
  client.wakeUp(&record, RequestEventRef::Share(event));
  std::int32_t listed = -1;
  peertest::onCallback([&] { listed = client.getRequestCount(); });
  EXPECT_EQ(listed, 0);
  EXPECT_FALSE(event->Wait(0));
  event->Release();
  domain.removeDomainComponent(&client);
  domain.close();
}

TEST(CYVClient, AnUnreadableAnswerIsIgnoredAndThePipeGoesOnReadingTheNextOne) {
  ProcessScope process;
  // Statistics with two of their three numbers, then a whole answer.
  ServerScript server([](const std::string&) {
    return std::vector<std::string>{answerBytes(YVSRV_STATS, peertest::dwords({10, 3})),
                                    answerBytes(YVSRV_REGISTERED, peertest::dwords({7}))};
  });
  ClientNode node(server.address());
  CInfosClient record;
  fill(record);
  yv::RequestEvent* event = yv::RequestEvent::Create();
  node.client.wakeUp(&record, RequestEventRef::Share(event));
  ASSERT_TRUE(event->Wait(20000));
  EXPECT_EQ(node.base.m_nStatUsers, 0);
  EXPECT_EQ(record.m_nUID, 7u);
  EXPECT_TRUE(node.listener.waitCalls(1));
  EXPECT_EQ(node.listener.calls(), std::vector<std::string>{"onRegistered 0"});
  event->Release();
}

/// The program's wait ends first: it abandons the event and frees its
/// working record at once. The answer that comes later writes nothing and
/// signals nothing; neither a second answer, the pipe's close nor the
/// client's end touches the record or the event again (ASan watches the
/// freed record; the leak check, that the plug-in let its reference go).
TEST(CYVClient, ALateAnswerAfterTheWaiterGaveUpTouchesNeitherTheRecordNorTheEvent) {
  ProcessScope process;
  std::promise<void> late;
  std::shared_future<void> released = late.get_future().share();
  ServerScript server([released](const std::string&) {
    released.wait();
    return std::vector<std::string>{answerBytes(YVSRV_MY_INFOS, peertest::numberedInfos(5)),
                                    answerBytes(YVSRV_OK)};
  });
  ClientNode node(server.address());
  auto* record = new CInfosClient;
  fill(*record);
  yv::RequestEvent* event = yv::RequestEvent::Create();
  node.client.updateMyInfos(record, RequestEventRef::Share(event));
  ASSERT_TRUE(server.waitRequests(1));
  EXPECT_FALSE(event->Wait(100));
  event->Abandon();
  delete record;
  event->Release();

  late.set_value();
  ASSERT_TRUE(server.waitEnded(1));
  EXPECT_TRUE(server.seen().at(0).closedByClient);
  EXPECT_TRUE(eventually([&] { return node.requests() == 0; }));
  // The core still hears the answer; the second one reaches nobody.
  EXPECT_TRUE(node.listener.waitCalls(1));
  peertest::onCallback([] {});
  EXPECT_EQ(node.listener.calls(), std::vector<std::string>{"onMyInfos 4"});
  node.shutDown();
}

/// The client goes while a request waits for its answer: the request ends
/// unsignalled, its pipe closes and its reference to the event goes.
TEST(CYVClient, TheClientsEndWithARequestInFlightSignalsNothingAndLetsItsEventGo) {
  ProcessScope process;
  std::promise<void> never;
  std::shared_future<void> held = never.get_future().share();
  ServerScript server([held](const std::string&) {
    held.wait_for(std::chrono::seconds(1));
    return std::vector<std::string>{};
  });
  auto node = std::make_unique<ClientNode>(server.address());
  CInfosClient record;
  fill(record);
  const std::string before = describe(record);
  yv::RequestEvent* event = yv::RequestEvent::Create();
  node->client.wakeUp(&record, RequestEventRef::Share(event));
  ASSERT_TRUE(server.waitRequests(1));
  EXPECT_EQ(node->requests(), 1);
  node.reset();
  EXPECT_FALSE(event->Wait(0));
  EXPECT_EQ(describe(record), before);
  event->Release();
  ASSERT_TRUE(server.waitEnded(1));
  EXPECT_TRUE(server.seen().at(0).closedByClient);
}

}  // namespace
