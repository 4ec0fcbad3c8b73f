/// @brief CThemeHelper: visual styles over QStyle.
#include "widgets/CThemeHelper.h"

#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <cstdlib>
#include <cstring>

// Serves theme requests from the QStyle of the widget concerned. The environment is read once, at
// construction, and the resulting flag gates every later operation; only the exact value "1" turns
// theming off, so "0" leaves it on. A caller opens a theme, draws with it and closes it, but the
// handle is the widget's own style, borrowed, so closing releases nothing and only reports a
// result.
CThemeHelper::CThemeHelper() {
  const char* off = std::getenv("YV_NO_THEME");
  m_bThemed = off == nullptr || std::strcmp(off, "1") != 0;
}

CThemeHelper::~CThemeHelper() = default;

HTHEME CThemeHelper::OpenThemeData(QWidget* window, const char* classList) const {
  if (!m_bThemed || window == nullptr || classList == nullptr || std::strcmp(classList, "BUTTON") != 0)
    return nullptr;
  return window->style();
}

HRESULT CThemeHelper::CloseThemeData(HTHEME theme) const { return m_bThemed && theme != nullptr ? S_OK : E_FAIL; }

HRESULT CThemeHelper::DrawThemeBackground(HTHEME theme, QPainter& painter, int part, int state, const QRect& rect,
                                          QWidget* window) const {
  if (!m_bThemed || theme == nullptr || part != BP_PUSHBUTTON) return E_FAIL;
  QStyleOptionButton option;
  if (window != nullptr) option.initFrom(window);
  option.rect = rect;
  // Overwrites the state flags initFrom took from the widget, so the caller's state decides the
  // look; the palette and text direction it took remain.
  option.state = QStyle::State_Enabled | QStyle::State_Raised;
  option.features = QStyleOptionButton::None;
  switch (state) {
    case PBS_DEFAULTED: option.features |= QStyleOptionButton::DefaultButton; break;
    case PBS_HOT: option.state |= QStyle::State_MouseOver; break;
    case PBS_PRESSED:
      option.state |= QStyle::State_Sunken;
      option.state &= ~QStyle::State_Raised;
      break;
    case PBS_DISABLED: option.state &= ~QStyle::State_Enabled; break;
    default: break;
  }
  if (state != PBS_HOT) option.state &= ~QStyle::State_MouseOver;
  if (state != PBS_DISABLED) option.state |= QStyle::State_Enabled;
  theme->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, window);
  return S_OK;
}

bool CThemeHelper::IsAppThemed() const { return m_bThemed; }
