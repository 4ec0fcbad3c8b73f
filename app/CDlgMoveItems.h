/// @brief CDlgMoveItems: the modal dialog that moves or copies items under a category. For now a stand-in that holds
/// what its callers fill and answers Cancel; the dialog's own work completes it under this name.
#pragma once

#include "app/CDialogTools.h"

#include <QVBoxLayout>

#include <vector>

class CYVItem;

class CDlgMoveItems : public QDialog {
 public:
  static constexpr int IDD = 290;
  explicit CDlgMoveItems(QWidget* parent = nullptr) : QDialog(parent) {
    setObjectName(QStringLiteral("dlg_290"));
    setWindowTitle(CDialogTools::Pick("D\xE9placer les \xE9l\xE9ments", "Move Items"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CDialogTools::Buttons(this, QDialogButtonBox::Cancel));
  }
  /// The items to move, filled by the caller; not owned.
  std::vector<CYVItem*> m_arItems;
};
