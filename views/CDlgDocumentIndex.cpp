/// @brief CDlgDocumentIndex: the document-index sheet and its three pages.
#include "views/CDlgDocumentIndex.h"

#include "views/CCtrlTreeList.h"
#include "views/CTreeListFrame.h"
#include "widgets/CDialogTools.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>

// Only the frame and the empty holder exist at this point. The tree list is made, and filled when
// fill is set, the first time the page is shown.
CDlgDocumentIndexPage::CDlgDocumentIndexPage(IViewHost* host, int idd, int kind, bool fill)
    : m_pFrame(new CTreeListFrame(host)), m_pHolder(new QWidget(this)), m_nKind(kind), m_bFill(fill) {
  setObjectName(QStringLiteral("dlg_%1").arg(idd));
  m_pHolder->setObjectName(QStringLiteral("ctl_1285"));
}

// Null until OnInitDialog has run, so callers must test it: a page the user never opened has no
// list.
CCtrlTreeList* CDlgDocumentIndexPage::TreeList() const {
  return m_bCreated ? m_pFrame->m_pTreeList : nullptr;
}

void CDlgDocumentIndexPage::OnInitDialog() {
  if (m_bCreated) return;
  // Set before the list is made, so a failed attempt is not repeated at the next visit.
  m_bCreated = true;
  if (!m_pFrame->SubclassDlgItem(1285, this, m_nKind)) return;
  CCtrlTreeList* list = m_pFrame->m_pTreeList;
  list->SetTypeMask(15);
  list->InsertColumn(0, "Item", 0, 150);
  list->InsertColumn(1, "Profile", 0, 100);
  // The order of the columns matters: ShowRowFailure writes its reason into column 1.
  list->InsertColumn(2, "Destination Category", 1, 100);
  Layout();
  if (m_bFill) list->Fill("");
}

void CDlgDocumentIndexPage::OnOK() {
  CCtrlTreeList* list = TreeList();
  if (list == nullptr) return;
  list->m_bNoPaint = true;
  // The import comes before the deletion, which takes away the rows it reads. A worker's answer
  // that arrives later finds no row for its document and is dropped by AddUrl's callback.
  list->ImportCheckedItems();
  list->DeleteAllItems();
}

void CDlgDocumentIndexPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
}

// Leaves 20 pixels free below the list. The clamp avoids a negative height while the page is still
// tiny: at a height of 12 the holder gets 0, not -8.
void CDlgDocumentIndexPage::Layout() {
  m_pHolder->setGeometry(0, 0, width(), std::max(0, height() - 20));
}

CDlgDocumentIndexTabIE::CDlgDocumentIndexTabIE(IViewHost* host) : CDlgDocumentIndexPage(host, IDD, 4, true) {}

CDlgDocumentIndexTabHistory::CDlgDocumentIndexTabHistory(IViewHost* host) : CDlgDocumentIndexPage(host, IDD, 5, true) {}

// Passes false for fill: the list starts without rows and gains them through OnAdd.
CDlgDocumentIndexTabURL::CDlgDocumentIndexTabURL(IViewHost* host) : CDlgDocumentIndexPage(host, IDD, 3, false) {
  auto* label = new QLabel(QStringLiteral("URL"), this);
  label->setGeometry(0, 0, 60, 20);
  m_editURL = new QLineEdit(this);
  m_editURL->setObjectName(QStringLiteral("ctl_1004"));
  m_btnAdd = new QPushButton(CDialogTools::Pick("Ajouter", "Add"), this);
  m_btnAdd->setObjectName(QStringLiteral("ctl_1189"));
  connect(m_btnAdd, &QPushButton::clicked, this, &CDlgDocumentIndexTabURL::OnAdd);
  m_editURL->installEventFilter(this);
}

bool CDlgDocumentIndexTabURL::eventFilter(QObject* watched, QEvent* event) {
  // Enter in the field adds its address and stays there: passed on, it
  // would be the sheet's OK, which closes it and files that one page.
  if (watched == m_editURL && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Key_Enter is the keypad's key and Key_Return the main one; both have to be caught.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      OnAdd();
      return true;
    }
  }
  return CDlgDocumentIndexPage::eventFilter(watched, event);
}

// The text crosses to the list as Latin-1 bytes, so characters outside that set do not survive.
// The field keeps its text after the addition.
void CDlgDocumentIndexTabURL::OnAdd() {
  m_strURL = m_editURL->text().toLatin1().toStdString();
  if (CCtrlTreeList* list = TreeList()) list->Fill(m_strURL);
}

// Replaces the base layout, as the address line takes its 20 pixels at the top. At a width of 520
// the field runs from 60 to 420, where the 100-pixel button starts.
void CDlgDocumentIndexTabURL::Layout() {
  const int w = width();
  m_editURL->setGeometry(60, 0, std::max(0, w - 160), 20);
  m_btnAdd->setGeometry(w - 100, 0, 100, 20);
  m_pHolder->setGeometry(0, 20, w, std::max(0, height() - 20));
}

