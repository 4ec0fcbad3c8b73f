/// @brief CDlgGetItems: its controls and the tree list's use.
#include "app/CDlgGetItems.h"

#include "app/CYolvaneApp.h"
#include "views/CCtrlTreeList.h"
#include "widgets/CDialogTools.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// Shows the items of a list of contacts in a tree list and imports the ticked ones. Callers add
// contacts, then FillTree turns them into rows; OnInsert imports the ticks, while OnClose drops
// the rows. The tree list exists only once the frame has been attached to its control, so the
// methods test m_pTreeList before using it.
void SetUpContactTreeList(CTreeListFrame& frame, QDialog* dialog) {
  if (!frame.SubclassDlgItem(1285, dialog, 1) || frame.m_pTreeList == nullptr) return;
  CCtrlTreeList* list = frame.m_pTreeList;
  list->SetTypeMask(15);
  list->CreateImageList();
  list->InsertColumn(0, "Item", 0, 150);
  list->InsertColumn(1, "Profile", 0, 100);
  list->InsertColumn(2, "Destination Category", 1, 100);
}

CDlgGetItems::CDlgGetItems(QWidget* parent)
    : QDialog(parent),
      m_btnClose(new QPushButton(CDialogTools::Pick("Annuler", "Cancel"), this)),
      m_btnInsert(new QPushButton(CDialogTools::Pick("Ins\xE9r\xE9r les \xE9l\xE9ments dans la base", "Add item to workspace"),
                                  this)),
      m_wndTreeList(theApp) {
  CDialogTools::Name(this, IDD);
  // The literal is split because a hex escape takes every hex digit that follows: the "c" of "cup"
  // would become part of \xE9.
  setWindowTitle(CDialogTools::Pick("R\xE9" "cup\xE9rer des \xE9l\xE9ments d'un contact", "Get Items from Contacts"));
  m_btnClose->setObjectName(QStringLiteral("ctl_1"));
  m_btnInsert->setObjectName(QStringLiteral("ctl_1003"));
  connect(m_btnClose, &QPushButton::clicked, this, &CDlgGetItems::OnClose);
  connect(m_btnInsert, &QPushButton::clicked, this, &CDlgGetItems::OnInsert);
  auto* control = new QWidget(this);
  control->setObjectName(QStringLiteral("ctl_1285"));
  control->setMinimumSize(350, 250);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_btnInsert);
  buttons->addWidget(m_btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(control, 1);
  layout->addLayout(buttons);
  // Comes after the placeholder has been created and named ctl_1285, the control the frame
  // attaches to.
  SetUpContactTreeList(m_wndTreeList, this);
}

void CDlgGetItems::Reset() {
  m_lstContacts.clear();
  if (m_wndTreeList.m_pTreeList != nullptr) m_wndTreeList.m_pTreeList->DeleteAllItems();
}

// Adds rows without emptying the list first; Reset is what clears both contacts and rows.
void CDlgGetItems::FillTree() {
  if (m_wndTreeList.m_pTreeList == nullptr) return;
  for (CYVContact* contact : m_lstContacts) m_wndTreeList.m_pTreeList->Fill(contact);
}

void CDlgGetItems::OnInsert() {
  if (m_wndTreeList.m_pTreeList != nullptr) m_wndTreeList.m_pTreeList->ImportCheckedItems();
  QDialog::accept();
}

// reject() leads here, so Escape also empties the list. The contacts stay in m_lstContacts until
// Reset.
void CDlgGetItems::OnClose() {
  if (m_wndTreeList.m_pTreeList != nullptr) m_wndTreeList.m_pTreeList->DeleteAllItems();
  QDialog::reject();
}
