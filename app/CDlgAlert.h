/// @brief CDlgAlert: the modeless alert shown when a refreshed document
/// matches a query, with the list of open alerts.
///
/// Controls: the document's name ctl_1282, "Ouvrir le document" ctl_open,
/// the box "Détruire toutes les alertes" ctl_m_bCloseAll, OK ctl_1.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class CYVDocument;
class CYVQuery;
class QCheckBox;

class CDlgAlert : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 477;
  /// Made without parent; joins the open alerts and deletes itself when closed.
  CDlgAlert(CYVQuery* query, CYVDocument* document, QWidget* frame);
  ~CDlgAlert() override;

  /// Every alert open.
  static const std::vector<CDlgAlert*>& Alerts();
  /// Every alert lets go of its items (the base is about to be emptied).
  static void ReleaseAllItems();
  /// Destroys every alert open.
  static void DestroyAll();

  /// "Ouvrir le document": the document found again by its identifier and
  /// address; nothing when it is gone.
  void OnOpenDocument();
  /// OK: with the box ticked every other alert is destroyed; then this one closes.
  void OnOK();

  int m_bCloseAll = 0;
  std::string m_strDocName;
  /// Used while the window is built only: the user may delete the items, a
  /// load frees them.
  CYVQuery* m_pQuery;
  CYVDocument* m_pDocument;
  /// What finds the document again.
  std::int32_t m_nDocumentIdent = 0;
  std::string m_strDocumentUrl;

 protected:
  void accept() override { OnOK(); }

 private:
  QCheckBox* m_checkCloseAll;
};
