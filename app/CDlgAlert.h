/// @brief CDlgAlert: the modeless alert shown when a refreshed document
/// matches a query. For now a stand-in titled "Alerte : <query>"; the
/// alerts work completes it under this name.
#pragma once

#include <QDialog>

#include <vector>

class CYVDocument;
class CYVQuery;

class CDlgAlert : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 477;
  /// Made without parent; deletes itself when closed.
  CDlgAlert(CYVQuery* query, CYVDocument* document, QWidget* frame);
  ~CDlgAlert() override;

  /// Every alert open.
  static const std::vector<CDlgAlert*>& Alerts();
  /// Every alert lets go of its items (the base is about to be emptied).
  static void ReleaseAllItems();
  /// Destroys every alert open.
  static void DestroyAll();

  int m_bCloseAll = 0;
  CYVQuery* m_pQuery;
  CYVDocument* m_pDocument;
};
