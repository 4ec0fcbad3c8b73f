/// @brief CDlgShareDocument: the modal sharing of the selected documents. For now a stand-in that holds what its
/// callers fill and answers Cancel; the dialog's own work completes it under this name.
#pragma once

#include "app/CDialogTools.h"

#include <QVBoxLayout>

class CDlgShareDocument : public QDialog {
 public:
  static constexpr int IDD = 153;
  explicit CDlgShareDocument(QWidget* parent = nullptr) : QDialog(parent) {
    setObjectName(QStringLiteral("dlg_153"));
    setWindowTitle(CDialogTools::Pick("Partage des documents", "Protect documents"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CDialogTools::Buttons(this, QDialogButtonBox::Cancel));
  }
};
