/// @brief CDlgNewContact: the stand-in new-contact dialog.
#include "app/CDlgNewContact.h"

#include "app/CDialogTools.h"

CDlgNewContact::CDlgNewContact(QWidget* parent) : QDialog(parent) {
  CDialogTools::Name(this, IDD);
  setWindowTitle(CDialogTools::Pick("Ajouter un contact", "Add a contact"));
}
