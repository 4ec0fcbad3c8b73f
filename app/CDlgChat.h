/// @brief CDlgChat: a chat conversation with one or several users: its
/// number, its owner, its participants and its lines. The window here is a
/// stand-in listing them; the chat work completes it under this name.
#pragma once

#include "app/CChatLine.h"

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class CYVContact;
class QListWidget;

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
  /// Appends a line stamped with the local time.
  void AddLine(const std::string& name, std::uint32_t uid, const std::string& text);

  const std::vector<Participant>& Participants() const { return m_participants; }
  const std::vector<CChatLine>& Lines() const { return m_lines; }

  int m_nConversation = 0;
  /// The user who opened the conversation; 0 until known.
  std::uint32_t m_nOwnerUID = 0;

  /// Counts the dialogs alive (tests).
  static int LiveCount();

 private:
  std::vector<Participant> m_participants;
  std::vector<CChatLine> m_lines;
  QListWidget* m_lstMessages;
  QListWidget* m_lstParticipants;
};
