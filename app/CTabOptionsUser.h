/// @brief CTabOptionsUser: the options' user page (159): the user's
/// identity, login, password and the profile the peer network publishes.
///
/// Controls, named after the "User Login" value each holds: ctl_bEmail,
/// ctl_eMail, ctl_UserInfo, ctl_Password (masked), ctl_Login,
/// ctl_bLoginAtStart, ctl_bResume, ctl_UID (always disabled), ctl_bAdress,
/// ctl_bCompany, ctl_bName, ctl_bPhone, ctl_bWeb, ctl_sAddress, ctl_sZip,
/// ctl_sCity, ctl_sCompany, ctl_sCountry, ctl_sGroup (always disabled),
/// ctl_sPhone, ctl_sWeb, ctl_sFirstName, ctl_sLastName, the combo ctl_Speed;
/// the group box ctl_grpRegistration and the static ctl_stRegistered.
#pragma once

#include "app/COptionsPage.h"
#include "pluginapi/CInfosClient.h"

#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

class CTabOptionsUser : public COptionsPage {
 public:
  static constexpr int IDD = 159;
  explicit CTabOptionsUser(QWidget* parent = nullptr);

  /// The fields from the application's user record.
  void OnInitDialog();
  /// Fields to m_fields and m_strUID (true) or back.
  void UpdateData(bool save);
  /// The profile controls enabled and the "registered" text shown exactly
  /// when the application's record has an identifier.
  void UpdateRegisteredState();

  /// The page's values as a record (m_nUID unused: the field is m_strUID).
  CInfosClient m_fields;
  std::string m_strUID;

 private:
  QLineEdit* Edit(const char* name, int limit);
  QCheckBox* Check(const char* name, const char* text);

  QCheckBox* m_checkEmail;
  QLineEdit* m_editEmail;
  QLineEdit* m_editUserInfo;
  QLineEdit* m_editPassword;
  QLineEdit* m_editLogin;
  QCheckBox* m_checkLoginAtStart;
  QCheckBox* m_checkResume;
  QLineEdit* m_editUID;
  QCheckBox* m_checkAddress;
  QCheckBox* m_checkCompany;
  QCheckBox* m_checkName;
  QCheckBox* m_checkPhone;
  QCheckBox* m_checkWeb;
  QLineEdit* m_editAddress;
  QLineEdit* m_editZip;
  QLineEdit* m_editCity;
  QLineEdit* m_editCompany;
  QLineEdit* m_editCountry;
  QLineEdit* m_editGroup;
  QLineEdit* m_editPhone;
  QLineEdit* m_editWeb;
  QLineEdit* m_editFirstName;
  QLineEdit* m_editLastName;
  QComboBox* m_comboSpeed;
  QGroupBox* m_groupRegistration;
  QLabel* m_labelRegistered;
};
