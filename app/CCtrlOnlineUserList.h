/// @brief CCtrlOnlineUserList: the list of the users on line, one row per
/// user with the user identifier as the row's data. For now a stand-in;
/// the contacts work completes it under this name.
#pragma once

#include <QListWidget>

class CCtrlOnlineUserList : public QListWidget {
  Q_OBJECT

 public:
  explicit CCtrlOnlineUserList(QWidget* parent = nullptr);
  /// Empties the list and asks the users on line again.
  void Refresh();
};
