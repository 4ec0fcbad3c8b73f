/// @brief CCtrlItemListBox: the list of the item dialogs, one row per item
/// with the icon of its type.
#pragma once

#include <QIcon>
#include <QListWidget>

#include <string>

class CCtrlItemListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit CCtrlItemListBox(QWidget* parent = nullptr);

  /// A row with the text (Latin-1) and the icon of the type code (1, 2, 4
  /// or 8; no icon for another); the row's data is the type.
  void AddItemRow(const std::string& text, int type);
  /// The icon of a type code (null for an unknown one).
  QIcon TypeIcon(int type) const;

  /// The icons of documents, categories, queries and contacts.
  QIcon m_hIconDocument;
  QIcon m_hIconCategory;
  QIcon m_hIconQuery;
  QIcon m_hIconContact;
};
