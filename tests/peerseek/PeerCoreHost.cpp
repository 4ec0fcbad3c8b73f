/// @brief A node of the core tests: the plug-in core in a process of its own, over a small base, driven by commands on
/// standard input.
//
//   peer_core_host server=<address text> login=<name> password=<text> community=<name>
//                  [email= info= first= last= company= address= zip= city= country= phone= web=]
//                  [hide=<flag>,...] [contact=<uid>:<category>:<label>]...
//
// The user record comes from the arguments (hide= clears publication
// flags among pseudo, email, resume, name, company, address, phone, web;
// every other flag is set); the base is always the same:
//   0 Racine; 1 Jazz, a public category; under it 2 "Jazz page", a public
//   document, 3 "Secret page", a private one, and 5 "JazzQ", a query;
//   4 Journal, a private category; then a contact under the root for each
//   contact= argument, from 6 on.
// Every notification the core sends to the main window or to the reply
// window is written on standard output as one line, "main <name> <text>"
// or "reply <name> <text>" (tests/peerseek/NotificationText.h). The host
// reacts as the program does: the greeting on connection, contacts marked
// on and off line, the pushed-items and chat records freed once shown (and
// by the unhandled-message handlers when no window takes them).
//
// Commands, one per line (a window is "main", "reply" or a number):
//   connect                        restore (the first time), then connect,
//                                  wake up and start; "status <s> uid <u>"
//   wakeup | start | hello | stats | asleep | update
//                                  each request alone
//   online <window>
//   chat <uid> <name> <text...>
//   push <uid>...                  Jazz and what is below it, to each
//   getcontact <category> <peer>
//   getitem <window> <reference> <element> <owner>
//   publicci <window> <peer>
//   publicciex <window> <peer> <category> <mask>
//   query <ident>                  the query's launch (documents, contacts)
//   present <uid>                  "present <uid> yes|no"
//   dump                           "item ..." per item, then "online <0|1>"
//   quit                           (also the end of the input)
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "core/CYVWorkSpace.h"
#include "net/base/ProcessObjects.h"
#include "net/base/Version.h"
#include "peerseek/CPeerSearchCore.h"
#include "peerseek/RestoreMe.h"
#include "peerseek/ServerKinds.h"
#include "platform/RequestEvent.h"
#include "pluginapi/CInfosClient.h"
#include "pluginapi/CPeerChatMessage.h"
#include "pluginapi/CPeerPushMessage.h"
#include "tests/peerseek/NotificationText.h"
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

template <class T>
T* add(CYVWorkSpace& base, T* item, const char* name, CYVItem* parent) {
  item->m_strName = name;
  base.AddItem(item);
  if (parent != nullptr) parent->SonAttach(item, true);
  return item;
}

void buildBase(CYVWorkSpace& base, const std::string& login, const std::vector<std::string>& contacts) {
  auto* root = new CYVCenterOfInterest(&base);
  root->m_strName = "Racine";
  base.m_pRoot = root;
  base.m_pSelected = root;
  base.AddItem(root);
  auto* jazz = add(base, new CYVCenterOfInterest(&base), "Jazz", root);
  for (const auto& [word, weight] : std::map<std::string, int>{{"jazz", 7}, {"swing", 3}, {"blues", 1}}) {
    std::string w = word;
    jazz->m_pProfile->m_map.SetAt(base.m_trie.AddWord(w), weight);
  }
  auto* page = new CYVDocument(&base);
  page->SetURL(("jazz.example/" + login).c_str());
  page->m_nDocType = YVDOC_HTML;
  std::string text = "jazz swing swing";
  page->BuildProfile(text);
  add(base, page, "Jazz page", jazz);
  auto* secret = new CYVDocument(&base);
  secret->SetURL(("jazz.example/" + login + "/secret").c_str());
  secret->m_nSharing = YVSHARE_PRIVATE;
  add(base, secret, "Secret page", jazz);
  add(base, new CYVCenterOfInterest(&base), "Journal", root)->m_bPrivate = 1;
  add(base, base.NewQuery(), "JazzQ", jazz);
  for (const std::string& given : contacts) {
    unsigned uid = 0;
    unsigned category = 0;
    char label[128] = {0};
    if (std::sscanf(given.c_str(), "%u:%u:%127s", &uid, &category, label) != 3) continue;
    auto* contact = new CYVContact(&base);
    contact->m_nUID = uid;
    contact->m_nCIID = category;
    contact->m_strLabel = label;
    contact->m_strPseudo = "peer" + std::to_string(uid);
    add(base, contact, (contact->m_strPseudo + ":" + label).c_str(), root);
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
    if (CYVItem* parent = contact->GetParent(0)) line += " under [" + parent->m_strName + "]";
  }
  return line;
}

