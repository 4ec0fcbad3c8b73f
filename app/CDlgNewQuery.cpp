/// @brief CDlgNewQuery: the query dialog's controls, its start and its OK.
#include "app/CDlgNewQuery.h"

#include "app/CMainFrame.h"
#include "app/CYolvaneApp.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVProfile.h"
#include "core/CYVQuery.h"
#include "platform/Text.h"
#include "platform/UiHooks.h"
#include "views/CCtrlCategoryCombo.h"
#include "widgets/CDialogTools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Builds a query dialog around one CYVQuery, fills it once and writes it back on OK. The
// constructor makes the query if none was given and lets the plug-ins build their pages with it;
// OnInitDialog then copies the query into plain members, adds the tabs and shows the values.
// Between the two ends UpdateData carries values from members to controls or back, so handlers
// change the members and call it again. OnOK gives a new query to the workspace, while OnCancel or
// the destructor deletes one that never got there.
QString latin1(const std::string& text) {
  return CDialogTools::Latin1(text);
}
// Keyboard input may hold characters outside Latin-1; these do not survive the conversion, so the
// stored name or keywords can differ from what was typed.
std::string toLatin1(const QString& text) {
  return text.toLatin1().toStdString();
}

// Returns the widget with its own type, so it can wrap a new expression inside the initialiser
// list. Id 1004 gives the object name "ctl_1004".
template <class W>
W* named(W* widget, int id) {
  widget->setObjectName(QStringLiteral("ctl_%1").arg(id));
  return widget;
}

QCheckBox* box(QWidget* parent, int id, const char* french, const char* english) {
  return named(new QCheckBox(CDialogTools::Pick(french, english), parent), id);
}

}  // namespace

