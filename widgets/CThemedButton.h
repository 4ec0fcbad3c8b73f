/// @brief CThemedButton: the image button drawn with the desktop's visual
/// style when there is one (the search bar's buttons).
#pragma once

#include "widgets/CCtrlImageButton.h"

class CThemeHelper;

class CThemedButton : public CCtrlImageButton {
  Q_OBJECT

 public:
  explicit CThemedButton(QWidget* parent = nullptr);

  /// The application's binding (not owned). Without one, or when the
  /// application is not themed, the button draws its own frame.
  void SetThemeHelper(CThemeHelper* helper);

  CThemeHelper* m_pThemeHelper = nullptr;

 protected:
  void OnDrawBackground(QPainter& dc, const QRect& rect) override;
  void OnDrawBorder(QPainter& dc, const QRect& rect) override;

 private:
  bool Themed() const;
};
