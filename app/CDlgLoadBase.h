/// @brief CDlgLoadBase: the window that loads a base and shows the loader's
/// log lines and progress meanwhile.
#pragma once

#include "widgets/CMessageReceiver.h"

#include <QDialog>
#include <QElapsedTimer>

#include <string>

class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

/// Start-up makes it modeless, calls Load with the start-up base and
/// destroys it; the Open command runs it modally (CModalRunner): OK loads
/// m_strPath, which the caller may set before, Cancel loads nothing. The
/// load runs on the user-interface thread inside Load, so the window
/// repaints itself as the messages arrive.
class CDlgLoadBase : public QDialog {
 public:
  explicit CDlgLoadBase(QWidget* parent = nullptr);
  /// The base's load window goes back to none when it is still this one.
  ~CDlgLoadBase() override;

  /// The window that receives the loader's messages.
  HWND Handle() const { return m_receiver.Handle(); }

  /// The path becomes the example base's unless the caller set m_strPath
  /// first; the controls show it. Done when the window is first shown, or
  /// by Load and OK when it never was.
  void OnInitDialog();

  /// Loads the base at path: the main tree emptied, this window the base's
  /// load window, CYVWorkSpace::Load, then the path the current base and
  /// "Current Base". A load the base refused (a worker runs) leaves it
  /// unchanged: the tree is filled again and neither the path nor "Current
  /// Base" changes. Answers whether the base was loaded.
  bool Load(const std::string& path);

  /// Shows the window and waits (at most kExposeWaitMs) until the screen
  /// shows it painted: the load that follows runs without the event loop,
  /// and a window the display has not exposed yet stays blank through it.
  void ShowBeforeLoad();
  static constexpr int kExposeWaitMs = 2000;

  /// OK: Load(m_strPath), then the dialog closes.
  void accept() override;

  /// Progress position.
  int m_nStep = 0;
  /// The path shown in 1004 (file-system bytes).
  std::string m_strPath;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  /// Repaints at once, at most every kRepaintMs unless forced: a base's
  /// vocabulary sends one step per word.
  void RepaintThrottled(bool force);
  /// Whether the bar at that position would show a new percentage, or the
  /// last repaint is kRepaintMs old: the bar is set then.
  bool RepaintDue(int value) const;
  int PercentOf(int value) const;

  static constexpr qint64 kRepaintMs = 50;

  QProgressBar* m_pProgress;
  QListWidget* m_pLog;
  QLineEdit* m_pPathEdit;
  QPushButton* m_pBrowse;
  bool m_bInitialised = false;
  QElapsedTimer m_sinceRepaint;
  int m_nShownPercent = -1;
  CMessageReceiver m_receiver;  // last: unregistered before the widgets go
};
