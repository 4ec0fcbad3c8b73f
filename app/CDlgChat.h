/// @brief CDlgChat: a chat conversation with one or several users: its
/// number, its owner, its participants and its lines, and the sending of
/// what the user types.
///
/// Controls: the lines ctl_157 (CCtrlChatList), the participants ctl_387
/// (disabled, sorted by name), the text ctl_1217, the default button ">"
/// ctl_1218.
#pragma once

#include "app/CChatLine.h"

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class CCtrlChatList;
class CYVContact;
class QLineEdit;
class QListWidget;
class QPushButton;

class CDlgChat : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 297;

  /// Modeless, without parent; closing only hides it.
  CDlgChat();
  ~CDlgChat() override;

  struct Participant {
    std::string name;
    std::uint32_t uid;
  };

  /// A row for the user unless one has that identifier. The local user is
  /// never a row: every reply would go to oneself too, and the sender puts
  /// itself into each record anyway.
  void AddParticipant(std::uint32_t uid, const std::string& name);
  /// The contact (its pseudonym and identifier) when it is online and not
  /// yet listed; null does nothing.
  void AddContact(CYVContact* contact);
  bool HasParticipant(std::uint32_t uid) const;
  /// Appends a line stamped with the local time, scrolled to the top.
  void AddLine(const std::string& name, std::uint32_t uid, const std::string& text);
  /// Sends the text to every participant, one record each, and shows it as
  /// the own line; with no participant nothing is sent and the text stays.
  void OnSend();

  /// The participants in the list's order.
  const std::vector<Participant>& Participants() const { return m_participants; }
  const std::vector<CChatLine>& Lines() const;

  int m_nConversation = 0;
  /// The user who opened the conversation; 0 until known.
  std::uint32_t m_nOwnerUID = 0;

  CCtrlChatList* m_lstMessages;
  QListWidget* m_lstParticipants;
  /// The text of edit 1217 as last read (Latin-1).
  std::string m_strText;
  QLineEdit* m_editText;
  QPushButton* m_btnSend;

  /// Counts the dialogs alive (tests).
  static int LiveCount();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Layout();
  std::vector<Participant> m_participants;
};
