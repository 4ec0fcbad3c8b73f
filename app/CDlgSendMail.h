/// @brief CDlgSendMail: the modal e-mail dialog: one mail per address, the
/// same subject and body, through the mail system (CMapiMail).
///
/// Controls: the recipients ctl_1005 (read-only), the subject ctl_1254, the
/// body ctl_1255, OK ctl_1, Cancel ctl_2.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QPlainTextEdit;

class CDlgSendMail : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 387;
  explicit CDlgSendMail(QWidget* parent = nullptr);

  /// OK: every address in order, each failure told, then closes.
  void OnOK();

  /// The recipients as shown (Latin-1): every address followed by " ; ".
  std::string m_strTo;
  std::string m_strBody;
  std::string m_strSubject;
  /// The addresses, the caller's.
  const std::vector<std::string>* m_pAddresses = nullptr;

 protected:
  void accept() override { OnOK(); }
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* m_editTo;
  QLineEdit* m_editSubject;
  QPlainTextEdit* m_editBody;
};
