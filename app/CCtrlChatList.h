/// @brief CCtrlChatList: the lines of a chat conversation, each row a grey
/// header box with the time and the sender and a box with the message.
#pragma once

#include "app/CChatLine.h"

#include <QListView>

#include <string>
#include <vector>

class CChatLineModel;

/// Every row has the same height, twice a line of the list's font, so
/// appending a line lays out nothing but that line.
class CCtrlChatList : public QListView {
  Q_OBJECT

 public:
  explicit CCtrlChatList(QWidget* parent = nullptr);
  ~CCtrlChatList() override;

  /// Appends the line (the list owns it) and scrolls it to the top of the view.
  void AddLine(CChatLine line);
  const std::vector<CChatLine>& Lines() const;
  /// The row's height: two lines of the list's font.
  int RowHeight() const;

  /// The message as shown: every "__" as one blank.
  static QString ShownText(const std::string& text);
  /// The header as shown: "[time] sender".
  static QString HeaderText(const CChatLine& line);

 private:
  CChatLineModel* m_model;
};
