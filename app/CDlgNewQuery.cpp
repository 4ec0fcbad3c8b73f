/// @brief CDlgNewQuery: the stand-in query dialog.
#include "app/CDlgNewQuery.h"

#include "app/CDialogTools.h"

#include <QVBoxLayout>

CDlgNewQuery::CDlgNewQuery(CYVQuery* query, QWidget* parent) : QDialog(parent), m_pQuery(query) {
  CDialogTools::Name(this, IDD);
  setWindowTitle(CDialogTools::Pick("Cr\xE9" "er une requ\xEAte", "New query"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CDialogTools::Buttons(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
}
