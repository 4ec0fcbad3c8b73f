/// @brief CDlgPushedItems: its controls, its rows and the list of open ones.
#include "app/CDlgPushedItems.h"

#include "app/CDlgGetItems.h"
#include "app/CYolvaneApp.h"
#include "platform/Text.h"
#include "pluginapi/CPeerPushMessage.h"
#include "views/CCtrlTreeList.h"
#include "widgets/CDialogTools.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Shows the items a contact pushed and imports the ticked ones. The constructor builds the window
// and enters it in a shared list of open dialogs, Fill then adds the rows from the received
// message, and OnOK or OnClose ends it. The destructor takes the dialog out of the list, which
// OpenCount and DestroyAll work on.
CDialogTools::OpenList<CDlgPushedItems>& pushed() {
  static CDialogTools::OpenList<CDlgPushedItems> list;
  return list;
}
}  // namespace

CDlgPushedItems::CDlgPushedItems() : m_wndTreeList(theApp), m_editFrom(new QLineEdit(this)) {
  CDialogTools::Name(this, IDD);
  // Qt deletes the dialog once it is closed, so it must be created with new and not be touched
  // after OnOK or OnClose.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(CDialogTools::Pick("R\xE9" "ception d'\xE9l\xE9ments du contact", "Elements pushed from a contact"));
  m_editFrom->setObjectName(QStringLiteral("ctl_1004"));
  m_editFrom->setReadOnly(true);
  auto* control = new QWidget(this);
  control->setObjectName(QStringLiteral("ctl_1285"));
  control->setMinimumSize(350, 250);
  auto* buttons = CDialogTools::Buttons(this, QDialogButtonBox::Ok | QDialogButtonBox::Close);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setObjectName(QStringLiteral("ctl_1"));
  ok->setText(CDialogTools::Pick("Ins\xE9r\xE9r les \xE9l\xE9ments dans la base", "Insert selected items"));
  QPushButton* close = buttons->button(QDialogButtonBox::Close);
  close->setObjectName(QStringLiteral("ctl_2"));
  close->setText(CDialogTools::Pick("Fermer", "Close"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_editFrom);
  layout->addWidget(control, 1);
  layout->addWidget(buttons);
  SetUpContactTreeList(m_wndTreeList, this);
  pushed().Add(this);
}

CDlgPushedItems::~CDlgPushedItems() { pushed().Remove(this); }

void CDlgPushedItems::Fill(const CPeerPushMessage& record) {
  // A sender named Anna with identifier 42 is shown as "Anna(42)".
  m_strFrom = yv::FormatC("%s(%d)", record.m_strSenderName.c_str(), static_cast<int>(record.m_nSenderUID));
  m_editFrom->setText(CDialogTools::Latin1(m_strFrom));
  CCtrlTreeList* list = m_wndTreeList.m_pTreeList;
  if (list != nullptr) {
    // The four lists walked together, as far as the shortest goes.
    const std::size_t n = std::min({record.m_lstTypes.size(), record.m_lstNames.size(), record.m_lstIdents.size(),
                                    record.m_lstParents.size()});
    // Index i describes one item across all four lists. With sizes 3, 3, 2 and 3, n is 2 and the
    // third item gets no row.
    for (std::size_t i = 0; i < n; ++i)
      list->AddRemoteItem(record.m_nSenderUID, record.m_lstParents[i], record.m_lstNames[i], record.m_lstIdents[i],
                          record.m_lstTypes[i]);
  }
  update();
}

void CDlgPushedItems::OnOK() {
  // The import has to come before accept(), which closes the dialog and so leads to its deletion.
  if (m_wndTreeList.m_pTreeList != nullptr) m_wndTreeList.m_pTreeList->ImportCheckedItems();
  QDialog::accept();
}

void CDlgPushedItems::OnClose() {
  if (m_wndTreeList.m_pTreeList != nullptr) m_wndTreeList.m_pTreeList->DeleteAllItems();
  QDialog::reject();
}

// A dialog counts from its construction on, whether or not it has been shown.
int CDlgPushedItems::OpenCount() { return static_cast<int>(pushed().All().size()); }

void CDlgPushedItems::DestroyAll() { pushed().DestroyAll(); }
