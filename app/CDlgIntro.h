/// @brief CDlgIntro: the notice shown at start until the user asks not to
/// see it again. For now a stand-in with its text and OK only.
#pragma once

#include <QDialog>

class CDlgIntro : public QDialog {
 public:
  explicit CDlgIntro(QWidget* parent = nullptr);
};
