/// @brief CTabNewCI: the sheet that creates a category or edits one, with
/// its one page CTabNewCIGeneral.
#pragma once

#include <QColor>
#include <QDialog>
#include <QWidget>

#include <string>

class CCtrlCategoryCombo;
class CCtrlColorCombo;
class CTabNewCI;
class CYVCenterOfInterest;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

class CTabNewCIGeneral : public QWidget {
  Q_OBJECT

 public:
  static constexpr int IDD = 259;
  explicit CTabNewCIGeneral(CTabNewCI* sheet);

  /// The fields from the category; the parent chooser and the private box.
  void OnInitDialog();
  /// Applies the sheet once.
  void OnOK();
  /// The controls' values into the members (saving) or the reverse.
  void UpdateData(bool save);

  CCtrlCategoryCombo* m_cboParent;
  QCheckBox* m_chkPrivate;
  std::string m_strName;
  int m_bPrivate = 0;
  std::string m_strComment;
  CCtrlColorCombo* m_cboColor;
  QColor m_color;

  QLineEdit* m_editName;
  QPlainTextEdit* m_editComment;

 private:
  CTabNewCI* m_pSheet;
};

class CTabNewCI : public QDialog {
  Q_OBJECT

 public:
  /// category: the one to edit; null makes a new category of the base.
  explicit CTabNewCI(CYVCenterOfInterest* category = nullptr, QWidget* parent = nullptr);
  /// A category the sheet made and that never entered the base goes with it.
  ~CTabNewCI() override;

  /// Page 0 made active (once; the first show calls it).
  void OnInitDialog();
  /// The OK processing, run once.
  void Apply();
  void accept() override;

  CTabNewCIGeneral m_pageGeneral;
  bool m_bNew = false;
  CYVCenterOfInterest* m_pCategory = nullptr;
  bool m_bApplied = false;
  QTabWidget* m_tabs;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool m_bInitialized = false;
};
