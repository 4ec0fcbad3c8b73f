/// @brief CWndButtonsSelect: the bar of the four type buttons. For now a
/// stand-in whose operations do nothing; the views complete it under this
/// name.
#pragma once

#include <QWidget>

class CWndButtonsSelect : public QWidget {
 public:
  explicit CWndButtonsSelect(QWidget* parent = nullptr);

  /// Refreshes the counts on the type buttons.
  virtual void UpdateCounts() {}
  /// Raises the type button again.
  virtual void ResetCategories() {}
  virtual void ResetDocuments() {}
  virtual void ResetQueries() {}
  virtual void ResetContacts() {}
  /// Lets go of every item of the base it holds.
  virtual void ReleaseItems() {}
};
