/// @brief CDlgPushedItems: the modeless dialog of items a contact pushed.
/// For now a stand-in listing the sender and the items' names; the contacts
/// work completes it under this name.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class CPeerPushMessage;
class QListWidget;
class QLineEdit;

class CDlgPushedItems : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 525;
  /// Made without parent; deletes itself when closed.
  CDlgPushedItems();
  ~CDlgPushedItems() override;

  /// Copies the rows of the record (which the caller deletes afterwards).
  void Fill(const CPeerPushMessage& record);

  /// How many are open.
  static int OpenCount();
  /// Destroys every one open.
  static void DestroyAll();

  /// "%s(%d)": the sender's name and identifier.
  std::string m_strFrom;
  std::vector<std::string> m_lstNames;

 private:
  QLineEdit* m_editFrom;
  QListWidget* m_lstItems;
};
