/// @brief CDlgNewContact: the modeless window that lists the users on line
/// and their public categories, and subscribes to the ticked ones as
/// contacts.
#pragma once

#include <QDialog>

class CCtrlOnlineUserList;
class CCtrlTreeListPeer;
class CTreeListFrame;
class QLabel;
class QPushButton;

class CDlgNewContact : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 175;
  explicit CDlgNewContact(QWidget* parent = nullptr);

  /// Empties the user list and asks for the users on line again.
  virtual void Reset();
  /// The selected user's public categories asked for, the tree list emptied.
  void OnSelectUser();
  /// Button 1: the ticked categories imported as contacts; the window stays.
  void OnAddContacts();
  /// "Chat": a chat with the selected user through a temporary contact.
  void OnChat();
  /// The rows freed before the base is emptied or replaced.
  void ReleaseItems();
  CCtrlTreeListPeer* TreeList() const;

  CCtrlOnlineUserList* m_listUsers;
  CTreeListFrame* m_pFrame;
  QLabel* m_labelUsers;
  QLabel* m_labelCategories;
  QPushButton* m_btnAdd;
  QPushButton* m_btnChat;
  QPushButton* m_btnClose;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};
