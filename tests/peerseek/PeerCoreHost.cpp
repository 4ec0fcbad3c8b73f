/// @brief A node of the multi-process tests: the real plug-in libYVPeerSeek.so loaded and bound as the program binds
/// it, over a base built from a description, driven by commands on standard input.
//
//   peer_core_host plugin=<libYVPeerSeek.so> base=<description> server=<address text> login=<name>
//                  password=<text> community=<name>
//                  [email= info= first= last= company= address= zip= city= country= phone= web=]
//                  [hide=<flag>,...]
//
// The user record comes from the arguments (hide= clears publication
// flags among pseudo, email, resume, name, company, address, phone, web;
// every other flag is set). The base is built from the description
// (tests/peerseek/BaseDescription.h), its queries' peer records set
// through the plug-in's own page, saved as a base file beside the
// description and loaded back from it, as the program would find it; the
// query settings are the program's defaults (force 100, three copies).
// Every notification sent to the main window or to the reply window is
// written on standard output as one line, "main <name> <text>" or
// "reply <name> <text>" (tests/peerseek/NotificationText.h). The host
// reacts as the program does: the greeting on connection, contacts marked
// on and off line, the pushed-items and chat records freed once shown.
//
// Commands, one per line (a window is "main", "reply" or a number):
//   connect                        restore (the first time), then
//                                  fConnectP2Pnetwork and a wait of at most
//                                  5000 ms; "status <s> uid <u>"
//   hello | stats | asleep | update  each request alone
//   online <window>
//   chat <uid> <name> <text...>
//   push <category> <uid>...       the category and its sons, to each (a contact
//                                  "peer<uid>" made for a uid the base has none of)
//   getcontact <category> <peer>
//   getitem <window> <reference> <element> <owner>
//   publicci <window> <peer>
//   publicciex <window> <peer> <category> <mask>
//   query <ident>                  fNewQuery; "query <ident> 1|0"
//   present <uid>                  "present <uid> yes|no"
//   private <ident> <0|1>          the category's private flag, as the user
//                                  sets it in the category's sheet
//   dump                           "item ..." per item, "online <0|1>",
//                                  "request <status>", and "users <uid>..."
//                                  for the uids 1 to 16 the node knows
//   quit                           (also the end of the input)
// At the end the library is unloaded as the program's exit does, which
// destroys the core and ends the plug-in's threads; then "bye".
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QWidget>

#include "core/CYVWorkSpace.h"
#include "platform/Messages.h"
#include "platform/RequestEvent.h"
#include "pluginapi/CInfosClient.h"
#include "pluginapi/CPeerChatMessage.h"
#include "pluginapi/CPeerPushMessage.h"
#include "tests/peerseek/BaseDescription.h"
#include "tests/peerseek/NotificationText.h"
#include "tests/peerseek/PeerSeekBinding.h"
#include "tests/support/ThreadReceiver.h"

