/// @brief CDlgAbout: the About window. For now a stand-in that holds what its callers fill
/// and answers Cancel; the dialog's own work completes it under this name.
#pragma once

#include "app/CDialogTools.h"

#include <QVBoxLayout>

class CDlgAbout : public QDialog {
 public:
  static constexpr int IDD = 100;
  explicit CDlgAbout(QWidget* parent = nullptr) : QDialog(parent) {
    setObjectName(QStringLiteral("dlg_100"));
    setWindowTitle(CDialogTools::Pick("About", "About"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CDialogTools::Buttons(this, QDialogButtonBox::Cancel));
  }
};
