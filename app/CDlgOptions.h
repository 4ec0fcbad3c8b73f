/// @brief CDlgOptions: the options sheet, where the user edits the start-up
/// behaviour, the peer network's settings and the own user record, and
/// registers with the central server.
///
/// Pages in this order: "Informations personnelles" (CTabOptionsUser),
/// "Options Générales" (CTabOptionsGeneral), "Options P2P" (CTabOptionsP2P)
/// while YVPeerSeek is loaded, the general page alone otherwise. Buttons OK
/// ctl_1, Cancel ctl_2, Apply ctl_12321.
#pragma once

#include "platform/Types.h"
#include "widgets/CMessageReceiver.h"

#include <QDialog>

#include <memory>
#include <string>

class CInfosClient;
class CTabOptionsGeneral;
class CTabOptionsP2P;
class CTabOptionsUser;
class QPushButton;
class QTabWidget;
namespace yv {
class RequestEvent;
}

class CDlgOptions : public QDialog {
  Q_OBJECT

 public:
  static constexpr UINT ID_APPLY_NOW = 12321;

  /// caption, parent, the page shown first (the callers pass "Options", none
  /// and 0).
  CDlgOptions(const std::string& caption, QWidget* parent, int firstPage);
  ~CDlgOptions() override;

  /// OK (1) applies and closes, but stays open when a page was refused, so
  /// that nothing typed is lost; Apply (12321) applies and stays open;
  /// Cancel (2) closes and stores nothing.
  void OnCommand(UINT id);
  /// Stores what the pages shown since the sheet opened hold; false when
  /// the P2P page failed validation or the user page was refused.
  bool ApplyOptions();
  /// Validates the user page and, when something changed, registers or
  /// updates the user with the central server: 0 invalid e-mail, 1 password
  /// under 8 characters, 2 no password, 3 no e-mail, 4 no login, 5 accepted,
  /// 9 refused by the server, 11 no answer.
  int SendUserInfo();
  /// The server accepted a request of this sheet (its record's password
  /// and login are the server's).
  bool Registered() const { return m_bRegistered; }

  /// The record of the last request (a new one per request; the plug-in
  /// never writes it once its wait was given up).
  std::unique_ptr<CInfosClient> m_pInfos;

  CTabOptionsUser* m_pageUser = nullptr;
  CTabOptionsP2P* m_pageP2P = nullptr;
  CTabOptionsGeneral* m_pageGeneral = nullptr;

  QTabWidget* Tabs() const { return m_tabs; }
  /// True while a server request is awaited (the buttons are disabled).
  bool IsWaiting() const { return m_bWaiting; }

 protected:
  void accept() override { OnCommand(1); }
  void reject() override;

 private:
  void SetModified();

  QTabWidget* m_tabs;
  QPushButton* m_btnOK;
  QPushButton* m_btnCancel;
  QPushButton* m_btnApply;
  bool m_bWaiting = false;
  bool m_bRegistered = false;
  CMessageReceiver m_receiver;
};
