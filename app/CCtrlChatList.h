/// @brief CCtrlChatList: the lines of a chat conversation, each row a grey
/// header box with the time and the sender and a box with the message.
#pragma once

#include "app/CChatLine.h"

#include <QListView>

#include <string>
#include <vector>

class CChatLineModel;

/// Each row is as tall as its message, wrapped to the message box's width
/// (at least the one line of its header), and follows the list's width.
class CCtrlChatList : public QListView {
  Q_OBJECT

 public:
  explicit CCtrlChatList(QWidget* parent = nullptr);
  ~CCtrlChatList() override;

  /// Appends the line (the list owns it) and scrolls it to the top of the view.
  void AddLine(CChatLine line);
  const std::vector<CChatLine>& Lines() const;
  /// The height of a row that shows the text (as shown) at the list's
  /// present width: the text wrapped in the message box, the boxes' insets
  /// around it.
  int RowHeight(const QString& shown) const;
  /// The message box's width in a row as wide as the list.
  int MessageWidth() const;
  /// The message box's left edge and the insets of both boxes in a row.
  static constexpr int kMessageLeft = 122;
  static constexpr int kInset = 2;

  /// The message as shown: every "__" as one blank.
  static QString ShownText(const std::string& text);
  /// The header as shown: "[time] sender".
  static QString HeaderText(const CChatLine& line);

 private:
  CChatLineModel* m_model;
};
