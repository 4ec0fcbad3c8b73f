/// @brief CWndButtonsSelect: the bar of the type buttons: one per item type,
/// which switches the list of that type on or off and shows how many items
/// of the type lie below the current item.
#pragma once

#include "widgets/CCtrlToggleButton.h"

#include <QWidget>

class IViewHost;

class CWndButtonsSelect : public QWidget {
  Q_OBJECT

 public:
  static constexpr int ID_CATEGORIES = 169;
  static constexpr int ID_DOCUMENTS = 170;
  static constexpr int ID_CONTACTS = 171;
  static constexpr int ID_QUERIES = 172;

  /// Makes the buttons (OnCreate): Categories, Documents, Requêtes and, with
  /// the peer plug-in only, Contacts; each pressed while its list is off.
  /// The lists and counts are the host's (none without a host).
  explicit CWndButtonsSelect(IViewHost* host, QWidget* parent = nullptr);

  /// With a current item, each label takes the number of its descendants of
  /// that type ("Categories (%d)", ...).
  virtual void UpdateCounts();
  /// Raises the type button again.
  virtual void ResetCategories();
  virtual void ResetDocuments();
  virtual void ResetQueries();
  virtual void ResetContacts();
  /// Lets go of every item of the base it holds (none).
  virtual void ReleaseItems() {}

  /// The list of the type goes on or off as the button's new state says.
  void OnCategories();
  void OnDocuments();
  void OnQueries();
  void OnContacts();

  // In this order.
  CCtrlToggleButton m_btnCategories;
  CCtrlToggleButton m_btnContacts;
  CCtrlToggleButton m_btnDocuments;
  CCtrlToggleButton m_btnQueries;

 protected:
  void resizeEvent(QResizeEvent* event) override;

  IViewHost* m_pHost;

 private:
  /// The bar's layout (OnSize).
  void OnSize();
  void SwitchList(const CCtrlToggleButton& button, int type);
  bool m_bContacts = false;
};
