/// @brief CMenuResources: the menu and tool-bar resources as data, in both
/// languages: the main menus 128 (with the peer plug-in), 143 (search
/// plug-ins without it) and 305 (reader mode), the tray menu 194, the
/// context menus 304 of the lists and the tree, and the ten tool-bar
/// resources.
#pragma once

#include "platform/Types.h"

#include <string>
#include <vector>

/// One entry of a menu: a command, a separator, or a popup with entries.
struct CMenuItem {
  enum Kind { Command, Separator, Popup };
  Kind kind = Separator;
  UINT id = 0;        // the command (Command only)
  std::string text;   // Latin-1, "&" before the mnemonic (Command and Popup)
  std::vector<CMenuItem> items;  // Popup only
};

class CMenuResources {
 public:
  static constexpr UINT kMenuPeer = 128;
  static constexpr UINT kMenuSearch = 143;
  static constexpr UINT kMenuReader = 305;
  static constexpr UINT kMenuTray = 194;
  /// The context menus of the item lists and the main tree: four popups,
  /// "OnListCI", "OnListDoc", "OnListContact" and "OnListQuery".
  static constexpr UINT kMenuLists = 304;

  /// The top-level popups of a menu in a language (1036 French, 1033
  /// English); empty for an id that names no menu.
  static std::vector<CMenuItem> Menu(UINT id, UINT language);

  /// A tool-bar resource's buttons by command in order, 0 for a separator;
  /// empty for an id that names none.
  static std::vector<UINT> ToolBar(UINT id);
  /// The ten tool-bar resources.
  static std::vector<UINT> ToolBarIds();
};
