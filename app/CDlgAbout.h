/// @brief CDlgAbout: the About box: the program's name and version over the
/// animated credits of YVCanvas.
///
/// Controls: the credits area ctl_credits, the static text ctl_static, OK ctl_1.
#pragma once

#include "canvas/cCredits.h"

#include <QDialog>

class CDlgAbout : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 100;
  explicit CDlgAbout(QWidget* parent = nullptr);
  ~CDlgAbout() override;

  /// The credits opened on the credits area with the install folder; no
  /// focus is set.
  void OnInitDialog();

  /// Made and destroyed with the dialog.
  cCredits m_credits;
  /// Where the credits draw; each of its paints runs them.
  QWidget* m_pCredits;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool m_bInitialised = false;
};
