/// @brief CDlgExportItems: the modal dialog that sends items to the selected contacts. For now a stand-in that holds
/// what its callers fill and answers Cancel; the dialog's own work completes it under this name.
#pragma once

#include "app/CDialogTools.h"

#include <QVBoxLayout>

class CDlgExportItems : public QDialog {
 public:
  static constexpr int IDD = 524;
  explicit CDlgExportItems(QWidget* parent = nullptr) : QDialog(parent) {
    setObjectName(QStringLiteral("dlg_524"));
    setWindowTitle(CDialogTools::Pick("Envoi d'\xE9l\xE9ments vers un contact", "Export items towards a contact"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CDialogTools::Buttons(this, QDialogButtonBox::Cancel));
  }
};
