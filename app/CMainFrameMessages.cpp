/// @brief CMainFrame: the notifications of the model and the peer plug-in,
/// the chat dispatch and the item-details answers.
#include "app/CMainFrame.h"

#include "app/CDlgAlert.h"
#include "app/CDlgChat.h"
#include "app/CDlgGetItems.h"
#include "app/CDlgImportStats.h"
#include "app/CDlgNewContact.h"
#include "app/CDlgPushedItems.h"
#include "app/CDlgSendMail.h"
#include "app/CLogbookPlugin.h"
#include "app/CPeerSeekPlugin.h"
#include "app/CYolvaneApp.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "platform/UiHooks.h"
#include "pluginapi/CPeerChatMessage.h"
#include "pluginapi/CPeerItemMessage.h"
#include "pluginapi/CPeerPushMessage.h"
#include "views/CCtrlItemList.h"
#include "views/CCtrlItemTree.h"
#include "views/CCtrlTreeList.h"
#include "views/CWndButtonsSelect.h"
#include "views/CWndConsole.h"
#include "views/CWndInfoMap.h"
#include "views/CWndListItems.h"
#include "views/CWndTopView.h"
#include "views/CWndTreeItems.h"
#include "widgets/CAppStrings.h"
#include "widgets/CModalRunner.h"

#include <QLabel>
#include <QScreen>
#include <QStatusBar>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

const std::string* text(WPARAM w) { return reinterpret_cast<const std::string*>(w); }

std::uint32_t localUID() { return theApp != nullptr ? theApp->m_user.m_nUID : 0; }

/// The user identifier of a peer's node name: the decimal digits after the
/// first "/" when one follows the first character; false without a digit or
/// with a number beyond 32 bits.
bool userOfNode(const std::string& name, std::uint32_t& uid) {
  const std::size_t slash = name.find('/');
  if (slash == std::string::npos || slash == 0) return false;
  std::uint64_t value = 0;
  std::size_t i = slash + 1;
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
    value = value * 10 + static_cast<std::uint64_t>(name[i] - '0');
    if (value > 0xFFFFFFFFull) return false;
  }
  if (i == slash + 1) return false;
  uid = static_cast<std::uint32_t>(value);
  return true;
}

}  // namespace

