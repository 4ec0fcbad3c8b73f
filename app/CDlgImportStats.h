/// @brief CDlgImportStats: the modeless counters window of a stopped query.
/// For now a stand-in with its title, its text and OK; the item-dialog work
/// completes it under this name.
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
