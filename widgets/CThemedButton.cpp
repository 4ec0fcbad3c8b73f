/// @brief CThemedButton: the theme's push-button background.
#include "widgets/CThemedButton.h"

#include "widgets/CThemeHelper.h"

// Paints the button's background through the theme helper, or through the base class when no theme
// can be had. The border flag starts at 0 and is set to 1 once SetThemeHelper finds no theming.
CThemedButton::CThemedButton(QWidget* parent) : CCtrlImageButton(parent) { m_bDrawBorder = 0; }

void CThemedButton::SetThemeHelper(CThemeHelper* helper) {
  m_pThemeHelper = helper;
  if (!Themed()) m_bDrawBorder = 1;
}

bool CThemedButton::Themed() const { return m_pThemeHelper != nullptr && m_pThemeHelper->IsAppThemed(); }

void CThemedButton::OnDrawBackground(QPainter& dc, const QRect& rect) {
  if (Themed()) {
    if (HTHEME theme = m_pThemeHelper->OpenThemeData(this, "BUTTON")) {
      int state = CThemeHelper::PBS_NORMAL;
      // Later tests override earlier ones, so disabled beats pressed, pressed beats hot and hot
      // beats default: a default button pressed under the mouse goes 5, 2, 3.
      if (m_bIsDefault) state = CThemeHelper::PBS_DEFAULTED;
      if (m_bMouseOnButton) state = CThemeHelper::PBS_HOT;
      if (m_bIsPressed) state = CThemeHelper::PBS_PRESSED;
      if (m_bIsDisabled) state = CThemeHelper::PBS_DISABLED;
      m_pThemeHelper->DrawThemeBackground(theme, dc, CThemeHelper::BP_PUSHBUTTON, state, rect, this);
      m_pThemeHelper->CloseThemeData(theme);
      return;
    }
  }
  CCtrlImageButton::OnDrawBackground(dc, rect);
}

void CThemedButton::OnDrawBorder(QPainter& dc, const QRect& rect) {
  if (Themed()) return;
  CCtrlImageButton::OnDrawBorder(dc, rect);
}
