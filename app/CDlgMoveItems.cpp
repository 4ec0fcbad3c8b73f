/// @brief CDlgMoveItems: the move and copy dialog.
#include "app/CDlgMoveItems.h"

#include "app/CCtrlItemListBox.h"
#include "app/CYolvaneApp.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVItem.h"
#include "views/CCtrlCategoryCombo.h"
#include "views/CWndInfoMap.h"
#include "widgets/CDialogTools.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QRadioButton>
#include <QVBoxLayout>

// Lists the items its caller put in m_arrItems and moves or copies them under the category picked
// in the combo. The controls get their starting values once, at the first show or at OK, whichever
// comes first, so the caller must fill m_arrItems before that. OK and Cancel both empty the array,
// so it has to be filled again before another use.
CDlgMoveItems::CDlgMoveItems(QWidget* parent) : QDialog(parent) {
  CDialogTools::Name(this, IDD);
  setWindowTitle(CDialogTools::Pick("D\xE9placer les \xE9l\xE9ments", "Move Items"));
  auto* layout = new QVBoxLayout(this);
  m_list = new CCtrlItemListBox(this);
  m_list->setObjectName(QStringLiteral("ctl_1208"));
  layout->addWidget(m_list);
  m_cboTarget = new CCtrlCategoryCombo(theApp, nullptr, this);
  m_cboTarget->setObjectName(QStringLiteral("ctl_1209"));
  layout->addWidget(m_cboTarget);
  auto* radios = new QHBoxLayout;
  m_radMove = new QRadioButton(CDialogTools::Pick("D\xE9placer", "Move Items"), this);
  m_radMove->setObjectName(QStringLiteral("ctl_1249"));
  m_radCopy = new QRadioButton(CDialogTools::Pick("Copier", "Copy Items"), this);
  m_radCopy->setObjectName(QStringLiteral("ctl_1250"));
  radios->addWidget(m_radMove);
  radios->addWidget(m_radCopy);
  layout->addLayout(radios);
  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QStringLiteral("ctl_1226"));
  layout->addWidget(m_progress);
  layout->addWidget(CDialogTools::Buttons(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
}

void CDlgMoveItems::showEvent(QShowEvent* event) {
  OnInitDialog();
  QDialog::showEvent(event);
}

void CDlgMoveItems::OnInitDialog() {
  if (m_bInitialized) return;
  m_bInitialized = true;
  m_radMove->setChecked(true);
  m_cboTarget->CreateDropDown(0, 200);
  // The root is the starting choice; without an application there is none.
  m_cboTarget->SelectCategory(theApp != nullptr ? theApp->m_workspace.m_pRoot : nullptr);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  // An unnamed item is shown as "---" so that its row is not blank.
  for (CYVItem* item : m_arrItems) m_list->AddItemRow(item->m_strName.empty() ? "---" : item->m_strName, item->m_nType);
}

void CDlgMoveItems::accept() {
  // Needed when OK comes without a show: the radio button and the target would otherwise not be
  // set yet.
  OnInitDialog();
  CYVItem* target = m_cboTarget->m_pCategory;
  const bool detach = m_radMove->isChecked();
  const auto count = static_cast<int>(m_arrItems.size());
  for (int i = 0; i < count; ++i) {
    // detach is true for a move and false for a copy. With no target nothing is moved, yet the bar
    // advances and the dialog closes.
    if (target != nullptr) m_arrItems[static_cast<size_t>(i)]->Move(target, detach);
    // Integer percentage: three items give 33, 66 and 100. count cannot be zero inside the loop,
    // so the division is defined.
    m_progress->setValue((i + 1) * 100 / count);
  }
  // Done once after the loop, because the profiles and the map colours depend on where all the
  // items ended up.
  if (theApp != nullptr) {
    theApp->m_workspace.UpdateCIProfile();
    if (CWndInfoMap* map = theApp->GetInfoMap()) map->ComputeColors();
  }
  m_arrItems.clear();
  QDialog::accept();
}

void CDlgMoveItems::reject() {
  m_arrItems.clear();
  QDialog::reject();
}
