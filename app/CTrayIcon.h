/// @brief CTrayIcon: the frame's notification-area icon: its state, kept
/// whether or not the desktop has a notification area, and its clicks turned
/// into the icon's callback message.
#pragma once

#include "platform/Types.h"

#include <QObject>
#include <QSystemTrayIcon>

#include <memory>
#include <string>

class CTrayIcon : public QObject {
  Q_OBJECT

 public:
  /// The tip keeps at most this many characters (64 with the terminator).
  static constexpr std::size_t kMaxTip = 63;
  // The mouse messages the callback carries.
  static constexpr LPARAM WM_LBUTTONDBLCLK = 0x0203;
  static constexpr LPARAM WM_RBUTTONUP = 0x0205;
  static constexpr LPARAM WM_RBUTTONDBLCLK = 0x0206;

  CTrayIcon();
  ~CTrayIcon() override;

  /// Where the callback message goes.
  void SetWindow(HWND window) { m_hWnd = window; }

  /// The icon shown, or changed; false for Modify or Delete of an icon that
  /// is not shown, or for another identifier than the one shown.
  bool Add(UINT callback, UINT id, int iconResource, const std::string& tip);
  bool Modify(UINT callback, UINT id, int iconResource, const std::string& tip);
  bool Delete(UINT id);
  /// The icon is shown in the desktop's notification area (as found when it
  /// was last added or changed).
  bool IsInTray() const;

  bool m_bShown = false;
  UINT m_nID = 0;
  UINT m_nCallback = 0;
  int m_nIcon = 0;
  /// Latin-1, cut to kMaxTip.
  std::string m_strTip;

 private:
  void Apply();
  void OnActivated(QSystemTrayIcon::ActivationReason reason);

  HWND m_hWnd = 0;
  /// Only when the desktop has a notification area.
  std::unique_ptr<QSystemTrayIcon> m_pIcon;
};