// m_bNew is taken from the argument, not from m_pQuery, because m_pQuery is filled in the body for
// a new query. From then on m_bNew alone tells whether the dialog must delete the query.
CDlgNewQuery::CDlgNewQuery(QWidget* parent, CYVQuery* query)
    : QDialog(parent),
      m_pQuery(query),
      m_bNew(query == nullptr),
      m_cboCategory(nullptr),
      m_editPeriods(named(new QLineEdit(this), 1004)),
      m_cboPeriod(named(new QComboBox(this), 1256)),
      m_tabPlugins(named(new QTabWidget(this), 1273)),
      m_btnCancel(named(new QPushButton(CDialogTools::Pick("Annuler", "Cancel"), this), 2)),
      m_btnOK(named(new QPushButton(QStringLiteral("OK"), this), 1)),
      m_editRelevance(named(new QLineEdit(this), 1154)),
      m_sliderRelevance(named(new QSlider(Qt::Horizontal, this), 1233)),
      m_editKeywords(named(new QLineEdit(this), 1053)),
      m_editName(named(new QLineEdit(this), 1100)),
      m_chkHtml(box(this, 1264, "html", "html")),
      m_chkPdf(box(this, 1269, "pdf", "pdf")),
      m_chkDoc(box(this, 1247, "doc", "doc")),
      m_chkOther(box(this, 1267, "autres", "other")),
      m_chkContent(box(this, 1265, "contenu", "content")),
      m_chkTitle(box(this, 1266, "titre", "titre")),
      m_chkUrl(box(this, 1263, "url", "url")),
      m_chkResume(box(this, 1246, "r\xE9sum\xE9", "resume")),
      m_chkPeriodic(box(this, 1236, "P\xE9riodique", "Update")),
      m_chkLaunch(box(this, 1279, "Lancer la requete", "Launch the query")) {
  CDialogTools::Name(this, IDD);
  setWindowTitle(
      CDialogTools::Pick("Cr\xE9"
                         "er une requ\xEAte",
                         "New query"));
  // Not in the base until OK: a cancelled one leaves no trace, the modified
  // flag included, and this dialog never touches that flag.
  if (m_pQuery == nullptr && theApp != nullptr) m_pQuery = theApp->m_workspace.NewQuery();

  m_cboCategory = named(new CCtrlCategoryCombo(theApp, nullptr, this), 1036);
  connect(m_cboCategory, &CCtrlCategoryCombo::CategoryChosen, this, &CDlgNewQuery::OnCategoryChosen);
  m_editKeywords->setMaxLength(kMaxKeywords);
  m_cboPeriod->addItem(CDialogTools::Pick("Jour(s)", "Days"));
  m_cboPeriod->addItem(CDialogTools::Pick("Mois", "Monthes"));
  // The validator limits typing only. An emptied field stays possible, and UpdateData then reads
  // it as 0.
  m_editPeriods->setValidator(new QIntValidator(0, 9999, m_editPeriods));
  m_editPeriods->setEnabled(false);
  m_cboPeriod->setEnabled(false);
  m_btnOK->setDefault(true);
  connect(m_btnOK, &QPushButton::clicked, this, &CDlgNewQuery::OnOK);
  connect(m_btnCancel, &QPushButton::clicked, this, &CDlgNewQuery::OnCancel);
  connect(m_tabPlugins, &QTabWidget::currentChanged, this, &CDlgNewQuery::OnTabChange);
  // valueChanged also fires when code moves the slider, which is why UpdateData blocks the signal
  // while it fills the controls.
  connect(m_sliderRelevance, &QSlider::valueChanged, this, &CDlgNewQuery::OnSliderMoved);
  // clicked, unlike toggled, does not fire on setChecked. OnInitDialog therefore enables the
  // period fields itself for a periodic query.
  connect(m_chkPeriodic, &QCheckBox::clicked, this, &CDlgNewQuery::OnPeriodicClicked);

  // The controls the dialog does not use, disabled as they always were.
  auto* since = box(this, 1268, "Mis \xE0 jour depuis", "Updated since");
  auto* sinceDate = named(new QLineEdit(this), 1005);
  auto* dateButton = named(new QPushButton(QStringLiteral("date"), this), 1271);
  for (QWidget* unused : std::initializer_list<QWidget*>{since, sinceDate, dateButton}) unused->setEnabled(false);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(CDialogTools::Pick("Mots cl\xE9s", "Keywords"), this), 0, 0);
  grid->addWidget(m_editKeywords, 0, 1, 1, 3);
  grid->addWidget(new QLabel(CDialogTools::Pick("Nom de la requ\xEAte", "Query's name"), this), 1, 0);
  grid->addWidget(m_editName, 1, 1, 1, 3);
  grid->addWidget(new QLabel(CDialogTools::Pick("Cat\xE9gorie", "Category"), this), 2, 0);
  grid->addWidget(m_cboCategory, 2, 1, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Pertinence"), this), 3, 0);
  grid->addWidget(m_sliderRelevance, 3, 1);
  grid->addWidget(m_editRelevance, 3, 2);
  grid->addWidget(new QLabel(QStringLiteral("%"), this), 3, 3);
  m_editRelevance->setMaximumWidth(50);

  auto* filters = new QGridLayout;
  // Two rows of four columns: document kinds above, searched parts below. Both arrays must keep
  // four entries for the loop.
  QCheckBox* kinds[] = {m_chkHtml, m_chkPdf, m_chkDoc, m_chkOther};
  QCheckBox* parts[] = {m_chkContent, m_chkTitle, m_chkUrl, m_chkResume};
  for (int i = 0; i < 4; ++i) {
    filters->addWidget(kinds[i], 0, i);
    filters->addWidget(parts[i], 1, i);
  }
  auto* periodic = new QHBoxLayout;
  periodic->addWidget(m_chkPeriodic);
  periodic->addWidget(m_editPeriods);
  periodic->addWidget(m_cboPeriod);
  periodic->addStretch(1);
  periodic->addWidget(since);
  periodic->addWidget(sinceDate);
  periodic->addWidget(dateButton);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_chkLaunch);
  buttons->addStretch(1);
  buttons->addWidget(m_btnOK);
  buttons->addWidget(m_btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(filters);
  layout->addLayout(periodic);
  layout->addWidget(m_tabPlugins, 1);
  layout->addLayout(buttons);
  // The six captions side by side, never behind scroll buttons.
  m_tabPlugins->setUsesScrollButtons(false);
  m_tabPlugins->setMinimumHeight(200);

  // Window creation: each loaded plug-in makes its page in its slot, as a
  // child of the dialog.
  if (theApp != nullptr) {
    CPluginPages pages;
    // Needs m_pQuery to exist already, since the pages are made for it. A slot that stays null
    // gets no tab in OnInitDialog.
    theApp->NewDialogs(pages, this, m_pQuery);
    m_pPagePeer = pages.pPeerSeek;
    m_pPageSearch = pages.pMultiSeek;
    m_pPageHub = pages.pHubSeek;
    m_pPageWeb = pages.pPageSeek;
    m_pPageLocal = pages.pLocalSeek;
    m_pPageDb = pages.pDbSeek;
  }
}

