/// @brief CDlgNewContact: the modeless dialog that adds contacts from the
/// users online. For now a stand-in the frame makes hidden; the item-dialog
/// work completes it under this name.
#pragma once

#include <QDialog>

class CDlgNewContact : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 175;
  explicit CDlgNewContact(QWidget* parent = nullptr);
  /// Empties the dialog before it is shown again.
  virtual void Reset() {}
};
