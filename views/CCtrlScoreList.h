/// @brief CCtrlScoreList: a one-column list whose rows are drawn as
/// relevance bars (the properties cards' word lists).
#pragma once

#include <QListWidget>

/// Each row's data (Qt::UserRole) is an integer relevance, normally 0 to
/// 100; more is drawn as 100.
class CCtrlScoreList : public QListWidget {
  Q_OBJECT

 public:
  explicit CCtrlScoreList(QWidget* parent = nullptr);

  /// Appends a row with its text and relevance.
  QListWidgetItem* AddRow(const QString& text, int relevance);
  /// The rows by relevance, largest first (compared as floating point).
  void SortByScore();
};
