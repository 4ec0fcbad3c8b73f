/// @brief CDlgRemoveItems: the delete dialog.
#include "app/CDlgRemoveItems.h"

#include "app/CCtrlItemListBox.h"
#include "app/CMainFrame.h"
#include "app/CYolvaneApp.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVItem.h"
#include "views/CWndInfoMap.h"
#include "views/CWndListItems.h"
#include "widgets/CDialogTools.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QVBoxLayout>

// Deletes the items that the caller put in m_arrItems, either with everything below them or with
// their sons kept. Showing the dialog runs OnInitDialog, which drops the root and lists the rest;
// accept() then works through the items one by one, and finally refreshes the profile and the map
// colours. Both ways of closing empty m_arrItems, so callers cannot read it afterwards.
CDlgRemoveItems::CDlgRemoveItems(QWidget* parent) : QDialog(parent) {
  CDialogTools::Name(this, IDD);
  setWindowTitle(CDialogTools::Pick("Effacer les \xE9l\xE9ments", "Remove Items"));
  auto* layout = new QVBoxLayout(this);
  m_list = new CCtrlItemListBox(this);
  m_list->setObjectName(QStringLiteral("ctl_1208"));
  layout->addWidget(m_list);
  m_chkRecursive = new QCheckBox(CDialogTools::Pick("Effacer tous les sous-\xE9l\xE9ments", "Remove all sons"), this);
  m_chkRecursive->setObjectName(QStringLiteral("ctl_1031"));
  layout->addWidget(m_chkRecursive);
  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QStringLiteral("ctl_1226"));
  layout->addWidget(m_progress);
  layout->addWidget(CDialogTools::Buttons(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
}

void CDlgRemoveItems::showEvent(QShowEvent* event) {
  OnInitDialog();
  QDialog::showEvent(event);
}

void CDlgRemoveItems::OnInitDialog() {
  // Reached from both showEvent and accept(); the guard keeps the rows from being added twice.
  if (m_bInitialized) return;
  m_bInitialized = true;
  // The root is never deleted: its sons would be re-homed under a parent
  // that does not exist.
  if (theApp != nullptr) {
    CYVItem* root = theApp->m_workspace.m_pRoot;
    std::erase(m_arrItems, root);
  }
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  for (CYVItem* item : m_arrItems)
    m_list->AddItemRow(item->m_strName.empty() ? "Sans titre" : item->m_strName, item->m_nType);
}

void CDlgRemoveItems::accept() {
  // Makes sure the root is filtered out even if the dialog was never shown.
  OnInitDialog();
  const bool recursive = m_chkRecursive->isChecked();
  const auto count = static_cast<int>(m_arrItems.size());
  CYVWorkSpace* base = theApp != nullptr ? &theApp->m_workspace : nullptr;
  for (int i = 0; i < count && base != nullptr; ++i) {
    CYVItem* item = m_arrItems[static_cast<size_t>(i)];
    CMainFrame* frame = theApp->m_pMainWnd;
    // Clears the list view's pointer before the item it refers to is deleted.
    if (frame != nullptr && frame->GetListItems()->m_pCurrentItem == item)
      frame->GetListItems()->m_pCurrentItem = nullptr;
    // Read while the item is still linked; it becomes the new selection and the new home of the
    // sons.
    CYVItem* firstParent = item->GetParent(0);
    if (base->m_pSelected == item) theApp->UpdateViews(firstParent);
    if (!recursive) {
      // A copy: Move and SonDetach change the son list as it is walked.
      const std::vector<CYVItem*> sons = item->m_lstSons;
      for (auto it = sons.rbegin(); it != sons.rend(); ++it) {
        CYVItem* son = *it;
        // A son with no other parent moves up to firstParent, while one with several only loses
        // its link to this item. If A hangs under this item alone and B also under Y, A moves up
        // and B stays under Y.
        if (son->m_lstParents.size() < 2) {
          if (firstParent != nullptr) son->Move(firstParent, true);
        } else {
          item->SonDetach(son, false);
        }
      }
    }
    base->DeleteItem(item, recursive ? 1 : 0);
    // With three items the bar goes to 33, 66 and 100.
    m_progress->setValue((i + 1) * 100 / count);
  }
  if (count > 0 && base != nullptr) {
    // Done once after the loop, not per item.
    base->UpdateCIProfile();
    if (CWndInfoMap* map = theApp->GetInfoMap()) map->ComputeColors();
  }
  // The pointers may now refer to deleted items.
  m_arrItems.clear();
  QDialog::accept();
}

void CDlgRemoveItems::reject() {
  m_arrItems.clear();
  QDialog::reject();
}
