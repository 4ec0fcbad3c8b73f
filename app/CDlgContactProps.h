/// @brief CDlgContactProps: the read-only properties of a contact.
#pragma once

#include <QDialog>

class CYVContact;
class QLineEdit;

class CDlgContactProps : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 187;
  CDlgContactProps(QWidget* parent, CYVContact* contact);

  /// The fields take the contact's values (at start and at each show).
  void UpdateFields();

  CYVContact* m_pContact;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* Field(const char* name);
};
