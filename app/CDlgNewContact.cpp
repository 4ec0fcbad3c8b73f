/// @brief CDlgNewContact: the new-contact window.
#include "app/CDlgNewContact.h"

#include "app/CCtrlOnlineUserList.h"
#include "app/CYolvaneApp.h"
#include "core/CYVContact.h"
#include "views/CCtrlTreeListPeer.h"
#include "views/CTreeListFrame.h"
#include "widgets/CDialogTools.h"

#include <QLabel>
#include <QPushButton>

// Lets the user browse who is online and what they publish. Choosing a user empties the tree list
// and requests that user's categories; the ticked ones can then be imported, or a chat opened with
// the user. Close only hides the window, so its state survives until the next show. There is no
// layout object: resizeEvent places every control by hand.
CDlgNewContact::CDlgNewContact(QWidget* parent) : QDialog(parent) {
  CDialogTools::Name(this, IDD);
  setWindowFlag(Qt::Window);
  setModal(false);
  setWindowTitle(CDialogTools::Pick("Nouveau contact", "New contact"));
  m_labelUsers = new QLabel(CDialogTools::Pick("Utilisateurs Online", "Online users"), this);
  m_labelCategories = new QLabel(CDialogTools::Pick("Cat\xE9gories publiques", "Public Categories"), this);
  m_listUsers = new CCtrlOnlineUserList(this);
  m_listUsers->setObjectName(QStringLiteral("ctl_1007"));
  auto* holder = new QWidget(this);
  holder->setObjectName(QStringLiteral("ctl_1286"));
  m_btnAdd = new QPushButton(
      CDialogTools::Pick("Ajouter les cat\xE9gories s\xE9lectionn\xE9" "es comme contacts", "Add checked categories as contacts"),
      this);
  m_btnAdd->setObjectName(QStringLiteral("ctl_1"));
  m_btnChat = new QPushButton(QStringLiteral("Chat"), this);
  m_btnChat->setObjectName(QStringLiteral("ctl_1218"));
  m_btnClose = new QPushButton(CDialogTools::Pick("Fermer", "Close"), this);
  m_btnClose->setObjectName(QStringLiteral("ctl_2"));
  m_pFrame = new CTreeListFrame(theApp);
  if (m_pFrame->SubclassDlgItem(1286, this, 1)) {
    CCtrlTreeListPeer* list = TreeList();
    list->SetTypeMask(2);
    list->m_bSubscribe = true;
    list->InsertColumn(0, "Item", 0, 150);
    list->InsertColumn(1, "Profile", 0, 100);
    list->InsertColumn(2, "Destination Category", 1, 100);
  }
  connect(m_listUsers, &QListWidget::currentRowChanged, this, &CDlgNewContact::OnSelectUser);
  connect(m_btnAdd, &QPushButton::clicked, this, &CDlgNewContact::OnAddContacts);
  connect(m_btnChat, &QPushButton::clicked, this, &CDlgNewContact::OnChat);
  connect(m_btnClose, &QPushButton::clicked, this, &QDialog::hide);
  resize(600, 400);
  Reset();
}

// The cast is unchecked and relies on the frame holding a CCtrlTreeListPeer. A null list stays
// null, which is why callers test the result.
CCtrlTreeListPeer* CDlgNewContact::TreeList() const {
  return static_cast<CCtrlTreeListPeer*>(m_pFrame->m_pTreeList);
}

void CDlgNewContact::Reset() { m_listUsers->Refresh(); }

// Drops the tree rows only; the user list keeps its rows.
void CDlgNewContact::ReleaseItems() {
  if (CCtrlTreeListPeer* list = TreeList()) list->DeleteAllItems();
}

void CDlgNewContact::OnSelectUser() {
  CCtrlTreeListPeer* list = TreeList();
  QListWidgetItem* row = m_listUsers->currentItem();
  // currentRowChanged also fires when the current row disappears, and then there is no item to
  // read.
  if (list == nullptr || row == nullptr) return;
  // Emptied before the request so that the previous user's categories do not remain beside the new
  // ones.
  list->DeleteAllItems();
  list->RequestCategories(row->data(Qt::UserRole).toUInt(), 0);
}

void CDlgNewContact::OnAddContacts() {
  if (CCtrlTreeListPeer* list = TreeList()) list->ImportCheckedItems();
}

void CDlgNewContact::OnChat() {
  QListWidgetItem* row = m_listUsers->currentItem();
  if (row == nullptr || theApp == nullptr) return;
  // A temporary contact on the stack, filled from the row; it is gone when OnChat returns.
  CYVContact contact(&theApp->m_workspace);
  contact.m_nUID = row->data(Qt::UserRole).toUInt();
  const std::string text = row->text().toLatin1().toStdString();
  // Keeps what precedes the first " (": "bob (x)" gives "bob". Without that mark find returns npos
  // and substr keeps the whole text.
  contact.m_strPseudo = text.substr(0, text.find(" ("));
  contact.m_strName = contact.m_strPseudo;
  contact.m_bOnline = 1;
  theApp->OnChatToContacts(&contact);
}

void CDlgNewContact::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int w = width();
  const int h = height();
  m_labelUsers->setGeometry(10, 20, 130, 18);
  m_labelCategories->setGeometry(150, 20, std::max(0, w - 160), 18);
  m_listUsers->setGeometry(10, 40, 130, std::max(0, h - 80));
  // The holder is not kept in a member, so it is found by its object name; renaming it would leave
  // the tree list unplaced.
  if (QWidget* holder = findChild<QWidget*>(QStringLiteral("ctl_1286"))) holder->setGeometry(150, 40, std::max(0, w - 160), std::max(0, h - 80));
  // At 600 by 400 this button spans 10 to 420, Chat 430 to 510 and Close 520 to 590, all at y 370.
  // std::max keeps the width from going negative in a narrow window.
  m_btnAdd->setGeometry(10, h - 30, std::max(0, w - 180 - 10), 20);
  m_btnChat->setGeometry(w - 170, h - 30, 80, 20);
  m_btnClose->setGeometry(w - 80, h - 30, 70, 20);
}
