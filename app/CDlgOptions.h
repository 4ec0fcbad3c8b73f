/// @brief CDlgOptions: the options sheet. For now a stand-in captioned
/// "Options" that only answers Cancel; it works on the record it is given,
/// as the sheet will.
#pragma once

#include <QDialog>

class CInfosClient;

class CDlgOptions : public QDialog {
 public:
  CDlgOptions(CInfosClient& user, QWidget* parent = nullptr);

  /// The user record the sheet edits.
  CInfosClient& m_user;
};
