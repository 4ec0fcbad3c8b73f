/// @brief CDlgDocumentProps: the modal properties of a document. For now a stand-in that holds what its callers fill
/// and answers Cancel; the dialog's own work completes it under this name.
#pragma once

#include "app/CDialogTools.h"

#include <QVBoxLayout>

class CYVDocument;

class CDlgDocumentProps : public QDialog {
 public:
  static constexpr int IDD = 155;
  explicit CDlgDocumentProps(QWidget* parent, CYVDocument* document) : QDialog(parent), m_pDocument(document) {
    setObjectName(QStringLiteral("dlg_155"));
    setWindowTitle(CDialogTools::Pick("Propri\xE9t\xE9s d'un document", "Document properties"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CDialogTools::Buttons(this, QDialogButtonBox::Cancel));
  }
  CYVDocument* m_pDocument;
};