LRESULT CMainFrame::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == TrayMessage()) return OnTrayIconClick(wParam, lParam);
  switch (msg) {
    case WM_YV_LOG_TEXT:
      if (wParam != 0) OnLogText(*text(wParam));
      break;
    case WM_YV_DOCUMENT_INSERTED:
      OnDocumentInserted(reinterpret_cast<CYVQuery*>(wParam), reinterpret_cast<CYVDocument*>(lParam));
      break;
    case WM_YV_QUERY_ALERT:
      OnQueryAlert(reinterpret_cast<CYVQuery*>(wParam), reinterpret_cast<CYVDocument*>(lParam));
      break;
    case WM_YV_ITEMS_PUSHED: OnItemsPushed(reinterpret_cast<CPeerPushMessage*>(wParam)); break;
    case WM_YV_CHAT_RECEIVED: OnChatReceived(reinterpret_cast<CPeerChatMessage*>(wParam)); break;
    case WM_YV_P2P_CONNECTED: OnP2PConnected(); break;
    case WM_YV_P2P_DISCONNECTED: OnP2PDisconnected(); break;
    case WM_YV_QUERY_STOPPED: OnQueryStopped(reinterpret_cast<CYVQuery*>(wParam)); break;
    case WM_YV_STATUS_TEXT:
      if (wParam != 0) OnStatusText(*text(wParam));
      break;
    case WM_YV_QUERY_CREATED:
      if (theApp != nullptr && wParam != 0) theApp->NewPluginParams(reinterpret_cast<CYVQuery*>(wParam));
      break;
    case WM_YV_ITEM_PROGRESS: OnItemProgress(); break;
    case WM_YV_OPEN_CHAT:
      OnOpenChat(reinterpret_cast<const std::vector<std::string>*>(wParam),
                 reinterpret_cast<const std::vector<std::uint32_t>*>(lParam));
      break;
    case WM_YV_SEND_MAIL: OnSendMail(reinterpret_cast<const std::vector<std::string>*>(wParam)); break;
    case WM_YV_UPDATE_DONE: OnUpdateDone(); break;
    case WM_YV_ITEM_ADDED: OnItemAdded(reinterpret_cast<CYVItem*>(wParam)); break;
    case WM_YV_REDRAW_ITEM: OnRedrawItem(reinterpret_cast<CYVItem*>(wParam)); break;
    case WM_YV_ITEM_UPDATE_REMOTE: OnItemUpdateRemote(reinterpret_cast<CYVItem*>(wParam)); break;
    case WM_YV_ITEM_DETAILS:
    case WM_YV_ITEM_DETAILS_EX: OnItemDetails(reinterpret_cast<const CPeerItemMessage*>(wParam)); break;
    case WM_YV_SON_ATTACHED:
      OnSonAttached(reinterpret_cast<CYVItem*>(wParam), reinterpret_cast<CYVItem*>(lParam));
      break;
    case WM_YV_SON_DETACHED:
      OnSonDetached(reinterpret_cast<CYVItem*>(wParam), reinterpret_cast<CYVItem*>(lParam));
      break;
    case WM_YV_BASE_RESET: OnBaseReset(); break;
    case WM_YV_CONTACT_ONLINE:
    case WM_YV_CONTACT_OFFLINE:
      if (wParam != 0) OnContactStatus(*text(wParam), msg == WM_YV_CONTACT_ONLINE);
      break;
    default: break;  // WM_YV_CATEGORY_UPDATE, WM_YV_WORKSPACE_CREATED and the rest: accepted
  }
  return 0;
}

void CMainFrame::OnLogText(const std::string& line) {
  m_pConsole->AddLine(line);
  if (theApp != nullptr && theApp->m_bLogbookLoaded) {
    std::string copy = line;
    theApp->m_pLogbook->fWriteMessage(&copy);
  }
}

void CMainFrame::OnStatusText(const std::string& status) {
  SetStatusLater(QString::fromLatin1(status.data(), static_cast<qsizetype>(status.size())));
}

void CMainFrame::SetStatusLater(const QString& text) {
  // Each filed page names itself here: the bar shows the newest at the
  // next tick, laid out once rather than once per page.
  m_strPendingStatus = text;
  m_refresh.Later(m_pStatusText, [this] { ShowPendingStatus(); });
}

void CMainFrame::ShowPendingStatus() {
  if (!m_strPendingStatus) return;
  m_pStatusText->setText(*m_strPendingStatus);
  m_strPendingStatus.reset();
}

void CMainFrame::OnDocumentInserted(CYVQuery* query, CYVDocument* document) {
  if (query == nullptr || document == nullptr || query->m_nStatus == YVQUERY_STOPPED) return;
  MapLayoutLater(false);
  m_refresh.Hold(m_pListItems);
}

void CMainFrame::OnQueryAlert(CYVQuery* query, CYVDocument* document) {
  auto* alert = new CDlgAlert(query, document, this);
  alert->adjustSize();
  if (QScreen* screen = alert->screen()) alert->move(screen->geometry().center() - alert->rect().center());
  alert->show();
}

void CMainFrame::OnItemsPushed(CPeerPushMessage* record) {
  std::unique_ptr<CPeerPushMessage> owned(record);  // the frame's from the post on, on every path
  if (!owned) return;
  if (CDlgPushedItems::OpenCount() >= kMaxPushedDialogs) {
    OnLogText(yv::FormatC("\xC9l\xE9ments re\xE7us de %s(%d) ignor\xE9s : trop de fen\xEAtres ouvertes",
                          owned->m_strSenderName.c_str(), static_cast<int>(owned->m_nSenderUID)));
    return;
  }
  auto* dialog = new CDlgPushedItems;
  dialog->Fill(*owned);
  dialog->show();
}

