/// @brief CTabOptionsP2P: the options' peer-network page (475): going on line
/// at start, the three query settings, the central server and the proxy.
///
/// Controls: ctl_m_btnConfigure, ctl_m_bOnlineAtStart, ctl_m_nEnergyQry,
/// ctl_m_nNbCtcByQry (always disabled), ctl_m_nPertinenceQry,
/// ctl_m_strMainP2PNode, ctl_m_bUseProxy.
#pragma once

#include "app/COptionsPage.h"

#include <cstdint>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

class CTabOptionsP2P : public COptionsPage {
 public:
  static constexpr int IDD = 475;
  explicit CTabOptionsP2P(QWidget* parent = nullptr);

  /// The stored values with their defaults and clamps; NbCtcByQry is always 3.
  void OnInitDialog();
  /// Members to fields (false), or fields to members (true): an empty or
  /// non-numeric number, or one out of its range, is refused with its
  /// message, the focus goes to it and the answer is false.
  bool UpdateData(bool save);
  /// "Configurer" enabled exactly with "proxy".
  void OnProxyCheck();
  /// The proxy dialog, modal.
  void OnConfigure();

  /// The central server's default address: host:80:http.
  static std::string DefaultServer();

  QPushButton* m_btnConfigure;
  int m_bOnlineAtStart = 1;
  std::int32_t m_nEnergyQry = 100;
  std::int32_t m_nNbCtcByQry = 3;
  std::int32_t m_nPertinenceQry = 80;
  std::string m_strMainP2PNode;
  int m_bUseProxy = 0;

 private:
  QCheckBox* m_checkOnline;
  QLineEdit* m_editEnergy;
  QLineEdit* m_editNbCtc;
  QLineEdit* m_editPertinence;
  QLineEdit* m_editNode;
  QCheckBox* m_checkProxy;
};
