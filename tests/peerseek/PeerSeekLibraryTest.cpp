/// @brief The plug-in library as the program loads it: its exports, its 27 entry points with and without a core, the
/// parameter page and record, the proxy setting, and its unload while its node is joined and texts flow.
#include <dirent.h>
#include <elf.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QWidget>

#include <gtest/gtest.h>

#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVQuery.h"
#include "core/CYVWorkSpace.h"
#include "platform/CYVRegistry.h"
#include "platform/Messages.h"
#include "platform/RequestEvent.h"
#include "pluginapi/CInfosClient.h"
#include "pluginapi/CPeerChatMessage.h"
#include "pluginapi/CPeerPushMessage.h"
#include "tests/central/NodesSupport.h"
#include "tests/net/LoopbackPeer.h"
#include "tests/net/NetworkNamespace.h"
#include "tests/peerseek/CoreHostSupport.h"
#include "tests/peerseek/PeerSeekBinding.h"
#include "tests/support/PrivateConfig.h"
#include "tests/support/ThreadReceiver.h"

namespace {

using peertest::PeerSeekBinding;

// Reads until the end of the stream rather than by the file's size, which files under /proc report
// as 0. A file that cannot be opened gives an empty string.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Looks for the library's path in the memory map of this process. It tells whether the code is
// really gone after an unload, which a closed handle alone does not show.
bool mapped() { return readAll("/proc/self/maps").find(YV_PEERSEEK) != std::string::npos; }

// Counts the entries of /proc/self/task, one directory for each thread of this process, the
// calling one included. The test on the first character drops "." and "..". Threads of child
// processes are not listed here.
int threads() {
  int n = 0;
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(tasks)) n += entry->d_name[0] != '.' ? 1 : 0;
    ::closedir(tasks);
  }
  return n;
}

/// The defined names of the library's dynamic symbol table, and whether
/// one is a GNU unique symbol.
std::set<std::string> exportedNames(const std::string& path, bool& unique) {
  const std::string file = readAll(path);
  std::set<std::string> names;
  unique = false;
  // Without a whole ELF header there is nothing to walk. This also covers a missing file, for
  // which readAll() gives an empty string; the caller then sees an empty set.
  if (file.size() < sizeof(Elf64_Ehdr)) return names;
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(file.data());
  // The section table lies e_shoff bytes into the file. It is read in place, so the structures
  // below are views into the local copy and must not outlive it.
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file.data() + header->e_shoff);
  for (int i = 0; i < header->e_shnum; ++i) {
    if (sections[i].sh_type != SHT_DYNSYM) continue;
    // In a section of type SHT_DYNSYM, sh_link is the index of the string table that holds its
    // names.
    const Elf64_Shdr& strings = sections[sections[i].sh_link];
    const auto* symbols = reinterpret_cast<const Elf64_Sym*>(file.data() + sections[i].sh_offset);
    for (std::size_t j = 0; j < sections[i].sh_size / sizeof(Elf64_Sym); ++j) {
      const Elf64_Sym& s = symbols[j];
      // An undefined symbol is one the library imports, so it is no export; an st_name of 0 means
      // the symbol has no name.
      if (s.st_shndx == SHN_UNDEF || s.st_name == 0) continue;
      // glibc keeps a library with a unique symbol mapped until the process ends. One such symbol
      // would therefore defeat the unload that the last test checks with mapped().
      unique = unique || ELF64_ST_BIND(s.st_info) == STB_GNU_UNIQUE;
      names.insert(file.data() + strings.sh_offset + s.st_name);
    }
  }
  return names;
}

