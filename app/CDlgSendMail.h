/// @brief CDlgSendMail: the modal e-mail dialog. For now a stand-in showing
/// its recipients; the mail work completes it under this name.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class CDlgSendMail : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 387;
  explicit CDlgSendMail(QWidget* parent = nullptr);

  /// The recipients as shown (Latin-1): every address followed by " ; ".
  std::string m_strTo;
  std::string m_strBody;
  std::string m_strSubject;
  /// The addresses, the caller's.
  const std::vector<std::string>* m_pAddresses = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};
