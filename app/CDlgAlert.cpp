/// @brief CDlgAlert: the stand-in alert and the list of open alerts.
#include "app/CDlgAlert.h"

#include "app/CDialogTools.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
CDialogTools::OpenList<CDlgAlert>& alerts() {
  static CDialogTools::OpenList<CDlgAlert> list;
  return list;
}
}  // namespace

CDlgAlert::CDlgAlert(CYVQuery* query, CYVDocument* document, QWidget* /*frame*/)
    : m_pQuery(query), m_pDocument(document) {
  CDialogTools::Name(this, IDD);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(CDialogTools::Latin1("Alerte : " + (query != nullptr ? query->m_strName : std::string())));
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(CDialogTools::Latin1(document != nullptr ? document->m_strName : std::string()), this);
  text->setObjectName(QStringLiteral("ctl_1282"));
  layout->addWidget(text);
  layout->addWidget(CDialogTools::Buttons(this, QDialogButtonBox::Ok));
  alerts().Add(this);
}

CDlgAlert::~CDlgAlert() { alerts().Remove(this); }

const std::vector<CDlgAlert*>& CDlgAlert::Alerts() { return alerts().All(); }

void CDlgAlert::ReleaseAllItems() {
  for (CDlgAlert* alert : alerts().All()) {
    alert->m_pQuery = nullptr;
    alert->m_pDocument = nullptr;
  }
}

void CDlgAlert::DestroyAll() { alerts().DestroyAll(); }
