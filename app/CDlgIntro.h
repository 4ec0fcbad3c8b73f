/// @brief CDlgIntro: the notice shown at start until the user asks not to see
/// it again: follow the tutorial first, and register to get a login.
///
/// Controls: the box "Ne plus afficher cette fenetre au démarrage"
/// ctl_1236, "Ouvrir le tutoriel" ctl_1290, "Obtenir un login et un mot de
/// passe" ctl_1292, OK ctl_1.
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;

class CDlgIntro : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 528;
  explicit CDlgIntro(QWidget* parent = nullptr);

  /// 1290: the tutorial's address ("Options" "TutorialUrl").
  void OnTutorial();
  /// 1292: the registration's address ("Options" "RegisterUrl").
  void OnRegister();
  /// OK: with the box ticked the root value "bHideIntro" becomes 1.
  void OnOK();

  /// The two addresses, from the settings or their build-time defaults.
  static std::string TutorialUrl();
  static std::string RegisterUrl();

  int m_bHideIntro = 0;

 protected:
  void accept() override { OnOK(); }

 private:
  QCheckBox* m_checkHide;
};
