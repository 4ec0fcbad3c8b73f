/// @brief CDlgChat: participants, lines, sending and the layout.
#include "app/CDlgChat.h"

#include "app/CCtrlChatList.h"
#include "app/CPeerSeekPlugin.h"
#include "app/CYolvaneApp.h"
#include "core/CYVContact.h"
#include "platform/Text.h"
#include "pluginapi/CPeerChatMessage.h"
#include "widgets/CDialogTools.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <atomic>
#include <ctime>
#include <memory>

namespace {

// Runs one chat conversation window. AddParticipant puts users into a sorted list widget and
// mirrors it in m_participants, which OnSend walks to hand the peer plug-in one record per
// recipient. The text sent then joins the other lines through AddLine. The controls have no layout
// object: Layout places them by hand at each resize.
std::atomic<int> g_live{0};

// Gives 0 without an application; AddParticipant refuses 0 anyway, so the comparison then shuts
// out nobody else.
std::uint32_t localUID() { return theApp != nullptr ? theApp->m_user.m_nUID : 0; }

}  // namespace

CDlgChat::CDlgChat()
    : m_lstMessages(new CCtrlChatList(this)),
      m_lstParticipants(new QListWidget(this)),
      m_editText(new QLineEdit(this)),
      m_btnSend(new QPushButton(QStringLiteral(">"), this)) {
  ++g_live;
  CDialogTools::Name(this, IDD);
  setWindowTitle(QStringLiteral("Chat"));
  setSizeGripEnabled(true);
  // The children cover the whole window.
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_lstMessages->setObjectName(QStringLiteral("ctl_157"));
  if (theApp != nullptr) m_lstMessages->setFont(theApp->m_fontNormal);
  m_lstParticipants->setObjectName(QStringLiteral("ctl_387"));
  m_lstParticipants->setEnabled(false);
  m_lstParticipants->setSortingEnabled(true);
  m_editText->setObjectName(QStringLiteral("ctl_1217"));
  m_btnSend->setObjectName(QStringLiteral("ctl_1218"));
  // As the default button it is also pressed by Enter in the text field.
  m_btnSend->setDefault(true);
  connect(m_btnSend, &QPushButton::clicked, this, &CDlgChat::OnSend);
  resize(400, 250);
}

CDlgChat::~CDlgChat() { --g_live; }

int CDlgChat::LiveCount() { return g_live; }

const std::vector<CChatLine>& CDlgChat::Lines() const { return m_lstMessages->Lines(); }

bool CDlgChat::HasParticipant(std::uint32_t uid) const {
  for (const Participant& p : m_participants)
    if (p.uid == uid) return true;
  return false;
}

void CDlgChat::AddParticipant(std::uint32_t uid, const std::string& name) {
  // Only the identifier decides: a user already listed who comes back under another name keeps the
  // first one.
  if (uid == 0 || uid == localUID() || HasParticipant(uid)) return;
  auto* row = new QListWidgetItem(CDialogTools::Latin1(name));
  // The identifier travels with the row, so it stays with its name wherever sorting puts it.
  row->setData(Qt::UserRole, uid);
  m_lstParticipants->addItem(row);
  // Kept in the list's (sorted) order, the order OnSend walks.
  m_participants.clear();
  // Rebuilt whole because a new row can land anywhere: with "Bob" listed, adding "Alice" gives row
  // 0 to Alice and the vector becomes Alice, Bob.
  for (int i = 0; i < m_lstParticipants->count(); ++i) {
    QListWidgetItem* item = m_lstParticipants->item(i);
    m_participants.push_back({item->text().toLatin1().toStdString(), item->data(Qt::UserRole).toUInt()});
  }
}

void CDlgChat::AddContact(CYVContact* contact) {
  // An offline contact is passed over, not remembered for later.
  if (contact == nullptr || !contact->m_bOnline) return;
  AddParticipant(contact->m_nUID, contact->m_strPseudo);
}

void CDlgChat::AddLine(const std::string& name, std::uint32_t uid, const std::string& text) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  CChatLine line;
  // Both numbers are padded to two digits: five past nine gives "09:05".
  line.m_strTime = yv::FormatC("%.2i:%.2i", local.tm_hour, local.tm_min);
  line.m_strSender = yv::FormatC("%s (%u)", name.c_str(), uid);
  line.m_strText = text;
  m_lstMessages->AddLine(std::move(line));
}

void CDlgChat::OnSend() {
  if (theApp == nullptr) return;
  m_strText = m_editText->text().toLatin1().toStdString();
  const std::string& text = m_strText;
  const std::uint32_t ownUID = theApp->m_user.m_nUID;
  const std::string& ownLogin = theApp->m_user.m_strLogin;
  bool built = false;
  for (const Participant& recipient : m_participants) {
    auto chat = std::make_unique<CPeerChatMessage>();
    chat->m_nRecipientUID = recipient.uid;
    chat->m_strRecipientName = recipient.name;
    chat->m_nSenderUID = ownUID;
    chat->m_strSenderName = ownLogin;
    chat->m_strText = text;
    chat->m_nConversation = m_nConversation;
    // The sender comes first, then every participant, the recipient included. With own identifier
    // 1 and participants 2 and 3, two records go out and both list 1, 2, 3. Names and identifiers
    // are pushed in pairs so that the two lists keep matching positions.
    chat->m_lstParticipantUIDs.push_back(ownUID);
    chat->m_lstParticipantNames.push_back(ownLogin);
    for (const Participant& p : m_participants) {
      chat->m_lstParticipantUIDs.push_back(p.uid);
      chat->m_lstParticipantNames.push_back(p.name);
    }
    // Set for each record made, whether accepted or not; it stays false only when there is no
    // participant.
    built = true;
    // Taken over only when accepted; a refused record stays ours to free.
    if (theApp->m_pPeerSeek->fSendChat(chat.get())) chat.release();
  }
  if (!built) return;
  // Must come before the clearing below: text is a reference to m_strText and would be empty
  // afterwards.
  AddLine(ownLogin, ownUID, text);
  m_strText.clear();
  m_editText->clear();
  m_editText->setFocus();
  update();
}

// The left 100 pixels go to the participants and the bottom 20 to the text and button. At 400 by
// 250 the lines get 300 by 230 from x 100, the text 280 by 20 at (100, 230) and the button 20 by
// 20 at (380, 230).
void CDlgChat::Layout() {
  const int l = 0;
  const int t = 0;
  const int r = width();
  const int b = height();
  m_lstParticipants->setGeometry(l, t, 100 - l, b + 20 - t);
  m_lstMessages->setGeometry(l + 100, t, r - (l + 100), b - 20 - t);
  m_editText->setGeometry(100, b - 20, r - 120, 20);
  m_btnSend->setGeometry(r - 20, b - 20, 20, 20);
}

void CDlgChat::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Layout();
}

void CDlgChat::showEvent(QShowEvent* event) {
  // Each show puts the cursor back into the text field, ready for typing.
  QDialog::showEvent(event);
  m_editText->setFocus();
}