/// The library loaded for one test, in a network of its own, with a base
/// (a root, a category, a query), the user beta (uid 2 of "lab", whose
/// server refuses at once) and a main window.
class Library : public ::testing::Test {
 protected:
  Library() {
    // The WPARAM of a chat or push message is an owned pointer, so whoever ends up with the
    // message must delete it. These two handlers and the one of the main window below each free
    // the records they are given.
    yv::SetUnhandledMessageHandler(WM_YV_CHAT_RECEIVED,
                                   [](WPARAM w, LPARAM) { delete reinterpret_cast<CPeerChatMessage*>(w); });
    yv::SetUnhandledMessageHandler(WM_YV_ITEMS_PUSHED,
                                   [](WPARAM w, LPARAM) { delete reinterpret_cast<CPeerPushMessage*>(w); });
    // Turns notices into lines the tests can search: log texts as they are, a join as "connected",
    // a chat as "chat". The lock is needed because log() reads the same list from the test's
    // thread.
    main.SetHandler([this](UINT msg, WPARAM w, LPARAM) -> LRESULT {
      std::lock_guard lock(linesLock);
      // The text is copied and not deleted here, unlike the chat and push records, which this
      // handler frees.
      if (msg == WM_YV_LOG_TEXT) lines.push_back(*reinterpret_cast<const std::string*>(w));
      if (msg == WM_YV_P2P_CONNECTED) lines.push_back("connected");
      if (msg == WM_YV_CHAT_RECEIVED) {
        lines.push_back("chat");
        delete reinterpret_cast<CPeerChatMessage*>(w);
      }
      if (msg == WM_YV_ITEMS_PUSHED) delete reinterpret_cast<CPeerPushMessage*>(w);
      return 0;
    });
    // Set once the handler stands, so that what is added to the base from here on finds a window
    // ready to take its notices.
    base.m_hWnd = main.Handle();
    root = new CYVCenterOfInterest(&base);
    root->m_strName = "Racine";
    base.m_pRoot = root;
    base.AddItem(root);
    query = base.NewQuery();
    query->m_strName = "JazzQ";
    base.AddItem(query);
    root->SonAttach(query, true);
    me.m_nUID = 2;
    me.m_strLogin = "beta";
    me.m_strPassword = "secret-beta";
    me.m_strGroup = "lab";
    me.m_strServer = "127.0.0.1:1:tcp";
  }
  // The plug-in goes first, while the window, the base and the two handlers are still in place,
  // because its threads may be sending notices until the unload has ended them. Only then are the
  // handle and the handlers taken away.
  ~Library() override {
    plugin.reset();
    base.m_hWnd = 0;
    yv::SetUnhandledMessageHandler(WM_YV_CHAT_RECEIVED, {});
    yv::SetUnhandledMessageHandler(WM_YV_ITEMS_PUSHED, {});
  }
  // A skip here keeps the test body from running, so the bodies may use the plug-in without
  // testing the pointer; the same holds when the assertion on loaded() fails.
  void SetUp() override {
    if (!network.ok()) GTEST_SKIP() << "no network namespace: " << network.reason();
    // Loaded inside the test's network: the plug-in's threads start there.
    plugin = std::make_unique<PeerSeekBinding>(YV_PEERSEEK);
    ASSERT_TRUE(plugin->loaded()) << plugin->error();
  }

  // Returns a copy made under the lock, so a test can search it while more notices come in.
  std::vector<std::string> log() {
    std::lock_guard lock(linesLock);
    return lines;
  }
  // Finds a box by its object name, "ctl_" and the number, such as ctl_1236. The result is null
  // when the page has no such child.
  QCheckBox* box(QWidget* page, int id) { return page->findChild<QCheckBox*>(QString("ctl_%1").arg(id)); }

  // Declared first, so it is set up before the other members and torn down after them.
  nettest::PrivateNetwork network;
  yvtest::PrivateConfig config;
  yvtest::ThreadReceiver main{nullptr};
  std::mutex linesLock;
  std::vector<std::string> lines;
  CYVWorkSpace base;
  CYVCenterOfInterest* root = nullptr;
  CYVQuery* query = nullptr;
  CInfosClient me;
  // Filled in SetUp() and not by an initializer, since the library must not be loaded before the
  // network is known to work.
  std::unique_ptr<PeerSeekBinding> plugin;
};