// The pages are deleted by hand; a deleted QWidget leaves its parent, so the base destructor does
// not delete it again. Null pages are harmless to delete. The query part does nothing after OnOK
// or OnCancel.
CDlgNewQuery::~CDlgNewQuery() {
  for (QWidget* page : {m_pPageDb, m_pPagePeer, m_pPageWeb, m_pPageLocal, m_pPageSearch, m_pPageHub}) delete page;
  DeleteOwnedQuery();
}

// Clearing the pointer and the flag makes a second call harmless: OnCancel runs this first and the
// destructor runs it again. The plug-in records go before the query because the call needs the
// query object.
void CDlgNewQuery::DeleteOwnedQuery() {
  if (!m_bNew || m_pQuery == nullptr) return;
  // It never entered the base: its records and itself go here.
  if (theApp != nullptr) theApp->DelPluginParams(m_pQuery);
  delete m_pQuery;
  m_pQuery = nullptr;
  m_bNew = false;
}

// Filled before the base class handles the event, so the first display already has its values.
// Later shows leave the user's entries alone, as OnInitDialog runs once.
void CDlgNewQuery::showEvent(QShowEvent* event) {
  OnInitDialog();
  QDialog::showEvent(event);
}

// False for a null category or one without a profile. The word map is read only under the
// profile's lock.
bool CDlgNewQuery::HasWords(CYVItem* category) {
  if (category == nullptr || category->m_pProfile == nullptr) return false;
  CYVProfile* profile = category->m_pProfile;
  profile->Lock();
  const bool words = !profile->m_map.IsEmpty();
  profile->Unlock();
  return words;
}

// Changes the members and the enabled state, not the displayed numbers; the caller must run
// UpdateData(false) afterwards. With a query relevance of 60, a category without words gives 0 and
// disabled controls, and choosing one with words (restore true) brings 60 back. With restore false
// the members keep what the caller loaded.
void CDlgNewQuery::ApplyCategoryProfile(bool restore) {
  const bool words = HasWords(m_cboCategory->m_pCategory);
  if (!words)
    m_nSlider = m_nRelevance = 0;
  else if (restore)
    m_nSlider = m_nRelevance = m_pQuery->m_nMinCommon;
  m_sliderRelevance->setEnabled(words);
  m_editRelevance->setEnabled(words);
}

