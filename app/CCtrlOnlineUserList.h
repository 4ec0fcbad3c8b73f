/// @brief CCtrlOnlineUserList: the users on line, as they answer the own
/// announcement: "name (identifier)", with " *" for one the base already
/// holds as a contact; each row's data is the user identifier.
#pragma once

#include "widgets/CMessageReceiver.h"

#include <QIcon>
#include <QListWidget>

class CPeerOnlineMessage;

/// The peer plug-in sends each answer from its own thread to the list's
/// receiver (the reply window of the announcement) and waits for the handler.
class CCtrlOnlineUserList : public QListWidget {
  Q_OBJECT

 public:
  explicit CCtrlOnlineUserList(QWidget* parent = nullptr);
  ~CCtrlOnlineUserList() override;

  /// Empties the list and asks the peers who is on line.
  void Refresh();
  /// WM_YV_ONLINE_USER: one answering user (the record stays the plug-in's).
  void OnOnlineUser(const CPeerOnlineMessage* record);

  /// The reply window given to the plug-in.
  HWND Handle() const { return m_receiver.Handle(); }
  const QIcon& ContactIcon() const { return m_icon; }

 private:
  QIcon m_icon;
  CMessageReceiver m_receiver;
};
