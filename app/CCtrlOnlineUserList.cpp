/// @brief CCtrlOnlineUserList: the stand-in list of the users on line.
#include "app/CCtrlOnlineUserList.h"

CCtrlOnlineUserList::CCtrlOnlineUserList(QWidget* parent) : QListWidget(parent) {}

void CCtrlOnlineUserList::Refresh() {
  clear();
}
