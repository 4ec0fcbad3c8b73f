/// @brief CDlgDocumentProps: the document properties dialog.
#include "app/CDlgDocumentProps.h"

#include "app/CMainFrame.h"
#include "app/CYolvaneApp.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "views/CCtrlCategoryCombo.h"
#include "views/CWndInfoMap.h"
#include "views/CWndTreeItems.h"
#include "widgets/CDialogTools.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Lets the user edit a document's category, name, address and description. OnInitDialog fills the
// controls from the document once, and accept closes the dialog, moves the document if another
// category was chosen, writes the fields back and refreshes the main window's views. Changed
// fields mark the base as modified. Cancelling leaves the document as it was.
std::string latin1(const QString& text) {
  return text.toLatin1().toStdString();
}
}  // namespace

CDlgDocumentProps::CDlgDocumentProps(QWidget* parent, CYVDocument* document) : QDialog(parent), m_pDocument(document) {
  CDialogTools::Name(this, IDD);
  setWindowTitle(CDialogTools::Pick("Propri\xE9t\xE9s d'un document", "Document properties"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  m_cboCategory = new CCtrlCategoryCombo(theApp, nullptr, this);
  m_cboCategory->setObjectName(QStringLiteral("ctl_1036"));
  form->addRow(CDialogTools::Pick("Cat\xE9gorie", "Category"), m_cboCategory);
  m_editName = new QLineEdit(this);
  m_editName->setObjectName(QStringLiteral("ctl_1067"));
  form->addRow(CDialogTools::Pick("Nom", "Name"), m_editName);
  auto* path = new QHBoxLayout;
  m_editURL = new QLineEdit(this);
  m_editURL->setObjectName(QStringLiteral("ctl_1068"));
  m_btnBrowse = new QPushButton(CDialogTools::Pick("Parcourir ...", "Browse ..."), this);
  m_btnBrowse->setObjectName(QStringLiteral("ctl_1189"));
  path->addWidget(m_editURL);
  path->addWidget(m_btnBrowse);
  form->addRow(CDialogTools::Pick("Localisation", "Path"), path);
  m_editComment = new QPlainTextEdit(this);
  m_editComment->setObjectName(QStringLiteral("ctl_1005"));
  form->addRow(CDialogTools::Pick("Resum\xE9", "Description"), m_editComment);
  m_editBestCI = new QLineEdit(this);
  m_editBestCI->setObjectName(QStringLiteral("ctl_1212"));
  // Only a suggestion for the user: accept never reads this field.
  m_editBestCI->setReadOnly(true);
  form->addRow(CDialogTools::Pick("Proposition", "Best Category"), m_editBestCI);
  layout->addLayout(form);
  auto* buttons = CDialogTools::Buttons(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  m_btnShare = buttons->addButton(CDialogTools::Pick("Partager...", "Share..."), QDialogButtonBox::ActionRole);
  m_btnShare->setObjectName(QStringLiteral("ctl_1191"));
  layout->addWidget(buttons);
}

void CDlgDocumentProps::showEvent(QShowEvent* event) {
  OnInitDialog();
  QDialog::showEvent(event);
}

void CDlgDocumentProps::OnInitDialog() {
  // A second show must not fill the fields again, or it would replace what the user has typed with
  // the stored values.
  if (m_bInitialized) return;
  m_bInitialized = true;
  m_cboCategory->CreateDropDown(0, 200);
  // The constructor makes both buttons, but neither is offered: browsing is hidden and sharing
  // greyed out.
  m_btnBrowse->hide();
  m_btnShare->setEnabled(false);
  // The controls are set up even without a document; only the filling is left out.
  if (m_pDocument == nullptr) return;
  m_editName->setText(CDialogTools::Latin1(m_pDocument->m_strName));
  m_editURL->setText(CDialogTools::Latin1(m_pDocument->m_strURL));
  m_editComment->setPlainText(CDialogTools::Latin1(m_pDocument->m_strComment));
  m_cboCategory->SelectCategory(m_pDocument->GetParent(0));
  // The proposal needs the document's workspace; without one, or when no centre of interest is
  // found, the field is blank.
  CYVCenterOfInterest* best =
      m_pDocument->m_pWorkSpace != nullptr ? m_pDocument->m_pWorkSpace->FindCIBest(m_pDocument) : nullptr;
  m_editBestCI->setText(best != nullptr ? CDialogTools::Latin1(best->m_strName) : QString());
}

void CDlgDocumentProps::accept() {
  // If the dialog is accepted without having been shown, the fields would still be empty and would
  // overwrite the document's texts, so they are filled first.
  OnInitDialog();
  // This hides the dialog and sets its result but does not destroy the controls, which are still
  // read below.
  QDialog::accept();
  CYVDocument* doc = m_pDocument;
  if (doc == nullptr || theApp == nullptr) return;
  CYVWorkSpace& base = theApp->m_workspace;
  CWndInfoMap* map = theApp->GetInfoMap();
  m_pCategory = m_cboCategory->m_pCategory;
  // No choice, or the parent the document already has, skips the move and the recomputing that
  // follows it.
  if (m_pCategory != nullptr && m_pCategory != doc->GetParent(0)) {
    doc->Move(m_pCategory, true);
    base.UpdateCIProfile();
    base.InitData();
    // The map, if there is one, is recoloured and laid out only once the base reflects the new
    // parent.
    if (map != nullptr) {
      map->ComputeColors();
      map->ComputeLayout();
    }
  }
  // A change of a field marks the base, so that closing asks to save it.
  const std::string name = latin1(m_editName->text());
  std::string url = latin1(m_editURL->text());
  const std::string comment = latin1(m_editComment->toPlainText());
  // A copy, because SetURL replaces the member it is compared with.
  const std::string oldUrl = doc->m_strURL;
  // Has to come before the assignments below, after which old and new would always be equal.
  if (name != doc->m_strName || comment != doc->m_strComment) base.m_bModified = true;
  doc->m_strName = name;
  doc->SetURL(url);
  // The comparison uses the address as the document now holds it, not the text typed, so only a
  // real change of the stored value counts.
  if (doc->m_strURL != oldUrl) base.m_bModified = true;
  doc->m_strComment = comment;
  doc->m_bSelected = 1;
  // The views are refreshed after all the fields are stored, so that they show the new values;
  // without a main window this step is skipped.
  if (CMainFrame* frame = theApp->m_pMainWnd) frame->ShowItemProperties(doc);
  theApp->Refresh();
  theApp->EnsureVisibleInList(doc);
  // The name may have changed, so the tree's labels are brought up to date too.
  if (CMainFrame* frame = theApp->m_pMainWnd) frame->GetTreeItems()->UpdateLabels();
}