// Works on the file alone, without the fixture: the library is not loaded for it, so it runs even
// where no network namespace can be made.
TEST(LibraryExports, TheDynamicSymbolsAreExactlyTheEntryPointsAndNoneIsUnique) {
  // Starts as true, so the check at the end shows that the walk itself cleared it.
  bool unique = true;
  const std::set<std::string> names = exportedNames(YV_PEERSEEK, unique);
  const std::set<std::string> expected(std::begin(YVPeerSeek::kEntryPoints), std::end(YVPeerSeek::kEntryPoints));
  EXPECT_EQ(names, expected);
  // The names are held in a set, so 27 also says that the list of expected names has no
  // duplicates.
  EXPECT_EQ(names.size(), 27u);
  EXPECT_FALSE(unique);
}

// Calls a table of rows twice, first without a core and then with one, and compares each answer
// with the row's column for that pass. The rows share state and depend on their order: the first
// makes the page that the parameter rows read, and the row of fDelParams comes after those that
// use the record.
TEST_F(Library, EveryEntryPointAnswersAsItShouldWithoutAndWithACore) {
  std::string login = "beta";
  yv::RequestEvent* event = yv::RequestEvent::Create();
  QWidget* page = nullptr;
  struct Row {
    const char* name;
    std::function<bool()> call;
    bool withoutCore;
    bool withCore;
  };
  const auto chat = [&] {
    auto record = std::make_unique<CPeerChatMessage>();
    record->m_nRecipientUID = 3;
    record->m_strText = "salut";
    // The record is the plug-in's once it answers true, else still ours.
    if (!plugin->fSendChat(record.get())) return false;
    record.release();
    return true;
  };
  // The two lists stay owned here until the call answers true. The items list holds one pointer,
  // to the root; the root itself belongs to the base and is not given away.
  const auto push = [&] {
    auto items = std::make_unique<std::vector<CYVItem*>>(1, root);
    auto contacts = std::make_unique<std::vector<CYVContact*>>();
    if (!plugin->fPushCI(items.get(), contacts.get(), 2, &login)) return false;
    items.release();
    contacts.release();
    return true;
  };
  const std::vector<Row> rows = {
      {"fNewDialog", [&] { delete page; return plugin->fNewDialog(&page, nullptr); }, true, true},
      {"fGetContact", [&] { return plugin->fGetContact(11, 2, 3); }, false, true},
      {"fGetItem", [&] { return plugin->fGetItem(main.Handle(), 77, 12, 2, 3); }, false, true},
      {"fPresent", [&] { return plugin->fPresent(2); }, false, true},
      {"fSendOnline", [&] { return plugin->fSendOnline(main.Handle(), 2, &login); }, false, true},
      {"fSendHello", [&] { return plugin->fSendHello(); }, false, true},
      {"fStatQuery", [&] { return plugin->fStatQuery(&me, nullptr); }, false, true},
      {"fSendChat", chat, false, true},
      {"fGetPublicCI", [&] { return plugin->fGetPublicCI(main.Handle(), 3, 2); }, false, true},
      {"fGetPublicCIEx", [&] { return plugin->fGetPublicCIEx(main.Handle(), 3, 2, 21, 15); }, false, true},
      {"fPushCI", push, false, true},
      {"fWakeUp", [&] { return plugin->fWakeUp(&me, nullptr); }, false, true},
      {"fConnectP2Pnetwork", [&] { return plugin->fConnectP2Pnetwork(&me, nullptr); }, false, true},
      {"fGoOnline", [&] { return plugin->fGoOnline(2, &login); }, true, true},
      {"fGoOffline", [&] { return plugin->fGoOffline(2, &login); }, true, true},
      {"fAsleep", [&] { return plugin->fAsleep(&me, nullptr); }, false, true},
      {"fNewQuery",
       [&] {
         // An active record: the page's first box ticked and read.
         plugin->fNewParams(query);
         // Box 1236 switches the search on. fSetParams then carries that into the record, without
         // which fNewQuery would answer false even with a core.
         box(page, 1236)->setChecked(true);
         plugin->fSetParams(query);
         return plugin->fNewQuery(query, &me);
       },
       false, true},
      {"fUpdateMyInfosEx", [&] { return plugin->fUpdateMyInfosEx(&me, nullptr); }, false, true},
      {"fRestoreMeEx", [&] { return plugin->fRestoreMeEx(&me, event); }, false, false},
      {"fNewParams", [&] { return plugin->fNewParams(query); }, true, true},
      {"fNewParams without a query", [&] { return plugin->fNewParams(nullptr); }, true, true},
      {"fSetParams", [&] { return plugin->fSetParams(query); }, true, true},
      {"fGetParams", [&] { return plugin->fGetParams(query); }, true, true},
      {"fGetParamsString", [&] { std::string s; return plugin->fGetParamsString(query, &s); }, true, true},
      {"fGetParamsString without a text", [&] { return plugin->fGetParamsString(query, nullptr); }, true, true},
      {"fDelParams", [&] { return plugin->fDelParams(query); }, true, true},
      {"fSetProxyParams", [&] { std::string none; return plugin->fSetProxyParams(false, false, &none, &none, &none); },
       true, true},
  };
  // The pass without a core has to come first: its last act is to make the core that the second
  // pass works with.
  for (bool core : {false, true}) {
    SCOPED_TRACE(core ? "with a core" : "without a core");
    // An expectation and not an assertion, so a failing row does not stop the rows after it; the
    // row's name tells which one it was.
    for (const Row& row : rows) EXPECT_EQ(row.call(), core ? row.withCore : row.withoutCore) << row.name;
    if (!core) {
      // The restore could not reach its server: told through the event.
      EXPECT_TRUE(event->Wait(0));
      // From here the second pass has its core. The call right after it shows that one core is the
      // limit and that a second request is refused.
      EXPECT_TRUE(plugin->fInitialise(&base, &me));
      EXPECT_FALSE(plugin->fInitialise(&base, &me)) << "a second core";
    }
  }
  // Takes the core away while the library stays loaded, so fSendHello falls back to the answer it
  // gave in the first pass.
  EXPECT_TRUE(plugin->fClose());
  EXPECT_FALSE(plugin->fSendHello()) << "no core after fClose";
  // Without a core the upload touches neither the record nor the event.
  me.m_nRequestStatus = -2;
  // The restores of both passes were given this event, so it has to be cleared before an untouched
  // event can mean anything. In the same way -2 is put in the status as a mark that a write would
  // replace.
  event->Reset();
  EXPECT_FALSE(plugin->fUpdateMyInfosEx(&me, event));
  EXPECT_EQ(me.m_nRequestStatus, -2);
  EXPECT_FALSE(event->Wait(0));
  const std::vector<std::string> said = log();
  // The launch in the row of fNewQuery leaves this line at the main window. The next test relies
  // on the contrast: a launch that is refused leaves the log empty.
  EXPECT_NE(std::find(said.begin(), said.end(), "Lancement : Recherche P2P"), said.end());
  delete page;
  event->Release();
}