/// The uid of a peer name "YV-<community>/<uid>".
int uidOf(const std::string& login) {
  const std::size_t slash = login.rfind('/');
  return slash == std::string::npos ? 0 : std::atoi(login.c_str() + slash + 1);
}

int usage() {
  std::fputs("usage: peer_core_host server=<address> login=<name> password=<text> community=<name> [key=value]...\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> values;
  std::vector<std::string> contacts;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const std::size_t equals = argument.find('=');
    if (equals == std::string::npos) return usage();
    const std::string key = argument.substr(0, equals);
    if (key == "contact") {
      contacts.push_back(argument.substr(equals + 1));
    } else {
      values[key] = argument.substr(equals + 1);
    }
  }
  if (values["server"].empty() || values["login"].empty() || values["community"].empty()) return usage();
  signal(SIGPIPE, SIG_IGN);

  xnf::base::ProcessObjects::startup();
  // The program frees the two records it is handed when no window takes
  // them.
  yv::SetUnhandledMessageHandler(WM_YV_CHAT_RECEIVED,
                                 [](WPARAM w, LPARAM) { delete reinterpret_cast<CPeerChatMessage*>(w); });
  yv::SetUnhandledMessageHandler(WM_YV_ITEMS_PUSHED,
                                 [](WPARAM w, LPARAM) { delete reinterpret_cast<CPeerPushMessage*>(w); });
  CInfosClient me;
  applyRecord(values, me);
  auto base = std::make_unique<CYVWorkSpace>();
  buildBase(*base, me.m_strLogin, contacts);
  auto core = std::make_unique<CPeerSearchCore>(base.get(), &me);

  auto mainWindow = std::make_unique<yvtest::ThreadReceiver>(nullptr);
  auto replyWindow = std::make_unique<yvtest::ThreadReceiver>(nullptr);
  auto show = [](const char* window) {
    return [window](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
      if (msg == WM_YV_ITEM_ADDED || msg == WM_YV_SON_ATTACHED || msg == WM_YV_QUERY_CREATED) return 0;
      say(std::string(window) + " " + peertest::notificationName(msg) + " " + peertest::notificationText(msg, w, l));
      return 0;
    };
  };
  CPeerSearchCore* const plugin = core.get();
  CYVWorkSpace* const workspace = base.get();
  mainWindow->SetHandler([plugin, workspace, shown = show("main")](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    shown(msg, w, l);
    switch (msg) {
      case WM_YV_P2P_CONNECTED:
        plugin->sendHello();
        break;
      case WM_YV_CONTACT_ONLINE:
      case WM_YV_CONTACT_OFFLINE:
        workspace->ContactWithIDOnline(uidOf(*reinterpret_cast<const std::string*>(w)), msg == WM_YV_CONTACT_ONLINE);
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
  replyWindow->SetHandler(show("reply"));
  base->m_hWnd = mainWindow->Handle();

  auto window = [&](const std::string& name) -> yv::WindowId {
    if (name == "main") return mainWindow->Handle();
    if (name == "reply") return replyWindow->Handle();
    return static_cast<yv::WindowId>(std::strtoul(name.c_str(), nullptr, 10));
  };
  /// A server request of the record, waited for as the program does.
  auto request = [&](void (CPeerSearchCore::*post)(CInfosClient*, RequestEventRef), const char* name) {
    yv::RequestEvent* event = yv::RequestEvent::Create();
    me.m_nRequestStatus = -2;
    (core.get()->*post)(&me, RequestEventRef::Share(event));
    if (!event->Wait(5000)) event->Abandon();
    event->Release();
    say(std::string(name) + " " + std::to_string(me.m_nRequestStatus) + " uid " + std::to_string(me.m_nUID));
  };
  say("ready");

  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "quit") break;
    if (command == "connect") {
      if (!me.m_bRestored) {
        restoreMe(&me, nullptr);
        const std::uint32_t uid = me.m_nUID;
        applyRecord(values, me);
        me.m_nUID = uid;
      }
      core->connect(me.m_strServer, static_cast<std::int32_t>(me.m_nUID), xnf::base::Version(kProtocolVersion));
      request(&CPeerSearchCore::wakeUp, "status");
      core->startNode();
    } else if (command == "wakeup") {
      request(&CPeerSearchCore::wakeUp, "status");
    } else if (command == "start") {
      core->startNode();
    } else if (command == "hello") {
      core->sendHello();
    } else if (command == "stats") {
      request(&CPeerSearchCore::statQuery, "stats");
      say("statistics " + std::to_string(base->m_nStatUsers) + " " + std::to_string(base->m_nStatOnline) + " " +
          std::to_string(base->m_nStatDocuments));
    } else if (command == "asleep") {
      request(&CPeerSearchCore::asleep, "asleep");
    } else if (command == "update") {
      request(&CPeerSearchCore::updateMyInfos, "update");
    } else if (command == "online") {
      std::string name;
      words >> name;
      core->sendOnline(window(name), me.m_nUID, me.m_strLogin);
    } else if (command == "chat") {
      auto chat = std::make_unique<CPeerChatMessage>();
      words >> chat->m_nRecipientUID >> chat->m_strRecipientName;
      std::getline(words >> std::ws, chat->m_strText);
      chat->m_nSenderUID = me.m_nUID;
      chat->m_strSenderName = me.m_strLogin;
      core->sendChat(chat.release());
    } else if (command == "push") {
      auto items = std::make_unique<std::vector<CYVItem*>>();
      auto targets = std::make_unique<std::vector<CYVContact*>>();
      {
        std::lock_guard lock(base->m_hMutex);
        CYVItem* jazz = base->FindItemByIdent(1);
        items->push_back(jazz);
        for (CYVItem* son : jazz->m_lstSons) items->push_back(son);
      }
      for (unsigned uid = 0; words >> uid;) {
        CYVContact* contact = base->FindContactOfUID(uid);
        if (contact == nullptr) {
          contact = new CYVContact(base.get());
          contact->m_nUID = uid;
          base->AddItem(contact);
        }
        targets->push_back(contact);
      }
      core->pushCI(items.release(), targets.release(), me.m_nUID, me.m_strLogin);
    } else if (command == "getcontact") {
      unsigned category = 0;
      unsigned peer = 0;
      words >> category >> peer;
      core->getContact(category, me.m_nUID, peer);
    } else if (command == "getitem") {
      std::string name;
      unsigned reference = 0;
      unsigned element = 0;
      unsigned owner = 0;
      words >> name >> reference >> element >> owner;
      core->getItem(window(name), reference, element, me.m_nUID, owner);
    } else if (command == "publicci") {
      std::string name;
      unsigned peer = 0;
      words >> name >> peer;
      core->getPublicCI(window(name), peer, me.m_nUID);
    } else if (command == "publicciex") {
      std::string name;
      unsigned peer = 0;
      unsigned category = 0;
      unsigned mask = 0;
      words >> name >> peer >> category >> mask;
      core->getPublicCIEx(window(name), peer, me.m_nUID, category, mask);
    } else if (command == "query") {
      int ident = 0;
      words >> ident;
      if (auto* query = dynamic_cast<CYVQuery*>(base->FindItemByIdent(ident))) {
        core->newQuery(query, &me, true, true, false);
      }
    } else if (command == "present") {
      int uid = 0;
      words >> uid;
      say("present " + std::to_string(uid) + (core->isPresent(uid) ? " yes" : " no"));
    } else if (command == "dump") {
      std::vector<std::string> lines;
      {
        std::lock_guard lock(base->m_hMutex);
        for (CYVItem* item : base->m_arItems) lines.push_back(itemLine(item));
      }
      for (const std::string& l : lines) say(l);
      say(std::string("online ") + (base->m_bOnline ? "1" : "0"));
    }
  }

  // As the plug-in's unload does: the core (its node first) while the
  // framework's threads still run, then the threads.
  core.reset();
  base->m_hWnd = 0;
  xnf::base::ProcessObjects::shutdown();
  replyWindow.reset();
  mainWindow.reset();
  base.reset();
  yv::SetUnhandledMessageHandler(WM_YV_CHAT_RECEIVED, {});
  yv::SetUnhandledMessageHandler(WM_YV_ITEMS_PUSHED, {});
  say("bye");
  return 0;
}
