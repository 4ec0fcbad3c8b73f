/// @brief The login dialog shown at start-up unless the user chose to be
/// remembered: the login, the password typed, and "remember".
#pragma once

#include <QDialog>

#include <string>

class CInfosClient;
class QCheckBox;
class QLineEdit;

class CDlgLogin : public QDialog {
  Q_OBJECT

 public:
  enum { IDD = 192 };

  /// No parent; user is the record it checks and saves (the application's).
  /// m_strLogin and m_strPassword start as the record's.
  explicit CDlgLogin(CInfosClient& user);

  /// Shows the members in the controls and runs the dialog modally
  /// (CModalRunner); QDialog::Accepted when the password was accepted.
  int DoModal();

  std::string m_strPassword;  ///< the record's password (Latin-1)
  std::string m_strLogin;     ///< shown in the disabled login edit 1057
  std::string m_strTyped;     ///< typed in the password edit 1107
  bool m_bRemember = false;   ///< check box 1162

 public slots:
  /// OK: checks the password and, when remember is ticked, saves the record.
  void accept() override;

 private:
  /// Controls to members (save) or members to controls.
  void UpdateData(bool save);

  CInfosClient& m_user;
  QLineEdit* m_editLogin;
  QLineEdit* m_editPassword;
  QCheckBox* m_checkRemember;
};