// Tries the two reasons for a refusal with a core in place: first a query without a record, then
// one whose new record was never switched on. Neither may change the query's status or write to
// the log.
TEST_F(Library, AnInactiveRecordDoesNotLaunchItsQuery) {
  ASSERT_TRUE(plugin->fInitialise(&base, &me));
  EXPECT_FALSE(plugin->fNewQuery(query, &me)) << "no record";
  ASSERT_TRUE(plugin->fNewParams(query));
  EXPECT_FALSE(plugin->fNewQuery(query, &me));
  EXPECT_EQ(query->m_nStatus, YVQUERY_STOPPED);
  EXPECT_TRUE(log().empty());
}

// Follows the four values both ways: fSetParams takes them from the page into the record,
// fGetParams puts them from the record onto a page. Both work on the page made last, which is why
// a second page can stand in for a reopened dialog.
TEST_F(Library, ThePageStartsWithTheSearchOffAndCarriesItsFourBoxesToTheRecordAndBack) {
  // A Qt parent deletes its children, so the first page needs no delete here; it goes when this
  // widget leaves the scope.
  QWidget parent;
  QWidget* page = nullptr;
  ASSERT_TRUE(plugin->fNewDialog(&page, &parent));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->parentWidget(), &parent);
  EXPECT_GT(page->width(), 0);
  const struct {
    int id;
    const char* text;
    bool on;
  } boxes[] = {{1236, "Recherches P2P", false},
               {5000, "Documents", true},
               {5002, "Contacts", true},
               {5004, "Chercher dans les requ\xEAtes", false}};
  for (const auto& b : boxes) {
    QCheckBox* check = box(page, b.id);
    ASSERT_NE(check, nullptr) << b.id;
    // The table's texts are Latin-1 bytes, hence the explicit conversion; read as UTF-8 the byte
    // 0xEA would not give the accented letter.
    EXPECT_EQ(check->text(), QString::fromLatin1(b.text));
    EXPECT_EQ(check->isChecked(), b.on) << b.id;
  }

  // Without a record, or read back into a record of another query.
  EXPECT_FALSE(plugin->fSetParams(query));
  EXPECT_FALSE(plugin->fSetParams(nullptr));
  ASSERT_TRUE(plugin->fNewParams(query));
  std::string summary;
  ASSERT_TRUE(plugin->fGetParamsString(query, &summary));
  // Three boxes are moved away from their starting state and 5000 is left ticked, so the record
  // has to keep changed and unchanged values alike.
  box(page, 1236)->setChecked(true);
  box(page, 5002)->setChecked(false);
  box(page, 5004)->setChecked(true);
  ASSERT_TRUE(plugin->fSetParams(query));
  ASSERT_TRUE(plugin->fGetParamsString(query, &summary));
  // The same string was passed twice and holds both summaries one after the other, so
  // fGetParamsString appends. The first was taken before the boxes were read and says unused, the
  // second says used.
  EXPECT_EQ(summary,
            "Search P2P :\r\n===========================\r\nNon utilis\xE9\r\n\r\n"
            "Search P2P :\r\n===========================\r\nUtilis\xE9\r\n\r\n");

  // Back into a fresh page, as the dialog of an edited query shows it.
  QWidget* again = nullptr;
  // A new page starts with 1236 and 5004 off and 5002 on. The opposite states found below can
  // therefore come only from the record.
  ASSERT_TRUE(plugin->fNewDialog(&again, &parent));
  ASSERT_TRUE(plugin->fGetParams(query));
  EXPECT_TRUE(box(again, 1236)->isChecked());
  EXPECT_TRUE(box(again, 5000)->isChecked());
  EXPECT_FALSE(box(again, 5002)->isChecked());
  EXPECT_TRUE(box(again, 5004)->isChecked());
  // The current page is the last one made; once its window is gone there
  // is none.
  delete again;
  EXPECT_FALSE(plugin->fGetParams(query));
  EXPECT_FALSE(plugin->fSetParams(query));
  EXPECT_TRUE(plugin->fDelParams(query));
  // Deleting the record also empties the query's slot, so nothing is left pointing at it. A
  // repeated call still answers true, whereas a null query answers false.
  EXPECT_EQ(query->m_pPluginPP, nullptr);
  EXPECT_TRUE(plugin->fDelParams(query)) << "no record left";
  EXPECT_FALSE(plugin->fDelParams(nullptr));
}

