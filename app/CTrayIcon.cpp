/// @brief CTrayIcon: the state and the system's icon.
#include "app/CTrayIcon.h"

#include "platform/Messages.h"
#include "widgets/CIconRegistry.h"

CTrayIcon::CTrayIcon() = default;

CTrayIcon::~CTrayIcon() = default;

bool CTrayIcon::Add(UINT callback, UINT id, int iconResource, const std::string& tip) {
  m_bShown = true;
  m_nID = id;
  m_nCallback = callback;
  m_nIcon = iconResource;
  m_strTip = tip.substr(0, kMaxTip);
  Apply();
  return true;
}

bool CTrayIcon::Modify(UINT callback, UINT id, int iconResource, const std::string& tip) {
  if (!m_bShown || id != m_nID) return false;
  return Add(callback, id, iconResource, tip);
}

bool CTrayIcon::Delete(UINT id) {
  if (!m_bShown || id != m_nID) return false;
  m_bShown = false;
  Apply();
  return true;
}

bool CTrayIcon::IsInTray() const {
  // The icon exists only where Apply found a notification area; asking the
  // desktop again here would cost the update passes a round trip each.
  return m_pIcon != nullptr && m_pIcon->isVisible();
}

void CTrayIcon::Apply() {
  // Without a notification area (the offscreen platform, a virtual display
  // without a tray host) only the state is kept.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    m_pIcon.reset();
    return;
  }
  if (!m_bShown) {
    if (m_pIcon) m_pIcon->hide();
    return;
  }
  if (!m_pIcon) {
    m_pIcon = std::make_unique<QSystemTrayIcon>();
    connect(m_pIcon.get(), &QSystemTrayIcon::activated, this, &CTrayIcon::OnActivated);
  }
  m_pIcon->setIcon(CIconRegistry::Icon(m_nIcon));
  m_pIcon->setToolTip(QString::fromLatin1(m_strTip.data(), static_cast<qsizetype>(m_strTip.size())));
  m_pIcon->show();
}

void CTrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
  LPARAM mouse = 0;
  switch (reason) {
    case QSystemTrayIcon::Context: mouse = WM_RBUTTONUP; break;
    case QSystemTrayIcon::DoubleClick: mouse = WM_LBUTTONDBLCLK; break;
    default: return;
  }
  yv::SendMessage(m_hWnd, m_nCallback, m_nID, mouse);
}
