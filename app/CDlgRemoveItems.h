/// @brief CDlgRemoveItems: the modal dialog that deletes items. For now a stand-in that holds what its callers fill
/// and answers Cancel; the dialog's own work completes it under this name.
#pragma once

#include "app/CDialogTools.h"

#include <QVBoxLayout>

#include <vector>

class CYVItem;

class CDlgRemoveItems : public QDialog {
 public:
  static constexpr int IDD = 301;
  explicit CDlgRemoveItems(QWidget* parent = nullptr) : QDialog(parent) {
    setObjectName(QStringLiteral("dlg_301"));
    setWindowTitle(CDialogTools::Pick("Effacer les \xE9l\xE9ments", "Remove Items"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CDialogTools::Buttons(this, QDialogButtonBox::Cancel));
  }
  /// The items to delete, filled by the caller; not owned.
  std::vector<CYVItem*> m_arItems;
};