TEST_F(Library, ThePageIsInEnglishWhenTheProgramIs) {
  // The setting is written before the page is made, since the texts are looked at right after.
  // They differ from those of the test above: "P2P Searches" in place of "Recherches P2P".
  CYVRegistry().SetDWord("Options", "Language", 1033);
  QWidget* page = nullptr;
  ASSERT_TRUE(plugin->fNewDialog(&page, nullptr));
  EXPECT_EQ(box(page, 1236)->text(), QString("P2P Searches"));
  EXPECT_EQ(box(page, 5004)->text(), QString("Search into queries"));
  delete page;
}

/// What a proxy or a target saw, written from their threads.
struct Seen {
  std::mutex lock;
  std::string bytes;
  int connections = 0;
  // Appends, so the requests of several connections follow one another in one string, while the
  // counter tells how many there were.
  void add(const std::string& more) {
    std::lock_guard<std::mutex> guard(lock);
    bytes += more;
    ++connections;
  }
};

// Runs one restore after each of three settings and tells the road by who was called: the proxy
// with a login, the proxy without one, then the server directly. The library stays loaded
// throughout, so each setting has to replace the one before.
TEST_F(Library, TheProxySettingDecidesTheRoadOfTheConnectionsOpenedAfterwards) {
  Seen target;
  // The restore's request, which this server does not answer: closed at
  // once, the restore ends.
  nettest::ScriptedServer server([&](int fd) {
    // Waits until the request has come in before counting it, so a connection that sends nothing
    // does not close at once.
    nettest::readable(fd, 5000);
    target.add("request");
  });
  Seen proxy;
  // Keeps the request header for the checks and then refuses with 407, so no tunnel is ever opened
  // through this proxy.
  nettest::ScriptedServer refusing([&](int fd) {
    proxy.add(nettest::readHeader(fd));
    nettest::writeAll(fd, "HTTP/1.0 407 Proxy Authentication Required\r\n\r\n");
  });
  me.m_strServer = "127.0.0.1:" + std::to_string(server.port()) + ":tcp";
  std::string address = "127.0.0.1:" + std::to_string(refusing.port());
  std::string login = "alice";
  std::string password = "s3cret";

  // Through the proxy, with the login: the proxy is asked for the server
  // with those credentials (it refuses, and the road falls back to a
  // direct connection).
  plugin->fSetProxyParams(true, true, &address, &login, &password);
  // The answer is not checked, because the server never replies to the request. What counts is
  // what the proxy has seen by the time the call returns.
  plugin->fRestoreMeEx(&me, nullptr);
  {
    std::lock_guard<std::mutex> guard(proxy.lock);
    EXPECT_NE(proxy.bytes.find("CONNECT 127.0.0.1:" + std::to_string(server.port()) + " HTTP/1.0\r\n"),
              std::string::npos)
        << proxy.bytes;
    EXPECT_NE(proxy.bytes.find("Proxy-authorization: basic YWxpY2U6czNjcmV0\r\n"), std::string::npos) << proxy.bytes;
  }
  // Without the login: asked with none.
  plugin->fSetProxyParams(true, false, &address, &login, &password);
  plugin->fRestoreMeEx(&me, nullptr);
  {
    std::lock_guard<std::mutex> guard(proxy.lock);
    EXPECT_EQ(proxy.connections, 2);
    // The first request starts at offset 0, so a search for CONNECT from offset 1 finds the second
    // one. Only the text from there on must be free of the credentials; the first request rightly
    // holds them.
    EXPECT_EQ(proxy.bytes.find("YWxpY2U6czNjcmV0", proxy.bytes.find("CONNECT", 1)), std::string::npos);
  }
  // Off, whatever the rest says: straight to the server.
  plugin->fSetProxyParams(false, true, &address, &login, &password);
  // The two earlier restores may have reached the server as well once the proxy refused them, so
  // only the increase by one is checked and not a total.
  const int before = target.connections;
  plugin->fRestoreMeEx(&me, nullptr);
  std::lock_guard<std::mutex> guard(proxy.lock);
  EXPECT_EQ(proxy.connections, 2);
  EXPECT_EQ(target.connections, before + 1);
}

