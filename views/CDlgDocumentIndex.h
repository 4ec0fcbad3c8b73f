/// @brief CDlgDocumentIndex: the sheet in which the user picks new documents
/// from the favourites, the history or typed addresses and imports them.
#pragma once

#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <string>

class CCtrlTreeList;
class CTreeListFrame;
class IViewHost;
class QLineEdit;
class QPushButton;
class QTabWidget;

/// A page of the sheet: a tree list of one kind in its control 1285.
class CDlgDocumentIndexPage : public QWidget {
  Q_OBJECT

 public:
  CDlgDocumentIndexPage(IViewHost* host, int idd, int kind, bool fill);

  /// At the first show: the tree list attached, mask 15, the columns, filled.
  virtual void OnInitDialog();
  /// The sheet's OK: the ticked rows imported, then every row freed.
  void OnOK();
  /// The page was shown once (its tree list exists).
  bool IsCreated() const { return m_bCreated; }
  CCtrlTreeList* TreeList() const;

  CTreeListFrame* m_pFrame;
  QWidget* m_pHolder;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  virtual void Layout();

 private:
  int m_nKind;
  bool m_bFill;
  bool m_bCreated = false;
};

class CDlgDocumentIndexTabIE : public CDlgDocumentIndexPage {
  Q_OBJECT

 public:
  static constexpr int IDD = 504;
  explicit CDlgDocumentIndexTabIE(IViewHost* host);
};

class CDlgDocumentIndexTabHistory : public CDlgDocumentIndexPage {
  Q_OBJECT

 public:
  static constexpr int IDD = 507;
  explicit CDlgDocumentIndexTabHistory(IViewHost* host);
};

class CDlgDocumentIndexTabURL : public CDlgDocumentIndexPage {
  Q_OBJECT

 public:
  static constexpr int IDD = 506;
  explicit CDlgDocumentIndexTabURL(IViewHost* host);

  /// "Ajouter", and Enter in the edit: the edit's address as one row.
  void OnAdd();

  std::string m_strURL;
  QLineEdit* m_editURL;
  QPushButton* m_btnAdd;

 protected:
  void Layout() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

class CDlgDocumentIndex : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kApplyId = 12321;
  static constexpr int kTimerMs = 2000;
  /// The pages import into the host's base (nowhere without a host).
  explicit CDlgDocumentIndex(IViewHost* host, QWidget* parent = nullptr);
  ~CDlgDocumentIndex() override;

  /// Page 0 shown and initialised, the layout made once, the timer started.
  void OnInitDialog();
  /// Every page shown at least once imports, then frees its rows.
  void accept() override;
  /// The shown pages' tree lists repainted in full.
  void OnTimer();

  CDlgDocumentIndexTabIE m_pageIE;
  CDlgDocumentIndexTabHistory m_pageHistory;
  CDlgDocumentIndexTabURL m_pageURL;
  QTabWidget* m_tabs;
  QPushButton* m_btnOK;
  QPushButton* m_btnCancel;
  QPushButton* m_btnApply;
  QTimer m_timer;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Layout();
  void OnPageShown(int index);
  CDlgDocumentIndexPage* Page(int index);
  bool m_bInitialized = false;
};