CDlgDocumentIndex::CDlgDocumentIndex(IViewHost* host, QWidget* parent)
    : QDialog(parent), m_pageIE(host), m_pageHistory(host), m_pageURL(host) {
  setObjectName(QStringLiteral("dlg_DocumentIndex"));
  setSizeGripEnabled(true);
  m_tabs = new QTabWidget(this);
  m_tabs->addTab(&m_pageIE, CDialogTools::Pick("Favoris", "Favorites"));
  m_tabs->addTab(&m_pageHistory, CDialogTools::Pick("Historique", "History"));
  m_tabs->addTab(&m_pageURL, CDialogTools::Pick("Document Internet", "Internet Document"));
  m_btnOK = new QPushButton(CDialogTools::Latin1("OK"), this);
  m_btnOK->setObjectName(QStringLiteral("ctl_1"));
  m_btnOK->setDefault(true);
  m_btnCancel = new QPushButton(CDialogTools::Pick("Annuler", "Cancel"), this);
  m_btnCancel->setObjectName(QStringLiteral("ctl_2"));
  m_btnApply = new QPushButton(CDialogTools::Pick("Appliquer", "Apply"), this);
  m_btnApply->setObjectName(QStringLiteral("ctl_%1").arg(kApplyId));
  m_btnApply->setEnabled(false);
  connect(m_btnOK, &QPushButton::clicked, this, &CDlgDocumentIndex::accept);
  connect(m_btnCancel, &QPushButton::clicked, this, &CDlgDocumentIndex::reject);
  // Connected after the tabs were added, so the change signal of the first addTab is not heard.
  // OnInitDialog opens page 0 itself.
  connect(m_tabs, &QTabWidget::currentChanged, this, &CDlgDocumentIndex::OnPageShown);
  connect(&m_timer, &QTimer::timeout, this, &CDlgDocumentIndex::OnTimer);
  resize(520, 420);
}

CDlgDocumentIndex::~CDlgDocumentIndex() {
  m_timer.stop();
  // The pages are members: out of the tab widget before it goes.
  while (m_tabs->count() > 0) m_tabs->removeTab(0);
  // removeTab neither deletes a page nor takes it out of the tab widget's children. Without a
  // parent, each page is destroyed only as a member of this dialog.
  for (QWidget* page :
       {static_cast<QWidget*>(&m_pageIE), static_cast<QWidget*>(&m_pageHistory), static_cast<QWidget*>(&m_pageURL)})
    page->setParent(nullptr);
}

// The indexes follow the order of the addTab calls in the constructor; change both together. Any
// other index, such as the -1 Qt reports when no tab is left, gives null.
CDlgDocumentIndexPage* CDlgDocumentIndex::Page(int index) {
  switch (index) {
    case 0:
      return &m_pageIE;
    case 1:
      return &m_pageHistory;
    case 2:
      return &m_pageURL;
    default:
      return nullptr;
  }
}

void CDlgDocumentIndex::showEvent(QShowEvent* event) {
  OnInitDialog();
  QDialog::showEvent(event);
}

void CDlgDocumentIndex::OnInitDialog() {
  if (m_bInitialized) return;
  // Set before OnPageShown, which does nothing until then. A later show of the dialog stops at the
  // test above.
  m_bInitialized = true;
  setWindowTitle(CDialogTools::Latin1("Indexer de nouveaux documents"));
  m_tabs->setCurrentIndex(0);
  // Called directly because setCurrentIndex sends no signal when tab 0 is already current. A
  // second call would be harmless, since the page initializes itself once.
  OnPageShown(0);
  Layout();
  m_timer.start(kTimerMs);
}

void CDlgDocumentIndex::OnPageShown(int index) {
  if (!m_bInitialized) return;
  if (CDlgDocumentIndexPage* page = Page(index)) page->OnInitDialog();
}

// Imports the ticked rows of every page opened so far, not just the current one. Pages never
// opened have no list and are passed over. The timer stops first, so that no tick repaints a list
// being imported and emptied.
void CDlgDocumentIndex::accept() {
  m_timer.stop();
  for (int i = 0; i < 3; ++i)
    if (Page(i)->IsCreated()) Page(i)->OnOK();
  QDialog::accept();
}

// Workers advance a document's progress without telling the list, so the visible list is repainted
// at each tick to show it. Lists on hidden tabs are skipped.
void CDlgDocumentIndex::OnTimer() {
  for (int i = 0; i < 3; ++i) {
    CCtrlTreeList* list = Page(i)->TreeList();
    if (list != nullptr && list->isVisible()) list->viewport()->repaint();
  }
}

void CDlgDocumentIndex::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Layout();
}

// QRect::right() and bottom() are one less than the real edge, hence the + 1. At 520 by 420 the
// buttons start at 280, 360 and 440, at y 395, and the tabs stop at 390.
void CDlgDocumentIndex::Layout() {
  const QRect r = rect();
  m_btnOK->setGeometry(r.right() + 1 - 240, r.bottom() + 1 - 25, 60, 20);
  m_btnCancel->setGeometry(r.right() + 1 - 160, r.bottom() + 1 - 25, 60, 20);
  m_btnApply->setGeometry(r.right() + 1 - 80, r.bottom() + 1 - 25, 60, 20);
  m_tabs->setGeometry(0, 0, r.width(), std::max(0, r.height() - 30));
}

void CDlgDocumentIndex::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  // The same 30 pixels that Layout keeps clear of the tabs, so the two heights must change
  // together.
  painter.fillRect(QRect(0, height() - 30, width(), 30), palette().color(QPalette::Button));
}
