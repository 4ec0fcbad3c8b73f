/// @brief CThemeHelper: the binding to the desktop's visual style that the
/// themed buttons draw with, with harmless answers when there is none.
#pragma once

#include <QRect>

class QPainter;
class QStyle;
class QWidget;

using HRESULT = long;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005L);

/// The theme data of a window: the style that draws it (null: no theme).
using HTHEME = const QStyle*;

/// One instance, the application's CYolvaneApp::m_theme. The application is
/// themed unless the environment sets YV_NO_THEME=1 when the binding is made
/// (the form here of a missing visual-style library); then every operation
/// answers its fallback: no theme, E_FAIL, E_FAIL, false.
class CThemeHelper {
 public:
  // Parts and states of a push button, as the themed button passes them.
  static constexpr int BP_PUSHBUTTON = 1;
  static constexpr int PBS_NORMAL = 1;
  static constexpr int PBS_HOT = 2;
  static constexpr int PBS_PRESSED = 3;
  static constexpr int PBS_DISABLED = 4;
  static constexpr int PBS_DEFAULTED = 5;

  CThemeHelper();
  virtual ~CThemeHelper();
  CThemeHelper(const CThemeHelper&) = delete;
  CThemeHelper& operator=(const CThemeHelper&) = delete;

  /// The theme of the window for a class of controls ("BUTTON").
  HTHEME OpenThemeData(QWidget* window, const char* classList) const;
  HRESULT CloseThemeData(HTHEME theme) const;
  /// Draws the part in the state over the rectangle. The parent's background
  /// needs no drawing first: the buttons paint without filling theirs, so the
  /// parent shows through.
  HRESULT DrawThemeBackground(HTHEME theme, QPainter& painter, int part, int state, const QRect& rect,
                              QWidget* window) const;
  bool IsAppThemed() const;

 private:
  bool m_bThemed;
};