void CDlgNewQuery::OnInitDialog() {
  if (m_bInitialised || m_pQuery == nullptr || theApp == nullptr) return;
  // Set before the controls are filled, so a repeated call, from showEvent or OnOK, cannot
  // overwrite what the user has typed.
  m_bInitialised = true;
  CYVWorkSpace& base = theApp->m_workspace;

  // 1. The relevance and the periodic settings.
  m_sliderRelevance->setRange(0, 100);
  m_sliderRelevance->setTickPosition(QSlider::TicksAbove);
  m_sliderRelevance->setTickInterval(10);
  m_nSlider = m_nRelevance = m_pQuery->m_nMinCommon;
  m_bPeriodicBox = m_pQuery->m_bPeriodic;
  m_nPeriodCount = m_pQuery->m_nPeriods;
  if (m_pQuery->m_bPeriodic) {
    m_editPeriods->setEnabled(true);
    m_cboPeriod->setEnabled(true);
    // m_nPeriod is the combo's index, 0 for days and 1 for months, so the order of the addItem
    // calls is part of the stored value.
    m_cboPeriod->setCurrentIndex(m_pQuery->m_nPeriod);
  }

  // 2, 3. The category and the name.
  m_cboCategory->CreateDropDown(0, 200);
  // The lock covers just the reading of the selection, the query count and the first parent; the
  // controls are filled after it is released.
  base.Lock();
  CYVItem* current = base.m_pSelected;
  // A selected item that is not a category, or no selection at all, falls back to the root.
  CYVItem* category = current != nullptr && current->m_nType == YVITEM_CATEGORY ? current : base.m_pRoot;
  const int queries = static_cast<int>(base.m_arQueries.size());
  CYVItem* firstParent = m_pQuery->m_lstParents.empty() ? nullptr : m_pQuery->m_lstParents.front();
  base.Unlock();
  if (m_bNew) {
    // The number is the count of queries in the workspace: with 3 there, the proposed name is
    // "Requête(3)".
    m_strName = yv::FormatC("Requ\xEAte(%d)", queries);
  } else {
    // An edited query keeps its own name, and its first parent takes precedence over the tree's
    // current selection.
    m_strName = m_pQuery->m_strName;
    if (firstParent != nullptr) category = firstParent;
  }
  m_cboCategory->SelectCategory(category);

  // 4, 5. The relevance by the category's words; the keywords.
  ApplyCategoryProfile(false);
  // A preset text wins over the stored equation, for an edited query too.
  m_strKeywords = m_strPresetKeywords.empty() ? m_pQuery->m_strEquation : m_strPresetKeywords;

  // 6, 7. One tab per page, in this order, with these captions.
  const std::pair<QWidget*, const char*> tabs[] = {
      {m_pPageSearch, "Search Eng"},    {m_pPagePeer, "P2P Search"}, {m_pPageLocal, "WorkSpace Search"},
      {m_pPageHub, "Kleinberg Search"}, {m_pPageWeb, "Web Pages "},  {m_pPageDb, "Databases "},
  };
  // Pages that do not exist are skipped, so a tab's index depends on which plug-ins are loaded and
  // must not be used to identify a page.
  for (const auto& [page, caption] : tabs) {
    if (page == nullptr) continue;
    page->setContentsMargins(5, 5, 5, 5);
    m_tabPlugins->addTab(page, QString::fromLatin1(caption));
  }

  // 8, 9. The filters, shown and not to be changed here.
  m_bHtml = m_pQuery->m_bHTM;
  m_bPdf = m_pQuery->m_bPDF;
  m_bDoc = m_pQuery->m_bDOC;
  m_bOther = m_pQuery->m_bOther;
  m_bContent = m_pQuery->m_bContent;
  m_bTitle = m_pQuery->m_bTitle;
  m_bUrl = m_pQuery->m_bURL;
  m_bResume = m_pQuery->m_bResume;
  m_bLaunch = true;
  // Disabled boxes still hold their checked state. UpdateData(true) reads them like the others,
  // and OnOK writes the query's own values back.
  for (QCheckBox* fixed :
       {m_chkPeriodic, m_chkHtml, m_chkPdf, m_chkDoc, m_chkOther, m_chkContent, m_chkTitle, m_chkUrl, m_chkResume})
    fixed->setEnabled(false);

  // 10. The controls filled, the first page shown, the plug-ins' parameters.
  UpdateData(false);
  if (m_tabPlugins->count() > 0) {
    m_tabPlugins->setCurrentIndex(0);
    // Called directly because setCurrentIndex(0) emits nothing when the first tab is already the
    // current one.
    OnTabChange(0);
  }
  theApp->GetParams(m_pQuery);
}

void CDlgNewQuery::OnTabChange(int tab) {
  QWidget* shown = m_tabPlugins->widget(tab);
  for (int i = 0; i < m_tabPlugins->count(); ++i) m_tabPlugins->widget(i)->setVisible(m_tabPlugins->widget(i) == shown);
  update();
}

// Only the slider's value and the edit follow; m_nRelevance is taken from the edit's text in
// UpdateData(true). Typing in the edit does not move the slider, so the edit decides what is
// saved.
void CDlgNewQuery::OnSliderMoved(int position) {
  m_nSlider = position;
  m_sliderRelevance->setToolTip(QString::number(position));
  m_editRelevance->setText(latin1(yv::FormatC("%d", position)));
}

void CDlgNewQuery::OnPeriodicClicked() {
  const bool on = m_chkPeriodic->isChecked();
  m_editPeriods->setEnabled(on);
  m_cboPeriod->setEnabled(on);
}

// The controls are read first, otherwise the refill would wipe a name or keywords typed since the
// last exchange. The result can be ignored: an invalid relevance is replaced in
// ApplyCategoryProfile(true) in both cases.
void CDlgNewQuery::OnCategoryChosen() {
  UpdateData(true);
  ApplyCategoryProfile(true);
  UpdateData(false);
}

