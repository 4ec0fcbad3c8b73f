/// @brief CDlgContactProps: the modal properties of a contact. For now a stand-in that holds what its callers fill
/// and answers Cancel; the dialog's own work completes it under this name.
#pragma once

#include "app/CDialogTools.h"

#include <QVBoxLayout>

class CYVContact;

class CDlgContactProps : public QDialog {
 public:
  static constexpr int IDD = 187;
  explicit CDlgContactProps(QWidget* parent, CYVContact* contact) : QDialog(parent), m_pContact(contact) {
    setObjectName(QStringLiteral("dlg_187"));
    setWindowTitle(CDialogTools::Pick("Propri\xE9t\xE9 d'un contact", "Contact Properties"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CDialogTools::Buttons(this, QDialogButtonBox::Cancel));
  }
  CYVContact* m_pContact;
};