void CMainFrame::OnChatReceived(CPeerChatMessage* record) {
  std::unique_ptr<CPeerChatMessage> owned(record);  // deleted on every path
  if (!owned) return;
  const std::uint32_t sender = owned->m_nSenderUID;
  if (owned->m_nConversation != 0) {
    CDlgChat* chat = nullptr;
    for (CDlgChat* open : m_arChatDialogs)
      if (open->HasParticipant(sender) && open->m_nConversation == owned->m_nConversation &&
          (open->m_nOwnerUID == sender || open->m_nOwnerUID == localUID())) {
        chat = open;
        break;
      }
    bool reused = false;
    if (chat == nullptr) {
      CDlgChat* newest = nullptr;
      int owned_by_sender = 0;
      for (CDlgChat* open : m_arChatDialogs)
        if (open->m_nOwnerUID == sender) {
          ++owned_by_sender;
          newest = open;
        }
      if (owned_by_sender >= kMaxChatDialogsPerSender) {
        // One peer may not open windows without bound: its further
        // conversations go to its newest one.
        chat = newest;
        reused = true;
      } else {
        chat = new CDlgChat;
        m_arChatDialogs.push_back(chat);
      }
    }
    if (!reused) {
      chat->m_nConversation = owned->m_nConversation;
      if (chat->m_nOwnerUID == 0) chat->m_nOwnerUID = sender;
    }
    const std::size_t n = std::min(owned->m_lstParticipantUIDs.size(), owned->m_lstParticipantNames.size());
    for (std::size_t i = 0; i < n; ++i)
      chat->AddParticipant(owned->m_lstParticipantUIDs[i], owned->m_lstParticipantNames[i]);
    show();
    chat->show();
    chat->AddLine(owned->m_strSenderName, sender, owned->m_strText);
  } else {
    for (CDlgChat* open : m_arChatDialogs)
      if (open->HasParticipant(sender)) {
        open->AddLine(owned->m_strSenderName, sender, owned->m_strText);
        open->show();
      }
  }
}

void CMainFrame::OnOpenChat(const std::vector<std::string>* names, const std::vector<std::uint32_t>* ids) {
  auto chat = std::make_unique<CDlgChat>();
  int highest = 0;
  for (CDlgChat* open : m_arChatDialogs) highest = std::max(highest, open->m_nConversation);
  chat->m_nConversation = highest + 1;
  chat->m_nOwnerUID = localUID();
  if (names != nullptr && ids != nullptr) {
    const std::size_t n = std::min(names->size(), ids->size());
    for (std::size_t i = 0; i < n; ++i) chat->AddParticipant((*ids)[i], (*names)[i]);
  }
  if (chat->Participants().empty()) {
    ShowMessageText("Choisissez un ou des contacts d'abord", MB_OK);
    return;
  }
  m_arChatDialogs.push_back(chat.get());
  chat.release()->show();
}

void CMainFrame::OnP2PConnected() {
  if (m_tbOnline == nullptr) return;
  PressButton(m_tbOnline, ID_GO_ONLINE, true);
  TrayModify(TrayMessage(), kTrayIconId, 233, "OnLine");
  if (theApp != nullptr) {
    theApp->AddConsoleLine("Connect\xE9 au r\xE9seau P2P");
    theApp->m_pPeerSeek->fSendHello();
  }
}

void CMainFrame::OnP2PDisconnected() {
  if (m_tbOnline == nullptr) return;
  PressButton(m_tbOnline, ID_GO_ONLINE, false);
  TrayModify(TrayMessage(), kTrayIconId, 232, "OffLine");
  if (theApp != nullptr) {
    theApp->AddConsoleLine("D\xE9" "connection du r\xE9seau P2P");
    CYVWorkSpace& base = theApp->m_workspace;
    base.Lock();
    for (CYVContact* contact : base.m_arContacts) contact->m_bOnline = 0;
    base.Unlock();
  }
}