bool CDlgNewQuery::UpdateData(bool save) {
  // boxes and values are paired by index. A new check box needs its entry at the same position in
  // both arrays.
  QCheckBox* boxes[] = {m_chkHtml,  m_chkPdf, m_chkDoc,    m_chkOther,    m_chkContent,
                        m_chkTitle, m_chkUrl, m_chkResume, m_chkPeriodic, m_chkLaunch};
  bool* values[] = {&m_bHtml,  &m_bPdf, &m_bDoc,    &m_bOther,       &m_bContent,
                    &m_bTitle, &m_bUrl, &m_bResume, &m_bPeriodicBox, &m_bLaunch};
  if (!save) {
    m_editKeywords->setText(latin1(m_strKeywords));
    m_editName->setText(latin1(m_strName));
    {
      // Keeps setValue from running OnSliderMoved, which would write the edit and the tooltip in
      // the middle of the refill.
      const QSignalBlocker quiet(m_sliderRelevance);
      m_sliderRelevance->setValue(m_nSlider);
    }
    m_editRelevance->setText(QString::number(m_nRelevance));
    m_editPeriods->setText(QString::number(m_nPeriodCount));
    for (std::size_t i = 0; i < std::size(boxes); ++i) boxes[i]->setChecked(*values[i]);
    return true;
  }
  m_strKeywords = toLatin1(m_editKeywords->text().left(kMaxKeywords));
  m_strName = toLatin1(m_editName->text());
  m_nSlider = m_sliderRelevance->value();
  m_nPeriodCount = m_editPeriods->text().toInt();
  for (std::size_t i = 0; i < std::size(boxes); ++i) *values[i] = boxes[i]->isChecked();
  // The relevance is checked last, so on false the other members are already updated and
  // m_nRelevance keeps its former value. " 75 " gives 75; an empty text, "7.5" and "101" give
  // false.
  bool number = false;
  const int relevance = m_editRelevance->text().trimmed().toInt(&number);
  if (!number || relevance < 0 || relevance > 100) return false;
  m_nRelevance = relevance;
  return true;
}

void CDlgNewQuery::OnOK() {
  if (m_pQuery == nullptr || theApp == nullptr) return;
  // Does nothing if the dialog was shown. For a caller that runs OnOK without showing it, the
  // controls would otherwise be blank and the relevance refused.
  OnInitDialog();
  // 1. The controls read back.
  if (!UpdateData(true)) {
    CMainFrame::ShowMessage(3, 62040, "", 0);
    m_editRelevance->setFocus();
    m_editRelevance->selectAll();
    return;
  }
  CYVWorkSpace& base = theApp->m_workspace;
  CYVItem* category = m_cboCategory->m_pCategory != nullptr ? m_cboCategory->m_pCategory : base.m_pRoot;

  // 2. The query's own values.
  m_pQuery->m_strEquation = m_strKeywords;
  m_pQuery->m_nMinCommon = m_nRelevance;
  // Taken from the workspace setting at each OK, for an edited query as well. The P2P page of
  // CDlgOptions changes that setting.
  m_pQuery->m_nForce = base.m_nEnergyQry;
  m_pQuery->m_strName = m_strName;

  // 3. Into the base under the category, or moved there.
  if (m_bNew) {
    // Ownership passes here: once cleared, the destructor no longer deletes the query.
    m_bNew = false;
    base.AddItem(m_pQuery);
    if (category != nullptr) category->SonAttach(m_pQuery, true);
    theApp->Refresh();
  } else {
    // The first parent is read under the lock, which is released before Move. An unchanged
    // category causes no move.
    base.Lock();
    CYVItem* first = m_pQuery->m_lstParents.empty() ? nullptr : m_pQuery->m_lstParents.front();
    base.Unlock();
    if (category != nullptr && first != category) m_pQuery->Move(category, true);
  }

  // 4. The category's words.
  if (category != nullptr && category->m_pProfile != nullptr && m_pQuery->m_pProfile != nullptr)
    m_pQuery->m_pProfile->Copy(category->m_pProfile);

  // 5. Each plug-in's page into its record.
  theApp->SetParams(m_pQuery);

  // 6. The periodic settings and the filters.
  m_pQuery->m_bPeriodic = m_bPeriodicBox;
  m_pQuery->m_nPeriods = m_nPeriodCount;
  // Read straight from the combo, as UpdateData does not carry this value.
  m_pQuery->m_nPeriod = m_cboPeriod->currentIndex();
  m_pQuery->m_bHTM = m_bHtml;
  m_pQuery->m_bPDF = m_bPdf;
  m_pQuery->m_bDOC = m_bDoc;
  m_pQuery->m_bOther = m_bOther;
  m_pQuery->m_bContent = m_bContent;
  m_pQuery->m_bTitle = m_bTitle;
  m_pQuery->m_bURL = m_bUrl;
  m_pQuery->m_bResume = m_bResume;
  // An edited query changed what the base file holds.
  base.Lock();
  base.m_bModified = true;
  base.Unlock();

  // 7, 8. Launched when asked; closed.
  if (m_bLaunch) theApp->SendQuery(m_pQuery);
  // The base version is called by name: this class's accept() runs OnOK and would recurse.
  // OnCancel does the same with reject().
  QDialog::accept();
}

void CDlgNewQuery::OnCancel() {
  DeleteOwnedQuery();
  QDialog::reject();
}
