/// @brief CDlgShareDocument: who may see the documents selected in the views.
#pragma once

#include <QDialog>

#include <cstdint>
#include <vector>

class CYVDocument;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class CDlgShareDocument : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 153;
  explicit CDlgShareDocument(QWidget* parent = nullptr);

  /// Lists the selected documents and takes the first one's mode and users.
  void OnInitDialog();
  void OnNoVisibility();
  void OnVisibleOnly();
  void OnVisibleAll();
  void OnAdd();
  void OnRemove();
  /// OK: every selected document takes the mode and a copy of the list.
  void accept() override;

  /// The sharing list being edited.
  std::vector<std::int32_t> m_lstUsers;
  /// 0 visible to all, 1 no visibility, 2 only the listed users.
  int m_nMode = 0;
  QListWidget* m_listUsers;
  QListWidget* m_listDocuments;
  QRadioButton* m_radNone;
  QRadioButton* m_radOnly;
  QRadioButton* m_radAll;
  QPushButton* m_btnAdd;
  QPushButton* m_btnRemove;
  QLineEdit* m_editUID;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void EnableUsers(bool list, bool controls);
  void AddUserRow(std::int32_t uid, bool unknownMark);
  std::vector<CYVDocument*> m_lstDocuments;
  bool m_bInitialized = false;
};
