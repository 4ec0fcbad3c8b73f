/// @brief CTabNewCI: the category sheet.
#include "app/CTabNewCI.h"

#include "app/CCtrlColorCombo.h"
#include "app/CYolvaneApp.h"
#include "core/CYVCenterOfInterest.h"
#include "views/CCtrlCategoryCombo.h"
#include "views/CWndInfoMap.h"
#include "widgets/CDialogTools.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Characters outside Latin-1 do not survive this conversion; the members and the category hold
// single-byte text, which CDialogTools::Latin1 turns back for display.
std::string latin1(const QString& text) {
  return text.toLatin1().toStdString();
}
CYVWorkSpace* appBase() {
  return theApp != nullptr ? &theApp->m_workspace : nullptr;
}
}  // namespace

// Builds the controls and nothing more. The page is a member of the sheet and is constructed
// before the sheet's m_pCategory is set, so the pointer may only be stored here; reading the
// category has to wait for OnInitDialog.
CTabNewCIGeneral::CTabNewCIGeneral(CTabNewCI* sheet) : m_pSheet(sheet) {
  setObjectName(QStringLiteral("dlg_%1").arg(IDD));
  auto* form = new QFormLayout(this);
  m_cboParent = new CCtrlCategoryCombo(theApp, nullptr, this);
  m_cboParent->setObjectName(QStringLiteral("ctl_1190"));
  form->addRow(CDialogTools::Pick("Parent de la cat\xE9gorie", "Category's parent"), m_cboParent);
  m_editName = new QLineEdit(this);
  m_editName->setObjectName(QStringLiteral("ctl_1129"));
  form->addRow(CDialogTools::Pick("Nom de la cat\xE9gorie", "Category's name"), m_editName);
  m_chkPrivate = new QCheckBox(CDialogTools::Pick("Cat\xE9gorie priv\xE9"
                                                  "e",
                                                  "Private Category"),
                               this);
  m_chkPrivate->setObjectName(QStringLiteral("ctl_1151"));
  form->addRow(m_chkPrivate);
  m_editComment = new QPlainTextEdit(this);
  m_editComment->setObjectName(QStringLiteral("ctl_1004"));
  form->addRow(CDialogTools::Pick("Commentaires", "Comments"), m_editComment);
  m_cboColor = new CCtrlColorCombo(this);
  m_cboColor->setObjectName(QStringLiteral("ctl_1256"));
  form->addRow(CDialogTools::Pick("Couleur", "Color"), m_cboColor);
}

void CTabNewCIGeneral::UpdateData(bool save) {
  if (save) {
    m_strName = latin1(m_editName->text());
    m_bPrivate = m_chkPrivate->isChecked() ? 1 : 0;
    m_strComment = latin1(m_editComment->toPlainText());
  } else {
    m_editName->setText(CDialogTools::Latin1(m_strName));
    m_chkPrivate->setChecked(m_bPrivate != 0);
    m_editComment->setPlainText(CDialogTools::Latin1(m_strComment));
  }
  // Outside the branches because the helper is given the direction itself.
  DDX_ColorCombo(save, *m_cboColor, m_color);
}

// Dereferences the category without a test: the sheet's OnInitDialog, which calls this, returns
// early when there is none.
void CTabNewCIGeneral::OnInitDialog() {
  CYVCenterOfInterest* category = m_pSheet->m_pCategory;
  CYVWorkSpace* base = appBase();
  m_strName = category->m_strName;
  m_bPrivate = category->m_bPrivate;
  m_strComment = category->m_strComment;
  m_cboParent->CreateDropDown(0, 200);
  m_color = QColor(category->m_color.r, category->m_color.g, category->m_color.b);
  m_cboColor->SetCurrentColor(m_color);
  // The root gets no parent choice. Disabling the chooser is also the signal Apply reads: a
  // disabled chooser counts as no parent, so the root is not moved.
  if (base != nullptr && category == base->m_pRoot) {
    m_cboParent->m_pCategory = nullptr;
    m_cboParent->setCurrentIndex(-1);
    m_cboParent->clear();
    m_cboParent->setEnabled(false);
  } else if (m_pSheet->m_bNew) {
    CYVItem* current = base != nullptr ? base->m_pSelected : nullptr;
    // Only a category or a query is proposed as the parent. With a document selected, for example,
    // null goes to the chooser.
    if (current != nullptr && (current->m_nType & (YVITEM_CATEGORY | YVITEM_QUERY)) == 0) current = nullptr;
    m_cboParent->SelectCategory(current);
  } else {
    m_cboParent->SelectCategory(category->GetParent(0));
  }
  if (theApp == nullptr || !theApp->m_bPeerSeekLoaded) m_chkPrivate->hide();
  // The user cannot change this box, shown or hidden, so saving reads back the state that was
  // loaded, as 0 or 1.
  m_chkPrivate->setEnabled(false);
  UpdateData(false);
}

void CTabNewCIGeneral::OnOK() {
  if (!m_pSheet->m_bApplied) m_pSheet->Apply();
}

