/// @brief CDlgNewQuery: the query dialog. For now a stand-in with OK and
/// Cancel; the query-dialog work completes it under this name.
#pragma once

#include <QDialog>

#include <string>

class CYVQuery;

class CDlgNewQuery : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 252;
  /// query: the query to edit, or null for a new one.
  CDlgNewQuery(CYVQuery* query, QWidget* parent);

  CYVQuery* m_pQuery;
  /// Keywords the caller sets before the dialog is shown (the search bar's
  /// text); empty by default.
  std::string m_strPresetKeywords;
};
