/// @brief CDlgExportItems: the tree and the pushing.
#include "app/CDlgExportItems.h"

#include "app/CPeerSeekPlugin.h"
#include "app/CYolvaneApp.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVWorkSpace.h"
#include "platform/Text.h"
#include "views/CCtrlWorkspaceTree.h"
#include "widgets/CDialogTools.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

// Builds a window around a check-box tree of the base and sends the ticked items to the contacts
// selected in the application. The first show sets the tree up and loads the categories found
// directly under the root. OK then gathers the ticks from the tree and the contacts from theApp,
// hands both lists to the peer plug-in in one fPushCI call, and closes. The ticks live only in
// m_pTree, so it must stay filled until OnOK has read them.
CDlgExportItems::CDlgExportItems(CYVWorkSpace* base, QWidget* parent)
    : QDialog(parent), m_pTree(new CCtrlWorkspaceTree(base, this)), m_pBase(base) {
  CDialogTools::Name(this, IDD);
  setWindowTitle(CDialogTools::Pick("Envoi d'\xE9l\xE9ments vers un contact", "Export items towards a contact"));
  m_pTree->setObjectName(QStringLiteral("ctl_tree"));
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QStringLiteral("ctl_1004"));
  edit->setReadOnly(true);
  auto* send = new QPushButton(CDialogTools::Pick("Envoi des \xE9lements s\xE9lectionn\xE9s", "Export selected items"), this);
  send->setObjectName(QStringLiteral("ctl_1"));
  auto* close = new QPushButton(CDialogTools::Pick("Fermer", "Close"), this);
  close->setObjectName(QStringLiteral("ctl_2"));
  connect(send, &QPushButton::clicked, this, &CDlgExportItems::OnOK);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(send);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(edit);
  layout->addWidget(m_pTree, 1);
  layout->addLayout(buttons);
  resize(400, 450);
}

// Fills the tree before the base class handles the event, so the first display already has its
// rows.
void CDlgExportItems::showEvent(QShowEvent* event) {
  OnInitDialog();
  QDialog::showEvent(event);
}

void CDlgExportItems::OnInitDialog() {
  // A show event can come more than once for the same dialog. A second pass would reach
  // DeleteAllItems and lose the user's ticks.
  if (m_bInitialised) return;
  m_bInitialised = true;
  m_pTree->setRootIsDecorated(true);
  m_pTree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  m_pTree->setUniformRowHeights(true);
  m_pTree->setStyleSheet(QStringLiteral("QTreeView { background: rgb(192, 192, 192); } QTreeView::item { height: 16px; }"));
  // ToggleCheckBoxes flips the state, so it is called only when the boxes are off; an
  // unconditional call could switch them off.
  if (!m_pTree->GetCheckBoxes()) m_pTree->ToggleCheckBoxes();
  m_pTree->ShowDocuments(true);
  m_pTree->ShowContacts(false);
  m_pTree->ShowQueries(false);
  m_pTree->DeleteAllItems();
  if (m_pBase == nullptr || m_pBase->m_pRoot == nullptr) return;
  std::vector<CYVItem*> sons;
  // The lock covers only the walk over m_lstSons. The pointers are copied so that InsertItems runs
  // after Unlock and the base is not held while the tree is built.
  m_pBase->Lock();
  for (CYVItem* son : m_pBase->m_pRoot->m_lstSons)
    if (son->m_nType == YVITEM_CATEGORY) sons.push_back(son);
  m_pBase->Unlock();
  for (CYVItem* category : sons) m_pTree->InsertItems(category, false, nullptr);
}

void CDlgExportItems::OnOK() {
  if (theApp == nullptr) return;
  std::vector<CYVItem*> checked;
  m_pTree->GetCheckedItems(checked, nullptr);
  std::vector<CYVItem*> contacts;
  theApp->GetSelectedItems(contacts, YVITEM_CONTACT);
  const std::uint32_t ownUID = theApp->m_user.m_nUID;
  std::string& login = theApp->m_user.m_strLogin;

  // fPushCI takes both lists when it accepts them; a refused pair is ours.
  auto push = [&](std::vector<CYVItem*> items, std::vector<CYVContact*> to) {
    auto ownItems = std::make_unique<std::vector<CYVItem*>>(std::move(items));
    auto ownContacts = std::make_unique<std::vector<CYVContact*>>(std::move(to));
    // get() only lends the two vectors. They are released after a true answer, when the plug-in
    // owns them; on false the unique_ptrs delete the vectors, though not the items they point to.
    if (theApp->m_pPeerSeek->fPushCI(ownItems.get(), ownContacts.get(), ownUID, &login)) {
      ownItems.release();
      ownContacts.release();
    }
  };
  // The plug-in gives each contact only what it may be shown and says on
  // the console what it withheld from whom: one count per push.
  std::vector<CYVContact*> to;
  // static_cast checks nothing at run time: it relies on GetSelectedItems having been asked for
  // YVITEM_CONTACT.
  for (CYVItem* item : contacts) to.push_back(static_cast<CYVContact*>(item));
  push(checked, std::move(to));
  // Qualified on purpose: the accept() of this class calls OnOK, so a plain accept() here would
  // recurse without end.
  QDialog::accept();
}