namespace {

std::mutex g_outputLock;

void say(const std::string& line) {
  std::lock_guard<std::mutex> guard(g_outputLock);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

/// The record from the arguments; applied again after the restore, which
/// writes the server's texts over them.
void applyRecord(const std::map<std::string, std::string>& values, CInfosClient& me) {
  const std::map<std::string, std::string*> texts = {
      {"server", &me.m_strServer}, {"login", &me.m_strLogin},     {"password", &me.m_strPassword},
      {"email", &me.m_strEmail},   {"info", &me.m_strUserInfo},   {"first", &me.m_strFirstName},
      {"last", &me.m_strLastName}, {"company", &me.m_strCompany}, {"address", &me.m_strAddress},
      {"zip", &me.m_strZip},       {"city", &me.m_strCity},       {"country", &me.m_strCountry},
      {"phone", &me.m_strPhone},   {"web", &me.m_strWeb},         {"community", &me.m_strGroup},
  };
  for (const auto& [key, value] : values) {
    const auto text = texts.find(key);
    if (text != texts.end()) *text->second = value;
  }
  const std::map<std::string, std::int32_t*> flags = {
      {"pseudo", &me.m_bPseudo},   {"email", &me.m_bEmail},     {"resume", &me.m_bResume}, {"name", &me.m_bName},
      {"company", &me.m_bCompany}, {"address", &me.m_bAddress}, {"phone", &me.m_bPhone},   {"web", &me.m_bWeb},
  };
  for (const auto& [name, flag] : flags) *flag = 1;
  const auto hidden = values.find("hide");
  if (hidden == values.end()) return;
  std::istringstream list(hidden->second);
  for (std::string name; std::getline(list, name, ',');) {
    const auto flag = flags.find(name);
    if (flag != flags.end()) *flag->second = 0;
  }
}

std::string itemLine(CYVItem* item) {
  std::string line = "item " + std::to_string(item->m_nIdent) + " type " + std::to_string(item->m_nType) + " [" +
                     item->m_strName + "]";
  if (auto* contact = dynamic_cast<CYVContact*>(item)) {
    line += " uid " + std::to_string(contact->m_nUID) + " category " + std::to_string(contact->m_nCIID) + " online " +
            std::to_string(contact->m_bOnline) + " [" + contact->m_strEmail + "] [" + contact->m_strPseudo + "] [";
    for (std::size_t i = 0; i < contact->m_strInfo.size(); ++i) line += (i > 0 ? "|" : "") + contact->m_strInfo[i];
    line += "]";
  }
  if (auto* document = dynamic_cast<CYVDocument*>(item)) {
    line += " url " + document->m_strURL + " from [" + document->m_strFrom + "] new " +
            std::to_string(document->m_bNew ? 1 : 0) + " sent [";
    for (std::size_t i = 0; i < document->m_lstSentTo.size(); ++i) {
      line += (i > 0 ? "," : "") + std::to_string(document->m_lstSentTo[i]);
    }
    line += "]";
  }
  if (CYVItem* parent = item->GetParent(0)) line += " under [" + parent->m_strName + "]";
  return line;
}

/// The uid of a peer name "YV-<community>/<uid>".
int uidOf(const std::string& login) {
  const std::size_t slash = login.rfind('/');
  return slash == std::string::npos ? 0 : std::atoi(login.c_str() + slash + 1);
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

int usage(const std::string& why) {
  std::fprintf(stderr, "peer_core_host: %s\nusage: peer_core_host plugin=<library> base=<description> "
               "server=<address> login=<name> password=<text> community=<name> [key=value]...\n", why.c_str());
  return 2;
}

/// The query's peer record as the user sets it: the plug-in's page made,
/// its boxes ticked, read into the record.
bool setPeerRecord(peertest::PeerSeekBinding& plugin, const peertest::PeerRecordWish& wish) {
  QWidget* page = nullptr;
  if (!plugin.fNewDialog(&page, nullptr) || page == nullptr) return false;
  const std::pair<int, bool> boxes[] = {{1236, true}, {5000, wish.documents}, {5002, wish.contacts}, {5004, wish.queries}};
  bool found = true;
  for (const auto& [id, on] : boxes) {
    auto* box = page->findChild<QCheckBox*>(QStringLiteral("ctl_%1").arg(id));
    if (box == nullptr) {
      found = false;
      continue;
    }
    box->setChecked(on);
  }
  const bool set = found && plugin.fSetParams(wish.query);
  delete page;
  return set;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> values;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const std::size_t equals = argument.find('=');
    if (equals == std::string::npos) return usage("not key=value: " + argument);
    values[argument.substr(0, equals)] = argument.substr(equals + 1);
  }
  for (const char* needed : {"plugin", "base", "server", "login", "community"}) {
    if (values[needed].empty()) return usage(std::string("no ") + needed + "=");
  }
  signal(SIGPIPE, SIG_IGN);
  // The plug-in's page is a widget: an application without a screen.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  QApplication application(qtArgc, argv);

  auto plugin = std::make_unique<peertest::PeerSeekBinding>(values["plugin"]);
  if (!plugin->loaded()) say("not loaded: " + plugin->error());
  yv::SetUnhandledMessageHandler(WM_YV_CHAT_RECEIVED,
                                 [](WPARAM w, LPARAM) { delete reinterpret_cast<CPeerChatMessage*>(w); });
  yv::SetUnhandledMessageHandler(WM_YV_ITEMS_PUSHED,
                                 [](WPARAM w, LPARAM) { delete reinterpret_cast<CPeerPushMessage*>(w); });
  CInfosClient me;
  applyRecord(values, me);

  auto mainWindow = std::make_unique<yvtest::ThreadReceiver>(nullptr);
  auto replyWindow = std::make_unique<yvtest::ThreadReceiver>(nullptr);
  auto show = [](const char* window) {
    return [window](UINT msg, WPARAM w, LPARAM l) {
      if (msg == WM_YV_ITEM_ADDED || msg == WM_YV_SON_ATTACHED || msg == WM_YV_SON_DETACHED ||
          msg == WM_YV_QUERY_CREATED || msg == WM_YV_UPDATE_DONE || msg == WM_YV_WORKSPACE_CREATED ||
          msg == WM_YV_PROGRESS_RANGE || msg == WM_YV_PROGRESS_STEP) {
        return;
      }
      say(std::string(window) + " " + peertest::notificationName(msg) + " " + peertest::notificationText(msg, w, l));
    };
  };
  peertest::PeerSeekBinding* const bound = plugin.get();
  std::atomic<CYVWorkSpace*> workspace{nullptr};
  mainWindow->SetHandler([bound, &workspace, shown = show("main")](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    shown(msg, w, l);
    switch (msg) {
      case WM_YV_QUERY_CREATED:
        bound->fNewParams(reinterpret_cast<CYVQuery*>(w));
        break;
      case WM_YV_P2P_CONNECTED:
        bound->fSendHello();
        break;
      case WM_YV_CONTACT_ONLINE:
      case WM_YV_CONTACT_OFFLINE:
        if (CYVWorkSpace* base = workspace.load()) {
          base->ContactWithIDOnline(uidOf(*reinterpret_cast<const std::string*>(w)),
                                         msg == WM_YV_CONTACT_ONLINE);
        }
        break;
      case WM_YV_CHAT_RECEIVED:
        delete reinterpret_cast<CPeerChatMessage*>(w);
        break;
      case WM_YV_ITEMS_PUSHED:
        delete reinterpret_cast<CPeerPushMessage*>(w);
        break;
      default:
        break;
    }
    return 0;
  });
  replyWindow->SetHandler([shown = show("reply")](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    shown(msg, w, l);
    return 0;
  });

  // The base: built, its peer records set on the plug-in's page, saved,
  // and loaded back from its file.
  const std::string file = values["base"] + ".yvs";
  {
    CYVWorkSpace made;
    made.m_hWnd = mainWindow->Handle();
    std::vector<peertest::PeerRecordWish> wishes;
    std::string error;
    if (!peertest::buildBase(made, readAll(values["base"]), wishes, error)) return usage(error);
    for (const peertest::PeerRecordWish& wish : wishes) {
      if (!setPeerRecord(*plugin, wish)) say("no peer record for " + wish.query->m_strName);
    }
    if (made.Save(file, false) != 1) return usage("cannot save " + file);
    for (CYVQuery* query : made.m_arQueries) plugin->fDelParams(query);
    made.m_hWnd = 0;
  }
  auto base = std::make_unique<CYVWorkSpace>();
  base->m_hWnd = mainWindow->Handle();
  if (base->Load(file) != 1) return usage("cannot load " + file);
  base->m_nEnergyQry = 100;
  base->m_nNbCtcByQry = 3;
  workspace = base.get();

  std::string direct;
  plugin->fSetProxyParams(false, false, &direct, &direct, &direct);
  plugin->fInitialise(base.get(), &me);

  auto window = [&](const std::string& name) -> yv::WindowId {
    if (name == "main") return mainWindow->Handle();
    if (name == "reply") return replyWindow->Handle();
    return static_cast<yv::WindowId>(std::strtoul(name.c_str(), nullptr, 10));
  };
  /// A server request, waited for as the program does.
  auto request = [&](YVPeerSeek::fWakeUp_t entry, const char* name) {
    yv::RequestEvent* event = yv::RequestEvent::Create();
    me.m_nRequestStatus = -2;
    const bool posted = entry(&me, event);
    if (!event->Wait(5000)) event->Abandon();
    event->Release();
    say(std::string(name) + " " + std::to_string(me.m_nRequestStatus) + " uid " + std::to_string(me.m_nUID) +
        (posted ? "" : " refused"));
  };
  say("ready");

  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "quit") break;
    if (command == "connect") {
      if (!me.m_bRestored) {
        plugin->fRestoreMeEx(&me, nullptr);
        const std::uint32_t uid = me.m_nUID;
        applyRecord(values, me);
        me.m_nUID = uid;
      }
      request(plugin->fConnectP2Pnetwork, "status");
    } else if (command == "hello") {
      plugin->fSendHello();
    } else if (command == "stats") {
      request(plugin->fStatQuery, "stats");
      say("statistics " + std::to_string(base->m_nStatUsers) + " " + std::to_string(base->m_nStatOnline) + " " +
          std::to_string(base->m_nStatDocuments));
    } else if (command == "asleep") {
      request(plugin->fAsleep, "asleep");
    } else if (command == "update") {
      request(plugin->fUpdateMyInfosEx, "update");
    } else if (command == "online") {
      std::string name;
      words >> name;
      plugin->fSendOnline(window(name), me.m_nUID, &me.m_strLogin);
    } else if (command == "chat") {
      auto chat = std::make_unique<CPeerChatMessage>();
      words >> chat->m_nRecipientUID >> chat->m_strRecipientName;
      std::getline(words >> std::ws, chat->m_strText);
      chat->m_nSenderUID = me.m_nUID;
      chat->m_strSenderName = me.m_strLogin;
      if (plugin->fSendChat(chat.get())) chat.release();
    } else if (command == "push") {
      int category = 0;
      words >> category;
      auto items = std::make_unique<std::vector<CYVItem*>>();
      auto targets = std::make_unique<std::vector<CYVContact*>>();
      {
        std::lock_guard lock(base->m_hMutex);
        if (CYVItem* top = base->FindItemByIdent(category)) {
          items->push_back(top);
          for (CYVItem* son : top->m_lstSons) items->push_back(son);
        }
      }
      for (unsigned uid = 0; words >> uid;) {
        CYVContact* contact = base->FindContactOfUID(uid);
        if (contact == nullptr) {
          contact = new CYVContact(base.get());
          contact->m_nUID = uid;
          contact->m_strName = "peer" + std::to_string(uid);
          base->AddItem(contact);
        }
        targets->push_back(contact);
      }
      if (plugin->fPushCI(items.get(), targets.get(), me.m_nUID, &me.m_strLogin)) {
        items.release();
        targets.release();
      }
    } else if (command == "getcontact") {
      unsigned category = 0;
      unsigned peer = 0;
      words >> category >> peer;
      plugin->fGetContact(category, me.m_nUID, peer);
    } else if (command == "getitem") {
      std::string name;
      unsigned reference = 0;
      unsigned element = 0;
      unsigned owner = 0;
      words >> name >> reference >> element >> owner;
      plugin->fGetItem(window(name), reference, element, me.m_nUID, owner);
    } else if (command == "publicci") {
      std::string name;
      unsigned peer = 0;
      words >> name >> peer;
      plugin->fGetPublicCI(window(name), peer, me.m_nUID);
    } else if (command == "publicciex") {
      std::string name;
      unsigned peer = 0;
      unsigned category = 0;
      unsigned mask = 0;
      words >> name >> peer >> category >> mask;
      plugin->fGetPublicCIEx(window(name), peer, me.m_nUID, category, mask);
    } else if (command == "query") {
      int ident = 0;
      words >> ident;
      CYVQuery* query = nullptr;
      {
        std::lock_guard lock(base->m_hMutex);
        query = dynamic_cast<CYVQuery*>(base->FindItemByIdent(ident));
      }
      say("query " + std::to_string(ident) + " " + (plugin->fNewQuery(query, &me) ? "1" : "0"));
    } else if (command == "private") {
      int ident = 0;
      int flag = 0;
      words >> ident >> flag;
      std::lock_guard lock(base->m_hMutex);
      if (auto* category = dynamic_cast<CYVCenterOfInterest*>(base->FindItemByIdent(ident))) category->m_bPrivate = flag;
    } else if (command == "present") {
      unsigned uid = 0;
      words >> uid;
      say("present " + std::to_string(uid) + (plugin->fPresent(uid) ? " yes" : " no"));
    } else if (command == "dump") {
      std::vector<std::string> lines;
      {
        std::lock_guard lock(base->m_hMutex);
        for (CYVItem* item : base->m_arItems) lines.push_back(itemLine(item));
      }
      for (const std::string& l : lines) say(l);
      say(std::string("online ") + (base->m_bOnline ? "1" : "0"));
      say("request " + std::to_string(me.m_nRequestStatus));
      std::string users = "users";
      for (unsigned uid = 1; uid <= 16; ++uid) {
        if (uid != me.m_nUID && plugin->fPresent(uid)) users += " " + std::to_string(uid);
      }
      say(users);
    }
  }

  // As the program's exit does: the plug-in unloaded (its core and threads
  // go with it), then the windows and the base.
  workspace = nullptr;
  plugin.reset();
  // Unloaded for good: nothing of the plug-in (a thread-local object with
  // a destructor, a unique symbol) keeps the loader from unmapping it.
  const bool stillMapped = readAll("/proc/self/maps").find(values["plugin"]) != std::string::npos;
  base->m_hWnd = 0;
  replyWindow.reset();
  mainWindow.reset();
  base.reset();
  yv::SetUnhandledMessageHandler(WM_YV_CHAT_RECEIVED, {});
  yv::SetUnhandledMessageHandler(WM_YV_ITEMS_PUSHED, {});
  say(stillMapped ? "the plug-in is still mapped" : "bye");
  return stillMapped ? 3 : 0;
}
