/// @brief CTabOptionsGeneral: the options' general page (474): launch at
/// start and reading the last base at start.
///
/// Controls: ctl_m_bLaunchAtStart, ctl_m_bReadLastBase.
#pragma once

#include "app/COptionsPage.h"

class QCheckBox;

class CTabOptionsGeneral : public COptionsPage {
 public:
  static constexpr int IDD = 474;
  explicit CTabOptionsGeneral(QWidget* parent = nullptr);

  /// "Options" "bLaunchAtStart" (0) and "bReadLastBase" (1).
  void OnInitDialog();
  /// Fields to members (true) or members to fields.
  void UpdateData(bool save);

  int m_bLaunchAtStart = 0;
  int m_bReadLastBase = 1;

 private:
  QCheckBox* m_checkLaunch;
  QCheckBox* m_checkReadLast;
};
