/// @brief CDlgAlert: the alert's window and the list of open alerts.
#include "app/CDlgAlert.h"

#include "app/CYolvaneApp.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "widgets/CDialogTools.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Holds the one list of open alerts, which an alert joins at the end of its construction and
// leaves in its destructor. An alert copies the document's name, identifier and address while it
// is built and then drops its pointers. Opening the document therefore starts from a fresh search
// in the workspace.
CDialogTools::OpenList<CDlgAlert>& alerts() {
  static CDialogTools::OpenList<CDlgAlert> list;
  return list;
}
}  // namespace

CDlgAlert::CDlgAlert(CYVQuery* query, CYVDocument* document, QWidget* /*frame*/)
    : m_pQuery(query),
      m_pDocument(document),
      m_checkCloseAll(new QCheckBox(CDialogTools::Latin1("D\xE9truire toutes les alertes"), this)) {
  CDialogTools::Name(this, IDD);
  // Accepting or closing the window deletes it, so an alert has to be created with new.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(CDialogTools::Latin1("Alerte : " + (query != nullptr ? query->m_strName : std::string())));
  // Without a document the identifier stays 0, which OnOpenDocument takes as nothing to open.
  if (document != nullptr) {
    m_strDocName = document->m_strName;
    m_nDocumentIdent = document->m_nIdent;
    m_strDocumentUrl = document->m_strURL;
  }
  auto* name = new QLabel(CDialogTools::Latin1(m_strDocName), this);
  name->setObjectName(QStringLiteral("ctl_1282"));
  auto* open = new QPushButton(QStringLiteral("Ouvrir le document"), this);
  open->setObjectName(QStringLiteral("ctl_open"));
  connect(open, &QPushButton::clicked, this, &CDlgAlert::OnOpenDocument);
  m_checkCloseAll->setObjectName(QStringLiteral("ctl_m_bCloseAll"));
  auto* buttons = CDialogTools::Buttons(this, QDialogButtonBox::Ok);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ctl_1"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(name);
  layout->addWidget(open);
  layout->addWidget(m_checkCloseAll);
  layout->addWidget(buttons);
  // The items were only needed for the texts above.
  m_pQuery = nullptr;
  m_pDocument = nullptr;
  alerts().Add(this);
}

CDlgAlert::~CDlgAlert() { alerts().Remove(this); }

const std::vector<CDlgAlert*>& CDlgAlert::Alerts() { return alerts().All(); }

// Only the pointers are cleared; the copied identifier and address stay, so the button can still
// search for the document.
void CDlgAlert::ReleaseAllItems() {
  for (CDlgAlert* alert : alerts().All()) {
    alert->m_pQuery = nullptr;
    alert->m_pDocument = nullptr;
  }
}

void CDlgAlert::DestroyAll() { alerts().DestroyAll(); }

void CDlgAlert::OnOpenDocument() {
  if (theApp == nullptr || m_nDocumentIdent == 0) return;
  CYVItem* item = theApp->m_workspace.FindItemByIdent(m_nDocumentIdent);
  // The search is by identifier alone and may give another kind of item, so the type is checked
  // before the cast.
  if (item == nullptr || item->m_nType != YVITEM_DOCUMENT) return;
  auto* document = static_cast<CYVDocument*>(item);
  // An identifier given again to another document after a load.
  if (document->m_strURL != m_strDocumentUrl) return;
  theApp->OpenDocument(document);
}

void CDlgAlert::OnOK() {
  m_bCloseAll = m_checkCloseAll->isChecked() ? 1 : 0;
  if (m_bCloseAll != 0) {
    // A copy is walked because each delete runs a destructor that removes that alert from the
    // list. This alert is spared, as accept still has to run on it.
    const std::vector<CDlgAlert*> open = alerts().All();
    for (CDlgAlert* other : open)
      if (other != this) delete other;
  }
  QDialog::accept();
}
