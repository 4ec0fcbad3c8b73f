/// @brief CDlgGetItems: the stand-in get-items dialog.
#include "app/CDlgGetItems.h"

#include "app/CDialogTools.h"

CDlgGetItems::CDlgGetItems(QWidget* parent) : QDialog(parent) {
  CDialogTools::Name(this, IDD);
  setWindowTitle(CDialogTools::Pick("R\xE9" "cup\xE9rer des \xE9l\xE9ments d'un contact", "Get Items from Contacts"));
}