void CMainFrame::OnQueryStopped(CYVQuery* query) {
  if (query == nullptr) return;
  const std::string counters =
      yv::FormatC("Docs Lus : %d\nDocs non pertinents : %d\nDocs Int\xE9gr\xE9s : %d\nDocs Non trouv\xE9s : %d\n"
                  "Docs connus : %d\n",
                  query->m_nDocsRead, query->m_nDocsIrrelevant, query->m_nDocsInserted, query->m_nDocsNotFound,
                  query->m_nDocsKnown);
  auto* window = new CDlgImportStats(query->m_strName, counters);
  window->show();
}

void CMainFrame::OnItemProgress() {
  // Held panes repaint whole at the next tick.
  m_refresh.Hold(m_pTreeItems);
  m_refresh.Hold(m_pTopView);
}

void CMainFrame::OnSendMail(const std::vector<std::string>* addresses) {
  CDlgSendMail dialog;
  if (addresses != nullptr)
    for (const std::string& address : *addresses) dialog.m_strTo += address + " ; ";
  dialog.m_pAddresses = addresses;
  CModalRunner::Run(dialog);
}

void CMainFrame::OnUpdateDone() {
  SetStatusLater(QString());
  MapLayoutLater(true);
  m_refresh.Hold(m_pListItems);
  // A batch's end: what its notices changed shows now, each pane once.
  m_refresh.TickNow();
}

void CMainFrame::MapRedrawLater() {
  m_refresh.Later(m_pInfoMap, [this] { m_pInfoMap->Redraw(); }, kMapGapMs);
}

void CMainFrame::MapLayoutLater(bool colors) {
  m_bMapColors = m_bMapColors || colors;
  m_refresh.Later(
      &m_bMapColors,
      [this] {
        // Off this thread while documents come; the map draws itself once placed.
        m_pInfoMap->ComputeLayoutLater(std::exchange(m_bMapColors, false));
        m_refresh.Forget(m_pInfoMap);
      },
      kMapGapMs, true);
}

void CMainFrame::CountsLater(CYVItem* parent) {
  CYVItem* current = theApp != nullptr ? theApp->m_workspace.m_pSelected : nullptr;
  if (current == nullptr || parent == nullptr || (parent != current && !parent->IsSonOf(current))) return;
  m_refresh.Later(m_pButtonsSelect, [this] { m_pButtonsSelect->UpdateCounts(); }, kMapGapMs);
}

void CMainFrame::OnItemAdded(CYVItem* item) {
  // Each filed document announces itself: its list, once shown, stays so.
  if (item != nullptr && (theApp == nullptr || !theApp->IsTypeListShown(item))) ShowItemList(item->m_nType, true);
}

void CMainFrame::OnRedrawItem(CYVItem* item) {
  update();
  m_pInfoMap->DrawItem(item);
}

void CMainFrame::OnItemUpdateRemote(CYVItem* item) {
  if (item == nullptr || theApp == nullptr) return;
  // The reference that travels is the item's identifier, which a peer can
  // only hand back: the answer is matched against what was asked. An item
  // outside the base (a tree list's row) has no identifier: it gets a
  // reference of its own, which no identifier can equal.
  CItemRequest request{item->m_nIdent, nullptr};
  if (!theApp->m_workspace.IsKnownItem(item)) {
    WithdrawItemRequest(item);
    m_nNextOutsideRef = (m_nNextOutsideRef + 1) & 0x7FFFFFFFU;
    request = {static_cast<std::int32_t>(0x80000000U | m_nNextOutsideRef), item};
  }
  m_itemRequests.push_back(request);
  if (m_itemRequests.size() > kMaxItemRequests) m_itemRequests.pop_front();
  theApp->m_pPeerSeek->fGetItem(Handle(), static_cast<std::uint32_t>(request.nRef), item->m_nOriginID,
                                theApp->m_user.m_nUID, item->m_nOriginUID);
}

