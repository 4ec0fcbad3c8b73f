/// @brief IViewHost: everything the panes and controls of the views ask of
/// the program: the base, the user, the program's settings for the views,
/// the fonts, the main window's panes, the peer plug-in's requests, and the
/// item commands.
#pragma once

#include "platform/Types.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

class CInfosClient;
class CThemeHelper;
class CWndInfoMap;
class CWndListItems;
class CWndTreeItems;
class CYVDocument;
class CYVItem;
class CYVQuery;
class CYVWorkSpace;
class QFont;
class QWidget;

/// The application object implements it (CYolvaneApp); the frame hands it
/// to each pane it makes, and a pane to the controls it makes. A view given
/// none (null) acts as one without a program: it shows nothing of the base
/// and runs no command.
///
/// Everything here runs on the user-interface thread.
class IViewHost {
 public:
  virtual ~IViewHost() = default;

  // The base and the user ---------------------------------------------------------------------

  virtual CYVWorkSpace& WorkSpace() = 0;
  virtual const CInfosClient& User() const = 0;

  // The program's settings for the views ----------------------------------------------------------

  /// No search plug-in: no query to make, no category to choose.
  virtual bool IsReaderMode() const = 0;
  virtual bool IsPeerSeekLoaded() const = 0;
  /// "Nouveaux items seulement": the lists and the map show new items only.
  virtual bool IsOnlyNewItems() const = 0;
  /// The list flag of an item type: whether its list is shown in the list
  /// pane (and its items on the map).
  virtual bool IsListShown(int type) const = 0;
  virtual void SetListShown(int type, bool shown) = 0;
  /// True when the survey-box mode is off; otherwise only for an item whose
  /// survey box is clear.
  virtual bool IsItemVisible(CYVItem* item) const = 0;

  virtual const QFont& NormalFont() const = 0;
  virtual const QFont& SmallFont() const = 0;
  virtual const QFont& LargeFont() const = 0;
  virtual const QFont& PropertiesFont() const = 0;
  /// The visual-style binding the themed buttons draw with.
  virtual CThemeHelper* Theme() = 0;

  // The main window ----------------------------------------------------------------------------

  /// The main window, or null before it is made and once it is gone; the
  /// panes below are null then too.
  virtual QWidget* MainWindow() const = 0;
  virtual CWndTreeItems* GetTreeItems() const = 0;
  virtual CWndListItems* GetListItems() const = 0;
  virtual CWndInfoMap* GetInfoMap() const = 0;
  /// The map's tool: 1 while "Mode Zoom" is pressed, plus 2 while "Mode
  /// Selection" is; 0 is translation.
  virtual int GetMapToolMode() const = 0;
  /// An item outside the base leaves its row (freed or imported): its
  /// outstanding item request is forgotten.
  virtual void WithdrawItemRequest(const CYVItem* item) = 0;
  /// A message box with a literal text (Latin-1), the program's caption and
  /// the MB_* type given.
  virtual int ShowMessageText(const std::string& text, UINT type) = 0;
  /// A console line.
  virtual void AddConsoleLine(const std::string& line) = 0;
  /// The local time the console stamps its lines with.
  virtual std::time_t Now() const = 0;

  // The panes together --------------------------------------------------------------------------

  virtual void ShowProperties(CYVItem* item) = 0;
  /// The lists filled again and the map redrawn.
  virtual void Refresh() = 0;
  /// The item (the root for null) current in every pane.
  virtual void UpdateViews(CYVItem* item) = 0;
  virtual void EnsureVisibleInList(CYVItem* item) = 0;
  virtual void ShowItemList(int type, bool add) = 0;
  virtual void UpdateTypeCounts() = 0;
  virtual void ResetTypeButton(int type) = 0;
  /// The marked items of the mask's types whose lists show, else the
  /// current item when its type is in the mask.
  virtual bool GetSelectedItems(std::vector<CYVItem*>& list, int mask) = 0;

  // Opening -------------------------------------------------------------------------------------

  virtual void OpenDocument(CYVDocument* document) = 0;
  /// Opens an address or a local file with the desktop; the address is
  /// adjusted in place.
  virtual void OpenUrl(std::string& address) = 0;
  /// The query dialog of a query of the base, over the main window.
  virtual void OpenQuery(CYVQuery* query) = 0;
  /// The query dialog of a new query, its keywords typed in.
  virtual void OpenNewQuery(const std::string& keywords) = 0;

  // The peer plug-in's requests, for the user -------------------------------------------------------

  /// fGetPublicCIEx: a peer's public categories below one of them, answered
  /// to the window reply.
  virtual bool PeerGetPublicCIEx(HWND reply, std::uint32_t peerUID, std::uint32_t category,
                                 std::uint32_t typeMask) = 0;
  /// fGetContact: the contact of a peer's public category.
  virtual bool PeerGetContact(std::uint32_t category, std::uint32_t peerUID) = 0;

  // The item commands. A view calls them with the item under the mouse; a null item means the
  // selection (GetSelectedItems). -----------------------------------------------------------------

  virtual void OnMoveItem(CYVItem* item) = 0;
  virtual void OnDeleteItem(CYVItem* item) = 0;
  virtual void OnProperties(CYVItem* item) = 0;
  /// The selection is filed under the new category.
  virtual void OnNewCategory(CYVItem* item) = 0;
  virtual void OnCategoryColor(CYVItem* item) = 0;
  virtual void OnShare(CYVItem* item) = 0;
  virtual void OnChatToContacts(CYVItem* item) = 0;
  virtual void OnLaunchQuery(CYVItem* item) = 0;
  virtual void OnSendEmail(CYVItem* item) = 0;
  // The commands without an item, which act on the selection.
  virtual void OnMergeCategories() = 0;
  virtual void OnOpen() = 0;
  virtual void OnImportItems() = 0;
  virtual void OnExportItems() = 0;
  virtual void OnOpenCategory() = 0;
};
