/// @brief CDlgChat: participants and lines.
#include "app/CDlgChat.h"

#include "app/CDialogTools.h"
#include "app/CYolvaneApp.h"
#include "core/CYVContact.h"
#include "platform/Text.h"

#include <QHBoxLayout>
#include <QListWidget>

#include <atomic>
#include <ctime>

namespace {

std::atomic<int> g_live{0};

std::uint32_t localUID() { return theApp != nullptr ? theApp->m_user.m_nUID : 0; }

}  // namespace

CDlgChat::CDlgChat() : m_lstMessages(new QListWidget(this)), m_lstParticipants(new QListWidget(this)) {
  ++g_live;
  setObjectName(QStringLiteral("dlg_297"));
  setWindowTitle(QStringLiteral("Chat"));
  m_lstMessages->setObjectName(QStringLiteral("ctl_157"));
  m_lstParticipants->setObjectName(QStringLiteral("ctl_387"));
  m_lstParticipants->setEnabled(false);
  m_lstParticipants->setFixedWidth(100);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_lstParticipants);
  layout->addWidget(m_lstMessages, 1);
  resize(400, 250);
}

CDlgChat::~CDlgChat() { --g_live; }

int CDlgChat::LiveCount() { return g_live; }

bool CDlgChat::HasParticipant(std::uint32_t uid) const {
  for (const Participant& p : m_participants)
    if (p.uid == uid) return true;
  return false;
}

void CDlgChat::AddParticipant(std::uint32_t uid, const std::string& name) {
  if (uid == 0 || uid == localUID() || HasParticipant(uid)) return;
  m_participants.push_back({name, uid});
  m_lstParticipants->addItem(CDialogTools::Latin1(name));
}

void CDlgChat::AddContact(CYVContact* contact) {
  if (contact == nullptr || !contact->m_bOnline) return;
  AddParticipant(contact->m_nUID, contact->m_strPseudo);
}

void CDlgChat::AddLine(const std::string& name, std::uint32_t uid, const std::string& text) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  CChatLine line;
  line.m_strTime = yv::FormatC("%.2i:%.2i", local.tm_hour, local.tm_min);
  line.m_strSender = yv::FormatC("%s (%u)", name.c_str(), uid);
  line.m_strText = text;
  m_lines.push_back(line);
  QString shown = CDialogTools::Latin1(line.m_strText);
  shown.replace(QStringLiteral("__"), QStringLiteral(" "));
  m_lstMessages->addItem(QStringLiteral("[%1] %2  %3").arg(CDialogTools::Latin1(line.m_strTime), CDialogTools::Latin1(line.m_strSender), shown));
  m_lstMessages->scrollToBottom();
}
