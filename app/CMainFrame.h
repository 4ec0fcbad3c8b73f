/// @brief The program's main window: its title, status bar and panes, the
/// notifications it receives, the close sequence, and the message boxes of
/// the whole program. For now a stand-in that the main-frame work completes
/// under this name, keeping these members.
#pragma once

#include "app/CMessageReceiver.h"
#include "platform/Types.h"

#include <QMainWindow>

#include <functional>
#include <string>

class QListWidget;
class CWndButtonsSelect;
class CWndConsole;
class CWndInfoMap;
class CWndListItems;
class CWndProperties;
class CWndTopView;
class CWndTreeItems;

/// How the frame makes its seven panes, each given its parent. The defaults
/// make the panes of views/; tests put recording subclasses here.
struct CPaneFactories {
  std::function<CWndTopView*(QWidget*)> topView;
  std::function<CWndConsole*(QWidget*)> console;
  std::function<CWndTreeItems*(QWidget*)> treeItems;
  std::function<CWndProperties*(QWidget*)> properties;
  std::function<CWndButtonsSelect*(QWidget*)> buttonsSelect;
  std::function<CWndInfoMap*(QWidget*)> infoMap;
  std::function<CWndListItems*(QWidget*)> listItems;
};

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  CMainFrame();
  /// The base's main window goes back to none when it is still this one.
  ~CMainFrame() override;

  /// The factories the next frame uses.
  static CPaneFactories& PaneFactories();
  /// The default factories.
  static CPaneFactories DefaultPaneFactories();

  /// The application's main window while one exists, else null (the owner
  /// of the message boxes).
  static CMainFrame* MainWindow();

  /// The handle the model and the plug-ins send the frame's notifications to.
  HWND Handle() const { return m_receiver.Handle(); }

  /// The console's lines, oldest first.
  QListWidget* ConsoleList() const;

  /// The frame's build from its resource: the menu, accelerators, icon and
  /// title of 305 (reader mode), 128 (with the peer plug-in) or 143, with
  /// the menus and tool bars the application's loaded flags allow. For now
  /// the frame keeps the resource.
  void LoadFrame(UINT resource);
  UINT m_nIDResource = 0;

  CWndInfoMap* GetInfoMap() const { return m_pInfoMap; }
  CWndListItems* GetListItems() const { return m_pListItems; }
  CWndTreeItems* GetTreeItems() const { return m_pTreeItems; }
  CWndProperties* GetProperties() const { return m_pProperties; }
  CWndConsole* GetConsole() const { return m_pConsole; }
  CWndTopView* GetTopView() const { return m_pTopView; }
  CWndButtonsSelect* GetButtonsSelect() const { return m_pButtonsSelect; }
  /// Shows the list of one type in the list pane.
  void ShowItemList(int type, bool add);

  /// A console line: the console pane, then YVLogbook's log while it is loaded.
  void OnLogText(const std::string& line);

  /// Whether the window may close now, after doing what closing needs:
  /// refused while a query or a batch runs or a wait is on; the save
  /// question when the base is modified (not in reader mode); going off
  /// line.
  bool QueryClose();

  /// A message box with a string of the tables: the string of the current
  /// language, then "\n" and extra when extra is not empty; caption
  /// "Yolvane Community"; icon by kind (0 stop, 1 information, 2 question,
  /// 3 exclamation, any other none); buttons 0 OK, 4 Yes/No, any other value
  /// Yes/No/Cancel. Returns IDOK, IDYES, IDNO or IDCANCEL. Needs no frame.
  static int ShowMessage(int kind, UINT id, const std::string& extra, int buttons);

  /// A message box with a literal text (Latin-1), the same caption, and the
  /// MB_* type given.
  static int ShowMessageText(const std::string& text, UINT type);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);

  CWndTopView* m_pTopView;
  CWndConsole* m_pConsole;
  CWndTreeItems* m_pTreeItems;
  CWndProperties* m_pProperties;
  CWndButtonsSelect* m_pButtonsSelect;
  CWndInfoMap* m_pInfoMap;
  CWndListItems* m_pListItems;
  CMessageReceiver m_receiver;  // last: unregistered before the widgets go
};
