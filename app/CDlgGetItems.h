/// @brief CDlgGetItems: the modeless dialog that fetches a contact's public
/// items. For now a stand-in that keeps its contacts; the contacts work
/// completes it under this name.
#pragma once

#include <QDialog>

#include <vector>

class CYVContact;

class CDlgGetItems : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 479;
  explicit CDlgGetItems(QWidget* parent = nullptr);

  /// Empties the contacts (and the tree list).
  virtual void Reset() { m_lstContacts.clear(); }
  virtual void AddContact(CYVContact* contact) { m_lstContacts.push_back(contact); }
  /// Asks each contact, in order, for its items.
  virtual void FillTree() {}

  /// Not owned.
  std::vector<CYVContact*> m_lstContacts;
};
