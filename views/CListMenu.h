/// @brief CListMenu: menu 304, the context menus of the item lists and of
/// the main tree: the commands' ids, and one popup of it run at the cursor.
#pragma once

#include "platform/Types.h"

#include <QPoint>

#include <set>

class QMenu;
class QWidget;

class CListMenu {
 public:
  /// The popups of menu 304, by index.
  enum SubMenu { kCategories = 0, kDocuments = 1, kContacts = 2, kQueries = 3 };

  /// The first entry of every popup.
  static constexpr UINT ID_ONLISTCI_SORTITEMS = 33011;
  static constexpr UINT ID_ONLISTCI_OPEN = 32963;
  static constexpr UINT ID_ONLISTCI_PROPERTIES = 32964;
  static constexpr UINT ID_ONLISTCI_MOVE = 32965;
  static constexpr UINT ID_ONLISTCI_MERGECATEGORIES = 32966;
  static constexpr UINT ID_ONLISTCI_DELETE = 32967;
  static constexpr UINT ID_ONLISTCI_CATEGORYCOLOR = 32968;
  static constexpr UINT ID_ONLISTDOC_OPEN = 32969;
  static constexpr UINT ID_ONLISTDOC_PROPERTIES = 32970;
  static constexpr UINT ID_ONLISTDOC_MOVE = 32971;
  static constexpr UINT ID_ONLISTDOC_DELETE = 32972;
  static constexpr UINT ID_ONLISTDOC_SHARE = 32973;
  static constexpr UINT ID_ONLISTDOC_CREATECATEGORY = 32974;
  static constexpr UINT ID_ONLISTCONTACT_PROPERTIES = 32975;
  static constexpr UINT ID_ONLISTCONTACT_MOVE = 32976;
  static constexpr UINT ID_ONLISTCONTACT_DELETE = 32977;
  static constexpr UINT ID_ONLISTCONTACT_CHAT = 32978;
  static constexpr UINT ID_ONLISTCONTACT_EMAIL = 33000;
  static constexpr UINT ID_ONLISTCONTACT_GETITEMSFROMCONTACT = 33154;
  static constexpr UINT ID_ONLISTCONTACT_PUSHITEMSTOCONTACT = 33155;
  static constexpr UINT ID_ONLISTQUERY_OPEN = 32979;
  static constexpr UINT ID_ONLISTQUERY_PROPERTIES = 32980;
  static constexpr UINT ID_ONLISTQUERY_MOVE = 32981;
  static constexpr UINT ID_ONLISTQUERY_DELETE = 32982;
  static constexpr UINT ID_ONLISTQUERY_LAUNCH = 32983;
  static constexpr UINT ID_ONLISTQUERY_QUERYCOLOR = 32984;

  /// The popup in the current language ("menu_304", each entry the action
  /// "ctl_<id>" with its id as data), the ids given disabled; owned by owner.
  static QMenu* Build(int subMenu, const std::set<UINT>& disabled, QWidget* owner);
  /// Builds the popup, runs it at the global point (CModalRunner::RunMenu)
  /// and destroys it: the command chosen, 0 for none.
  static UINT Track(int subMenu, const std::set<UINT>& disabled, const QPoint& point, QWidget* owner);
};
