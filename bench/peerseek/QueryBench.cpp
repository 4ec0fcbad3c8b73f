/// @brief A query answered over the peer network, one process per node on the loopback with the stand-in server:
/// the documents inserted per second at the asker while two nodes answer with 1,000 matching documents each, beside
/// a raw loopback connection between two processes carrying the same answer texts; the insertion's share of that
/// time; and the launch (the contact choice, one walk of the contacts) for bases of 1,000 and 10,000 contacts.
//
// Every node is the real plug-in, loaded as the program loads it. Each
// repetition makes its own network (server and answering nodes), so that
// no document is known or already sent; only the query and its answers
// are timed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QWidget>

#include "bench/core/BenchSupport.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "core/CYVWorkSpace.h"
#include "peerseek/CPeerQueryAnswerMessage.h"
#include "peerseek/CPeerQueryMessage.h"
#include "peerseek/CPeerSearchCore.h"
#include "platform/Messages.h"
#include "platform/RequestEvent.h"
#include "pluginapi/CInfosClient.h"
#include "tests/peerseek/PeerSeekBinding.h"
#include "tests/support/ThreadReceiver.h"

extern char** environ;

namespace {

constexpr int kDocuments = 1000;  // per answering node
constexpr int kAnswers = 2 * kDocuments;

std::uint16_t freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

/// A process running argv, its standard output and error to /dev/null, its
/// standard input a pipe it ends on; the first line it writes on
/// descriptor 3 is returned by ready().
class Child {
 public:
  explicit Child(std::vector<std::string> argv) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_stdin = in[1];
    m_out = out[0];
    if (spawned != 0) throw std::runtime_error("spawn");
  }
  ~Child() {
    ::close(m_stdin);
    ::close(m_out);
    ::kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  std::string ready() {
    std::string line;
    char c;
    while (::read(m_out, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

 private:
  pid_t m_pid = -1;
  int m_stdin = -1;
  int m_out = -1;
};

/// A main window that counts what the plug-in tells it.
struct Window {
  Window() {
    receiver.SetHandler([this](UINT msg, WPARAM, LPARAM) -> LRESULT {
      std::lock_guard<std::mutex> guard(lock);
      if (msg == WM_YV_DOCUMENT_INSERTED) ++inserted;
      if (msg == WM_YV_P2P_CONNECTED) connected = true;
      changed.notify_all();
      return 0;
    });
  }
  void waitFor(int answers) {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait_for(guard, std::chrono::seconds(60), [&] { return inserted >= answers; });
  }
  /// Its thread takes the plug-in's notices queued, as the program's does.
  yvtest::ThreadReceiver receiver{nullptr, true};
  std::mutex lock;
  std::condition_variable changed;
  int inserted = 0;
  bool connected = false;
};

/// A node of the plug-in: its base, its user, its connection.
struct Node {
  Node(const std::string& login, const std::string& server) : plugin(YV_PEERSEEK) {
    if (!plugin.loaded()) throw std::runtime_error(plugin.error());
    base.m_hWnd = window.receiver.Handle();
    root = new CYVCenterOfInterest(&base);
    root->m_strName = "Racine";
    base.m_pRoot = root;
    base.AddItem(root);
    jazz = new CYVCenterOfInterest(&base);
    jazz->m_nIdent = 1;
    jazz->m_strName = "Jazz";
    base.AddItem(jazz);
    root->SonAttach(jazz, true);
    base.m_nEnergyQry = 100;
    base.m_nNbCtcByQry = 3;
    me.m_strLogin = login;
    me.m_strPassword = "secret-" + login;
    me.m_strServer = server;
    std::string none;
    plugin.fSetProxyParams(false, false, &none, &none, &none);
    plugin.fInitialise(&base, &me);
  }
  ~Node() {
    plugin.close();
    base.m_hWnd = 0;
  }
  bool connect() {
    if (!plugin.fRestoreMeEx(&me, nullptr)) return false;
    yv::RequestEvent* event = yv::RequestEvent::Create();
    plugin.fConnectP2Pnetwork(&me, event);
    const bool answered = event->Wait(5000);
    event->Release();
    return answered && me.m_nRequestStatus == 1;
  }
  peertest::PeerSeekBinding plugin;
  Window window;
  CYVWorkSpace base;
  CYVCenterOfInterest* root = nullptr;
  CYVCenterOfInterest* jazz = nullptr;
  CInfosClient me;
};

/// A document about jazz with a word of its own, as the answering nodes
/// and the insertion measure hold them.
CYVDocument* Page(CYVWorkSpace& base, CYVItem* parent, const std::string& url, int i) {
  auto* page = new CYVDocument(&base);
  page->SetURL(url.c_str());
  page->m_strName = "page " + std::to_string(i);
  page->m_nDocType = YVDOC_HTML;
  std::string text = "jazz jazz jazz mot" + std::to_string(i);
  page->BuildProfile(text);
  base.AddItem(page);
  parent->SonAttach(page, false);
  return page;
}

/// The body of an answering node: its documents under its category Jazz,
/// connected, then "ready" on descriptor 3; it ends with its input.
int runNode(const std::string& login, const std::string& server) {
  Node node(login, server);
  for (int i = 0; i < kDocuments; ++i) Page(node.base, node.jazz, login + ".example/page" + std::to_string(i), i);
  const bool connected = node.connect();
  const std::string line = connected ? std::to_string(node.me.m_nUID) + "\n" : "0\n";
  if (::write(3, line.data(), line.size()) < 0) return 1;
  char byte;
  while (::read(0, &byte, 1) > 0) {
  }
  return 0;
}

/// The asker's query, its peer record made active on the plug-in's page.
CYVQuery* AskingQuery(Node& asker) {
  asker.base.m_hWnd = 0;
  CYVQuery* query = asker.base.NewQuery();
  query->m_strName = "JazzQ";
  query->m_strEquation = "jazz";
  query->m_nMinCommon = 20;
  std::string word = "jazz";
  query->m_pProfile->m_map.SetAt(asker.base.m_trie.AddWord(word), 1);
  asker.base.AddItem(query);
  asker.jazz->SonAttach(query, true);
  asker.base.m_hWnd = asker.window.receiver.Handle();
  asker.plugin.fNewParams(query);
  QWidget* page = nullptr;
  asker.plugin.fNewDialog(&page, nullptr);
  page->findChild<QCheckBox*>(QString("ctl_1236"))->setChecked(true);
  asker.plugin.fSetParams(query);
  delete page;
  return query;
}

void BM_QueryAnswered(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string server = "127.0.0.1:" + std::to_string(freePort()) + ":tcp";
    auto central = std::make_unique<Child>(std::vector<std::string>{YV_CENTRAL, "--listen", server});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto asker = std::make_unique<Node>("alpha", server);
    if (!asker->connect()) {
      state.SkipWithError("the asker could not connect");
      return;
    }
    std::vector<std::unique_ptr<Child>> nodes;
    for (const char* login : {"beta", "gamma"}) {
      nodes.push_back(std::make_unique<Child>(std::vector<std::string>{"/proc/self/exe", "--node", login, server}));
      const std::string uid = nodes.back()->ready();
      auto* contact = new CYVContact(&asker->base);
      contact->m_nUID = static_cast<std::uint32_t>(std::atoi(uid.c_str()));
      contact->m_nCIID = 1;
      contact->m_strName = std::string(login) + ":Jazz";
      std::string word = "jazz";
      contact->m_pProfile->m_map.SetAt(asker->base.m_trie.AddWord(word), 1);
      asker->base.AddItem(contact);
      asker->root->SonAttach(contact, true);
    }
    CYVQuery* query = AskingQuery(*asker);
    for (int i = 0; i < 500 && !(asker->plugin.fPresent(2) && asker->plugin.fPresent(3)); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    state.ResumeTiming();

    asker->plugin.fNewQuery(query, &asker->me);
    asker->window.waitFor(kAnswers);

    state.PauseTiming();
    if (asker->window.inserted < kAnswers) state.SkipWithError("answers missing");
    asker.reset();
    nodes.clear();
    central.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kAnswers);
}

/// The answer texts the nodes send, as frames.
std::vector<std::string> AnswerTexts() {
  CYVWorkSpace base;
  auto* root = new CYVCenterOfInterest(&base);
  base.m_pRoot = root;
  base.AddItem(root);
  std::vector<std::string> texts;
  std::vector<char> body(CPeerMessage::kBodyBufferSize);
  for (int i = 0; i < kAnswers; ++i) {
    CYVDocument* page = Page(base, root, "beta.example/page" + std::to_string(i), i);
    CPeerQueryAnswerMessage answer;
    answer.m_nQueryID = 40;
    answer.m_nSenderUID = 2;
    answer.m_strSenderName = "beta";
    answer.describe(base, page);
    const unsigned length = answer.write(body.data());
    xnf::base::String frame;
    CPeerSearchCore::buildFrame(YVMSG_QUERY_ANSWER, YVMODE_DEFAULT, body.data(), length, frame);
    texts.emplace_back(frame.data(), static_cast<std::size_t>(frame.length()));
  }
  return texts;
}

/// The same texts over a plain loopback connection from another process,
/// each behind its length.
void BM_RawConnection(benchmark::State& state) {
  const std::vector<std::string> texts = AnswerTexts();
  for (auto _ : state) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    ::listen(listener, 1);
    const pid_t writer = ::fork();
    if (writer == 0) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(1);
      for (const std::string& text : texts) {
        const std::uint32_t length = htonl(static_cast<std::uint32_t>(text.size()));
        if (::write(fd, &length, 4) != 4 || ::write(fd, text.data(), text.size()) < 0) ::_exit(1);
      }
      ::close(fd);
      ::_exit(0);
    }
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    std::string frame;
    int received = 0;
    for (;;) {
      std::uint32_t length = 0;
      if (::recv(fd, &length, 4, MSG_WAITALL) != 4) break;
      frame.resize(ntohl(length));
      if (::recv(fd, frame.data(), frame.size(), MSG_WAITALL) != static_cast<ssize_t>(frame.size())) break;
      ++received;
    }
    ::close(fd);
    ::close(listener);
    waitpid(writer, nullptr, 0);
    if (received != kAnswers) state.SkipWithError("texts missing");
  }
  state.SetItemsProcessed(state.iterations() * kAnswers);
}

/// The asker's own work per answer, without the network: a document made
/// from the answer, looked up by its address, added and filed under the
/// running query.
void BM_Insertion(benchmark::State& state) {
  const std::vector<std::string> texts = AnswerTexts();
  for (auto _ : state) {
    state.PauseTiming();
    auto base = std::make_unique<CYVWorkSpace>();
    auto* root = new CYVCenterOfInterest(base.get());
    base->m_pRoot = root;
    base->AddItem(root);
    CYVQuery* query = base->NewQuery();
    base->AddItem(query);
    root->SonAttach(query, true);
    query->m_nStatus = YVQUERY_RUNNING;
    state.ResumeTiming();
    for (const std::string& text : texts) {
      const std::unique_ptr<CPeerMessage> record =
          CPeerSearchCore::readReceived(2, xnf::base::String(text.data(), static_cast<std::int32_t>(text.size())),
                                        base.get());
      auto* answer = static_cast<CPeerQueryAnswerMessage*>(record.get());
      answer->m_nQueryID = static_cast<std::uint32_t>(query->m_nIdent);
      answer->insert(base.get());
    }
    state.PauseTiming();
    if (base->m_arDocuments.size() != static_cast<std::size_t>(kAnswers)) state.SkipWithError("not inserted");
    base.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kAnswers);
}

/// The launch over a base of that many contacts: the query's words, then
/// the contact choice.
void BM_Launch(benchmark::State& state) {
  CYVWorkSpace base;
  auto* root = new CYVCenterOfInterest(&base);
  base.m_pRoot = root;
  base.AddItem(root);
  base.m_nNbCtcByQry = 3;
  const std::vector<std::string> words = yvbench::FrenchLikeWords(200);
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    auto* contact = new CYVContact(&base);
    contact->m_nUID = static_cast<std::uint32_t>(i + 10);
    for (int w = 0; w < 20; ++w) {
      std::string word = words[static_cast<std::size_t>((i * 7 + w * 13) % 200)];
      contact->m_pProfile->m_map.SetAt(base.m_trie.AddWord(word), 1 + w);
    }
    base.AddItem(contact);
  }
  CInfosClient me;
  me.m_nUID = 1;
  for (auto _ : state) {
    CPeerQueryMessage query(YVMSG_QUERY);
    query.m_nForce = 100;
    query.m_lstWords.assign(words.begin(), words.begin() + 50);
    query.m_arWeights.assign(50, 3.0f);
    std::vector<std::unique_ptr<CPeerQueryMessage>> copies;
    query.chooseContacts(&base, &me, copies);
    benchmark::DoNotOptimize(copies.data());
  }
}

BENCHMARK(BM_QueryAnswered)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RawConnection)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_Insertion)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_Launch)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  // Every node says it is at the loopback address, so that nothing is
  // dialled beyond this machine's loopback.
  setenv("YV_LOCAL_IP", "127.0.0.1", 1);
  if (argc >= 4 && std::strcmp(argv[1], "--node") == 0) return runNode(argv[2], argv[3]);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  return yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter& r) {
    const auto perSecond = [](double ms) { return ms > 0 ? kAnswers / (ms / 1e3) : 0.0; };
    const double answered = perSecond(r.Time("BM_QueryAnswered"));
    const double raw = perSecond(r.Time("BM_RawConnection"));
    const double ratio = raw > 0 ? answered / raw : 0.0;
    constexpr double kTarget = 0.1;
    std::printf("raw loopback connection between two processes: %.0f answer texts/s\n", raw);
    std::printf("query answered by two nodes (1,000 documents each), inserted at the asker: %.0f documents/s, "
                "ratio %.3f against the raw connection, target at least %.2f: %s\n",
                answered, ratio, kTarget, ratio >= kTarget ? "met" : "NOT MET");
    const double insertion = r.Time("BM_Insertion");
    const double whole = r.Time("BM_QueryAnswered");
    std::printf("the insertion into the base (read, look-up, add, file): %.1f ms of %.1f ms, %.0f%% of the time\n",
                insertion, whole, whole > 0 ? 100.0 * insertion / whole : 0.0);
    const double small = r.Time("BM_Launch/1000");
    const double large = r.Time("BM_Launch/10000");
    yvbench::PrintRatio("launch over 10,000 contacts against 1,000 (one walk of the contacts)",
                        small > 0 ? large / small : 0.0, 12.0);
  });
}
