/// @brief CDlgImportStats: the modeless counters window of a stopped query:
/// its text (static 1280) and OK. French only; its title is the query's name.
#pragma once

#include <QDialog>

#include <string>

class CDlgImportStats : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 476;
  /// title and text Latin-1. Made without parent; deletes itself when closed.
  CDlgImportStats(const std::string& title, const std::string& text);
  ~CDlgImportStats() override;

  static int OpenCount();
  static void DestroyAll();

  std::string m_strText;
};
