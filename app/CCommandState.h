/// @brief CCommandState: what the update rules of the menus, tool bars and
/// tray read, taken at once; CommandUpdate: each command's rule as a pure
/// function of it.
#pragma once

#include "app/CCmdUI.h"
#include "app/CommandIds.h"
#include "platform/Types.h"

#include <array>
#include <cstddef>
#include <vector>

class CYolvaneApp;
class CYVItem;

/// A snapshot for one update pass. The base's part is taken in one walk
/// under the base lock; the item pointers it keeps are for comparing only,
/// never to be followed once the pass is over.
struct CCommandState {
  /// Type index of the counts: 0 documents, 1 categories, 2 queries, 3 contacts.
  static int TypeIndex(int type);

  /// Items of each type that carry their selection mark, whatever list shows.
  std::array<int, 4> nMarked{};
  /// The marked items whose type list is shown, in base order, and their count by type.
  std::vector<const CYVItem*> lstShownMarked;
  std::array<int, 4> nShownMarked{};
  /// A shown marked query runs; a shown marked contact is on line.
  bool bShownQueryRuns = false;
  bool bShownContactOnline = false;
  /// The base's current item: its type (0 without one), a query's status,
  /// a contact's presence.
  const CYVItem* pCurrent = nullptr;
  int nCurrentType = 0;
  int nCurrentStatus = 0;
  bool bCurrentOnline = false;

  bool bOnline = false;
  /// The frame's icon stands in a notification area: its menu goes on and
  /// off line, and the window's entry for it stays disabled.
  bool bTray = false;
  bool bBasePath = false;
  bool bConsole = false;
  bool bOnlyNewItems = false;
  bool bSurveyBoxes = false;
  /// The map's tool mode, grid and links; the main tree's filters.
  int nMapMode = 0;
  bool bGrid = false;
  bool bLinks = false;
  bool bTreeDocuments = false;
  bool bTreeContacts = false;
  bool bTreeQueries = false;
  /// Visible tool bars, in the order of yvcmd::kBarCommands.
  std::array<bool, std::size(yvcmd::kBarCommands)> bBarVisible{};

  /// The selection with a mask as the application's selection rule gives
  /// it: the shown marked items of the mask, else the current item when its
  /// type is in the mask.
  std::vector<const CYVItem*> Selection(int mask) const;
  int SelectionSize(int mask) const;
  /// A query of the selection with mask 4 runs.
  bool SelectionQueryRuns() const;
  /// A contact of the selection with mask 8 is on line.
  bool SelectionContactOnline() const;

  /// The application's state now (no frame: no map, tree or bars).
  static CCommandState Take(const CYolvaneApp& app);
};

/// The command's state by its rule: enabled, ticked and text. A command with
/// a handler and no rule is enabled; a command nobody handles is disabled.
CCmdUI CommandUpdate(UINT id, const CCommandState& state);

/// Every command the application handles or gives a rule.
const std::vector<UINT>& ApplicationCommands();
/// True when the application (or the frame, for the tray's and the status
/// bar's) has a handler for the command.
bool IsHandledCommand(UINT id);
