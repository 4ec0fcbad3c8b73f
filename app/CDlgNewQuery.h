/// @brief CDlgNewQuery: the query dialog. It creates a query or edits one:
/// its name, its category, its keywords and relevance, and one tab page per
/// loaded search plug-in, which draws the page itself.
#pragma once

#include <QDialog>

#include <string>

class CCtrlCategoryCombo;
class CYVItem;
class CYVQuery;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;

/// Modal. A new query exists from the constructor on; OK hands it to the
/// base, Cancel (or a dialog destroyed without OK) deletes it. Every control
/// is named "ctl_<id>".
class CDlgNewQuery : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 252;
  /// query: the query to edit, or null for a new one, which the base makes
  /// (each loaded search plug-in puts its parameter record in it). The
  /// plug-ins then make their pages in the dialog.
  CDlgNewQuery(QWidget* parent, CYVQuery* query);
  /// Deletes the pages that exist, and a new query the dialog still owns.
  ~CDlgNewQuery() override;

  /// Fills the controls from the query and asks each plug-in to show its
  /// parameters. Runs once: when the dialog is shown, or before by a caller.
  void OnInitDialog();
  /// The tab's page shown, the others hidden.
  void OnTabChange(int tab);
  /// The slider's position into m_nSlider and edit 1154.
  void OnSliderMoved(int position);
  /// 1236: edit 1004 and combo 1256 enabled exactly when it is ticked.
  void OnPeriodicClicked();
  /// A category was chosen: the relevance back to the query's, enabled,
  /// when its profile has words; else 0 and disabled.
  void OnCategoryChosen();
  /// The values into the query (see the .cpp); stays open on a relevance
  /// outside 0 to 100.
  void OnOK();
  void OnCancel();

  // Members, in the dialog's order ---------------------------------------------------------
  CYVQuery* m_pQuery;
  bool m_bNew;
  CCtrlCategoryCombo* m_cboCategory;
  QLineEdit* m_editPeriods;
  QComboBox* m_cboPeriod;
  QTabWidget* m_tabPlugins;
  QPushButton* m_btnCancel;
  QPushButton* m_btnOK;
  QLineEdit* m_editRelevance;
  QSlider* m_sliderRelevance;
  QWidget* m_pPageDb = nullptr;
  QWidget* m_pPagePeer = nullptr;
  QWidget* m_pPageWeb = nullptr;
  QWidget* m_pPageLocal = nullptr;
  QWidget* m_pPageSearch = nullptr;
  QWidget* m_pPageHub = nullptr;
  std::string m_strKeywords;
  /// Set by the caller before the dialog is shown (the search bar's text);
  /// empty by default.
  std::string m_strPresetKeywords;
  std::string m_strName;
  int m_nSlider = 0;
  int m_nRelevance = 0;
  bool m_bHtml = false;
  bool m_bPdf = false;
  bool m_bDoc = false;
  bool m_bOther = false;
  bool m_bContent = false;
  bool m_bTitle = false;
  bool m_bUrl = false;
  bool m_bResume = false;
  bool m_bPeriodicBox = false;
  int m_nPeriodCount = 0;
  bool m_bLaunch = false;

  static constexpr int kMaxKeywords = 100;

 protected:
  void showEvent(QShowEvent* event) override;
  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }

 private:
  /// The controls from the values (save false) or the values from the
  /// controls (true); false when the relevance is no integer from 0 to 100.
  bool UpdateData(bool save);
  /// The relevance controls by the chosen category's profile.
  void ApplyCategoryProfile(bool restore);
  static bool HasWords(CYVItem* category);
  void DeleteOwnedQuery();

  QLineEdit* m_editKeywords;
  QLineEdit* m_editName;
  QCheckBox* m_chkHtml;
  QCheckBox* m_chkPdf;
  QCheckBox* m_chkDoc;
  QCheckBox* m_chkOther;
  QCheckBox* m_chkContent;
  QCheckBox* m_chkTitle;
  QCheckBox* m_chkUrl;
  QCheckBox* m_chkResume;
  QCheckBox* m_chkPeriodic;
  QCheckBox* m_chkLaunch;
  bool m_bInitialised = false;
};