void CMainFrame::WithdrawItemRequest(const CYVItem* item) {
  std::erase_if(m_itemRequests, [item](const CItemRequest& r) { return r.pOutside == item; });
}

void CMainFrame::OnItemDetails(const CPeerItemMessage* record) {
  if (record == nullptr || theApp == nullptr) return;
  CYVWorkSpace& base = theApp->m_workspace;
  const auto ident = static_cast<std::int32_t>(record->m_nItemRef);
  // Applied only as the answer of a request of ours, for an item still in
  // the base (or still a live row's), from the user the item came from; any
  // peer could otherwise overwrite any local item. That user is the
  // answer's sender: its owner field describes a contact's or a category's
  // user, and a document's answer carries none.
  auto asked = std::find_if(m_itemRequests.begin(), m_itemRequests.end(),
                            [ident](const CItemRequest& r) { return r.nRef == ident; });
  if (asked == m_itemRequests.end()) return;
  CYVItem* const outside = asked->pOutside;
  if (outside != nullptr && CCtrlTreeList::FindRowOwner(outside) == nullptr) {
    m_itemRequests.erase(asked);
    return;
  }
  base.Lock();
  CYVItem* item = outside != nullptr ? outside : base.FindItemByIdent(ident);
  if (item == nullptr || item->m_nOriginUID != record->m_nSenderUID) {
    base.Unlock();
    return;
  }
  m_itemRequests.erase(asked);
  switch (item->m_nType) {
    case YVITEM_DOCUMENT: {
      auto* document = static_cast<CYVDocument*>(item);
      document->m_strName = record->m_strName;
      std::string url = record->m_strURL;
      document->SetURL(url);
      document->m_nDocType = record->m_nDocType;
      document->m_strFrom = record->m_strFrom;
      document->m_nLength = record->m_nLength;
      break;
    }
    case YVITEM_CATEGORY:
    case YVITEM_QUERY:
      item->m_strName = record->m_strName;
      item->m_strComment = record->m_strComment;
      break;
    case YVITEM_CONTACT: {
      auto* contact = static_cast<CYVContact*>(item);
      contact->m_strName = record->m_strPseudo + ":" + record->m_strName;
      contact->m_strEmail = record->m_strEmail;
      contact->m_strPseudo = record->m_strPseudo;
      contact->m_strResume = record->m_strComment;
      contact->m_nUID = record->m_nOwnerUID;
      contact->m_strLabel = record->m_strName;
      contact->m_nCIID = record->m_nOwnerCIID;
      for (std::size_t i = 0; i < contact->m_strInfo.size() && i < record->m_strInfo.size(); ++i)
        contact->m_strInfo[i] = record->m_strInfo[i];
      // The lookups by user and category follow the new identifiers.
      base.ReindexItem(contact);
      break;
    }
    default: break;
  }
  // What was refreshed is saved: closing asks about it.
  if (outside == nullptr) base.m_bModified = true;
  base.Unlock();
  item->CreateProfileFromWords(record->m_lstWords, record->m_arWeights);
  item->ComputeNodeDistanceToCIs();
  base.FindCIBest(item);
  m_pDlgNewContact->update();
  m_pDlgGetItems->update();
  m_pListItems->update();
}

