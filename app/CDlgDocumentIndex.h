/// @brief CDlgDocumentIndex: the modal sheet that indexes new documents from the browser's favourites, history and
/// typed addresses. For now a stand-in that holds what its callers fill and answers Cancel; the dialog's own work
/// completes it under this name.
#pragma once

#include "app/CDialogTools.h"

#include <QVBoxLayout>

class CDlgDocumentIndex : public QDialog {
 public:
  explicit CDlgDocumentIndex(QWidget* parent = nullptr) : QDialog(parent) {
    setObjectName(QStringLiteral("CDlgDocumentIndex"));
    setWindowTitle(CDialogTools::Pick("Indexer de nouveaux documents", "Index new documents"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CDialogTools::Buttons(this, QDialogButtonBox::Cancel));
  }
};
