/// @brief CDlgProxy: the proxy settings of the peer network ("P2P" "IPproxy",
/// "UseLogin", "ProxyLogin" and the proxy password), opened from the options'
/// P2P page.
///
/// Controls: ctl_m_strIPproxy, ctl_m_bUseLogin, ctl_m_strProxyLogin,
/// ctl_m_strProxyPW (masked), OK ctl_1, Cancel ctl_2.
///
/// The password lives in the secret store only (yv::WriteProtected on "P2P"
/// "ProxyPW"). With no store it is kept for this run, never in the settings.
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QLineEdit;

class CDlgProxy : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 471;
  explicit CDlgProxy(QWidget* parent = nullptr);

  /// OnInitDialog, then the modal run.
  int DoModal();
  void OnInitDialog();
  void OnLoginCheck();
  /// Stores the fields; with "Login" unticked the proxy login and password
  /// are forgotten, with it ticked an empty field keeps the stored one.
  void OnOK();

  /// The proxy password the plug-in gets: the one of this run when the store
  /// could not keep it, else the protected value (a plain one of an earlier
  /// version as it stands).
  static std::string ProxyPassword();
  /// Forgets the password kept for this run (tests, a new session).
  static void ForgetSessionPassword();

  // Members in the dialog's order.
  QLineEdit* m_editPassword;
  QLineEdit* m_editLogin;
  int m_bUseLogin = 0;
  std::string m_strIPproxy;
  std::string m_strProxyLogin;
  std::string m_strProxyPW;

 protected:
  void accept() override { OnOK(); }

 private:
  void UpdateData(bool save);
  QCheckBox* m_checkLogin;
  QLineEdit* m_editProxy;
};
