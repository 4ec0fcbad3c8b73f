/// @brief CTabNewCI: the modal sheet that creates or edits a category. For now a stand-in that holds what its callers
/// fill and answers Cancel; the dialog's own work completes it under this name.
#pragma once

#include "app/CDialogTools.h"

#include <QVBoxLayout>

class CYVCenterOfInterest;

class CTabNewCI : public QDialog {
 public:
  explicit CTabNewCI(CYVCenterOfInterest* category, QWidget* parent = nullptr)
      : QDialog(parent), m_bNew(category == nullptr), m_pCategory(category) {
    setObjectName(QStringLiteral("CTabNewCI"));
    setWindowTitle(CDialogTools::Pick("Nouvelle cat\xE9gorie", "Nouvelle cat\xE9gorie"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CDialogTools::Buttons(this, QDialogButtonBox::Cancel));
  }
  /// The sheet makes the category (none was given).
  bool m_bNew;
  CYVCenterOfInterest* m_pCategory;
};
