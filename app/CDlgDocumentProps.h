/// @brief CDlgDocumentProps: a document's name, address, comment and
/// category.
#pragma once

#include <QDialog>

class CCtrlCategoryCombo;
class CYVDocument;
class CYVItem;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CDlgDocumentProps : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 155;
  CDlgDocumentProps(QWidget* parent, CYVDocument* document);

  void OnInitDialog();
  /// OK: closes, then writes the fields and the category into the document.
  void accept() override;

  CYVDocument* m_pDocument;
  CCtrlCategoryCombo* m_cboCategory;
  /// The chosen category.
  CYVItem* m_pCategory = nullptr;
  QLineEdit* m_editName;
  QLineEdit* m_editURL;
  QPlainTextEdit* m_editComment;
  QLineEdit* m_editBestCI;
  QPushButton* m_btnBrowse;
  QPushButton* m_btnShare;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool m_bInitialized = false;
};