// Brings up a server, a second node in a process of its own and this process's plug-in, makes
// texts flow between the nodes and then unloads. Afterwards the library must be unmapped and the
// number of threads back where it was before the core was made.
TEST_F(Library, UnloadingWhileTheNodeIsJoinedAndTextsFlowEndsEveryThread) {
  nettest::TempFolder folder;
  nodetest::Process server(folder, "server",
                           std::vector<std::string>{YV_CENTRAL, "--listen", "127.0.0.1:5466:tcp", "--community", "lab"});
  ASSERT_TRUE(server.waitFor("user YVServer")) << server.log();
  // Another node, a host of the plug-in of its own, which keeps sending.
  peertest::CoreHost other(folder, "alpha",
                           {std::string("plugin=") + YV_PEERSEEK, "base=" + folder.write("alpha.base", "root Racine\n"),
                            "server=127.0.0.1:5466:tcp", "login=alpha", "password=secret-alpha", "community=lab"});
  ASSERT_TRUE(other.waitFor("ready")) << other.log();
  other.command("connect");
  ASSERT_TRUE(other.waitFor("status 1 uid 1")) << other.log();
  // Taken after the helpers have started but before fInitialise makes the core, so whatever the
  // core adds shows up as a difference.
  const int baseline = threads();

  me.m_strServer = "127.0.0.1:5466:tcp";
  // Cleared so that the 2 found after the restore is known to come from the server; alpha has
  // joined before as 1.
  me.m_nUID = 0;
  ASSERT_TRUE(plugin->fInitialise(&base, &me));
  ASSERT_TRUE(plugin->fRestoreMeEx(&me, nullptr));
  // Asserted, because the chats below are addressed to uid 2 and would miss this node under
  // another number.
  ASSERT_EQ(me.m_nUID, 2u);
  yv::RequestEvent* event = yv::RequestEvent::Create();
  ASSERT_TRUE(plugin->fConnectP2Pnetwork(&me, event));
  EXPECT_TRUE(event->Wait(5000));
  event->Release();
  // The join alone does not mean that the other node is known yet. This polls for up to 250 times
  // 20 ms, about 5 seconds.
  for (int i = 0; i < 250 && !plugin->fPresent(1); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(plugin->fPresent(1));
  EXPECT_GT(threads(), baseline);

  // Far more texts than are waited for, so that there are still some under way when the library
  // goes.
  for (int i = 0; i < 300; ++i) other.command("chat 2 beta texte " + std::to_string(i));
  std::string login = "beta";
  // Gives the core work of its own to send as well, so the unload meets traffic in both
  // directions.
  for (int i = 0; i < 100; ++i) plugin->fSendOnline(main.Handle(), 2, &login);
  // Unloaded while the chats come in.
  const auto chats = [this] {
    const std::vector<std::string> said = log();
    return std::count(said.begin(), said.end(), "chat");
  };
  // Waits up to 5 seconds for the first chat to arrive. The assertion after it makes sure the
  // unload does not happen before the flow has begun.
  for (int i = 0; i < 500 && chats() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GT(chats(), 0);
  // The binding's destructor puts the stubs back and closes the library. The very next line
  // expects the mapping to be gone, so the unload must be complete when this returns.
  plugin.reset();
  EXPECT_FALSE(mapped());
  // The threads of the plug-in are gone (those of the test's server
  // process are not ours).
  for (int i = 0; i < 250 && threads() > baseline; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(threads(), baseline);
  // The other node has to outlive its partner's sudden leaving and still end in the normal way,
  // with 0.
  EXPECT_EQ(other.quit(), 0) << other.log();
}

}  // namespace

// A main of its own is needed because the pages are widgets and Qt wants an application object
// before the first of them. The platform is set before that object is made, as its constructor
// reads the variable; no display is needed then.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