CTabNewCI::CTabNewCI(CYVCenterOfInterest* category, QWidget* parent)
    : QDialog(parent), m_pageGeneral(this), m_pCategory(category) {
  setObjectName(QStringLiteral("dlg_TabNewCI"));
  // Without a category one is requested from the base, and m_bNew makes the sheet its owner until
  // Apply adds it. With no base either, m_pCategory stays null, and both OnInitDialog and Apply
  // then leave everything alone.
  if (m_pCategory == nullptr) {
    CYVWorkSpace* base = appBase();
    if (base != nullptr) m_pCategory = base->NewCategory();
    m_bNew = true;
  }
  setWindowTitle(m_bNew || m_pCategory == nullptr ? CDialogTools::Latin1("Nouvelle cat\xE9gorie")
                                                  : CDialogTools::Latin1(m_pCategory->m_strName));
  auto* layout = new QVBoxLayout(this);
  m_tabs = new QTabWidget(this);
  m_tabs->addTab(&m_pageGeneral, CDialogTools::Pick("G\xE9n\xE9ral", "General"));
  layout->addWidget(m_tabs);
  layout->addWidget(CDialogTools::Buttons(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
}

CTabNewCI::~CTabNewCI() {
  // The page is a member: out of the tab widget before the widgets go.
  m_tabs->removeTab(0);
  // removeTab does not delete the page or end its parentage, so the link to the tab widget's
  // internals is cut here.
  m_pageGeneral.setParent(nullptr);
  CYVWorkSpace* base = appBase();
  // An edited category belongs to the base and is not deleted here, since m_bNew is false. A new
  // one is deleted unless the base knows it, which is how OK and Cancel are told apart.
  if (m_bNew && m_pCategory != nullptr && (base == nullptr || !base->IsKnownItem(m_pCategory))) {
    // Cancelled: the base is as it was.
    delete m_pCategory;
  }
}

void CTabNewCI::showEvent(QShowEvent* event) {
  OnInitDialog();
  QDialog::showEvent(event);
}

void CTabNewCI::OnInitDialog() {
  // Every show event arrives here, so the flag keeps a second show from overwriting what the user
  // has typed.
  if (m_bInitialized || m_pCategory == nullptr) return;
  m_bInitialized = true;
  m_pageGeneral.OnInitDialog();
  m_tabs->setCurrentIndex(0);
}

void CTabNewCI::accept() {
  // Does nothing after a show. If the sheet is accepted without having been shown, it loads the
  // page first; otherwise Apply would write empty fields over the category.
  OnInitDialog();
  m_pageGeneral.OnOK();
  QDialog::accept();
}

void CTabNewCI::Apply() {
  // Set before anything else, so OnOK does not run the processing a second time, even when the
  // test below ends it early.
  m_bApplied = true;
  CYVWorkSpace* base = appBase();
  if (m_pCategory == nullptr || base == nullptr) return;
  CTabNewCIGeneral& page = m_pageGeneral;
  // Must come before the comparison and the copies below, which read the page's members and not
  // its controls.
  page.UpdateData(true);
  CYVCenterOfInterest* category = m_pCategory;
  const cRgbColor color{static_cast<std::uint8_t>(page.m_color.red()), static_cast<std::uint8_t>(page.m_color.green()),
                        static_cast<std::uint8_t>(page.m_color.blue())};
  // An edit of a field marks the base, so that closing asks to save it.
  if (!m_bNew &&
      (category->m_strName != page.m_strName || category->m_bPrivate != page.m_bPrivate ||
       category->m_strComment != page.m_strComment || category->m_color.r != color.r ||
       category->m_color.g != color.g || category->m_color.b != color.b || !category->m_lstRootWords.empty()))
    base->m_bModified = true;
  // The copies start only after the comparison above, which needs the category's old values to
  // detect an edit.
  category->m_strName = page.m_strName;
  // The page has no field for the root words, so applying it empties them. That is why a non-empty
  // list alone counts as a change above.
  category->m_lstRootWords.clear();
  category->m_bPrivate = page.m_bPrivate;
  category->m_strComment = page.m_strComment;
  category->m_color = color;
  // theApp needs no test here: appBase gives a base only when theApp exists.
  CWndInfoMap* map = theApp->GetInfoMap();
  CYVItem* parent = page.m_cboParent->isEnabled() ? page.m_cboParent->m_pCategory : nullptr;
  if (m_bNew) {
    base->AddItem(category);
    // A new category with no chosen parent goes under the root.
    if (parent == nullptr) parent = base->m_pRoot;
    if (parent != nullptr) parent->SonAttach(category, true);
  } else {
    // The move and the recomputation it brings are skipped when the parent is the same or none is
    // chosen, so an edit of the name alone leaves the category in place.
    if (category != base->m_pRoot && parent != nullptr && category->GetParent(0) != parent) {
      category->Move(parent, true);
      base->UpdateCIProfile();
      if (map != nullptr) map->ComputeColors();
    }
    theApp->Refresh();
  }
  std::vector<CYVItem*> selected;
  theApp->GetSelectedItems(selected, YVITEM_DOCUMENT | YVITEM_CATEGORY | YVITEM_QUERY | YVITEM_CONTACT);
  bool moved = false;
  for (CYVItem* item : selected) {
    // The category being edited may itself be selected, and it cannot become its own parent.
    if (item == category) continue;
    if (item->Move(category, true)) moved = true;
  }
  // Recomputed once after the loop, not for each item moved.
  if (moved) {
    base->UpdateCIProfile();
    if (map != nullptr) map->ComputeColors();
  }
  theApp->ShowProperties(category);
}