void CMainFrame::OnSonAttached(CYVItem* son, CYVItem* parent) {
  if (son == nullptr) return;
  CYVItem* current = theApp != nullptr ? theApp->m_workspace.m_pSelected : nullptr;
  // The load's announcement of the root (no parent) goes to the tree only.
  const bool list = parent != nullptr && current != nullptr && parent->IsSonOf(current);
  const CPaneChange change{son, parent, true, list};
  if (yv::IsDeliveredFromAnotherThread() && !IsLoading()) {
    // A worker's or the plug-in's: the tree and the lists take the
    // attachments of a tick together. An item view laid out again for
    // every row added made filing wait for the window.
    m_paneChanges.push_back(change);
    m_refresh.Later(m_pListItems, [this] { ApplyPaneChanges(); });
  } else {
    ApplyPaneChanges();
    ApplyPaneChange(change);
  }
  if (parent == nullptr) return;
  CountsLater(parent);
  RedrawMapUnlessLoading();
}

bool CMainFrame::IsLoading() const { return theApp != nullptr && theApp->m_workspace.IsLoading(); }

void CMainFrame::ApplyPaneChanges() {
  std::vector<CPaneChange> changes;
  changes.swap(m_paneChanges);
  for (const CPaneChange& change : changes) ApplyPaneChange(change);
}

void CMainFrame::ApplyPaneChange(const CPaneChange& change) {
  bool tree = true;
  if (change.parent != nullptr && theApp != nullptr) {
    CYVWorkSpace& base = theApp->m_workspace;
    base.Lock();
    const std::vector<CYVItem*>& parents = change.son->m_lstParents;
    const bool linked = std::find(parents.begin(), parents.end(), change.parent) != parents.end();
    base.Unlock();
    // A worker's attachment that the window has undone since, or a
    // detachment it has made again: the panes show what the base holds.
    if (linked != change.attach) return;
    if (change.attach)
      for (QTreeWidgetItem* node : m_pTreeItems->m_pTree->NodesOf(change.son))
        if (CCtrlWorkspaceTree::ItemOf(node->parent()) == change.parent) tree = false;
  }
  if (tree) {
    m_refresh.Hold(m_pTreeItems);
    if (change.attach) {
      m_pTreeItems->AddItem(change.parent, change.son);
    } else {
      m_pTreeItems->RemoveItem(change.parent, change.son);
    }
  }
  if (!change.list) return;
  m_refresh.Hold(m_pListItems->ListOf(change.son->m_nType));
  if (change.attach) {
    m_pListItems->AddItem(change.son);
  } else {
    m_pListItems->RemoveItem(change.son);
  }
}

void CMainFrame::RedrawMapUnlessLoading() {
  // A load links its whole tree through these notices, one per link: a
  // whole map drawn for each made a large base take minutes to open. The
  // load ends with the map laid out and drawn once.
  if (IsLoading()) return;
  MapRedrawLater();
}

void CMainFrame::OnSonDetached(CYVItem* son, CYVItem* parent) {
  if (son == nullptr) return;
  CYVItem* current = theApp != nullptr ? theApp->m_workspace.m_pSelected : nullptr;
  bool stays = false;
  if (current != nullptr && theApp != nullptr) {
    theApp->m_workspace.Lock();
    for (CYVItem* other : son->m_lstParents)
      if (other != parent && other->IsSonOf(current)) stays = true;
    theApp->m_workspace.Unlock();
  }
  // At once, after what waits: a detached item may be freed by the next
  // profile pass, and no pane may hold it by then.
  ApplyPaneChanges();
  ApplyPaneChange({son, parent, false, !stays});
  CountsLater(parent);
  RedrawMapUnlessLoading();
}

void CMainFrame::OnBaseReset() {
  m_paneChanges.clear();  // the tree is built again from the root
  if (theApp != nullptr) m_pTreeItems->m_pTree->InsertItems(theApp->m_workspace.m_pRoot, true);
}

void CMainFrame::OnContactStatus(const std::string& name, bool online) {
  std::uint32_t uid = 0;
  if (userOfNode(name, uid) && theApp != nullptr) {
    theApp->m_workspace.ContactWithIDOnline(static_cast<int>(uid), online);
    MapRedrawLater();
    m_refresh.Hold(m_pListItems);
  }
  OnLogText(name + (online ? " est online" : " est offline"));
}
