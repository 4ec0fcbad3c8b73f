/// @brief CCtrlTreeListPeer: the tree list of a peer's public categories,
/// documents and contacts, filled by the peer plug-in's answers.
#pragma once

#include "views/CCtrlTreeList.h"
#include "widgets/CMessageReceiver.h"

class CPeerPublicMessage2;
class CYVContact;

class CCtrlTreeListPeer : public CCtrlTreeList {
  Q_OBJECT

 public:
  explicit CCtrlTreeListPeer(IViewHost* host, QWidget* parent = nullptr);

  using CCtrlTreeList::Fill;
  /// The peer kind is filled from a contact only.
  void Fill(const std::string& argument) override;
  /// FillFromContact with the contact's category.
  void Fill(CYVContact* contact) override;
  /// With a contact, frees every row and asks its user for the category's sons.
  void FillFromContact(CYVContact* contact, std::uint32_t categoryID);
  /// Asks the user for the sons of a category; the answers arrive later.
  bool RequestCategories(std::uint32_t userID, std::uint32_t categoryID);
  bool ImportRow(CYVItem* item, CImportResult& result) override;
  void OnExpandRow(QTreeWidgetItem* row) override;
  /// One answer of the plug-in.
  void OnCategoryDetails(const CPeerPublicMessage2& record);
  HWND Handle() const { return m_receiver.Handle(); }

  /// Ticked categories become subscription contacts on import.
  bool m_bSubscribe = false;

 private:
  CMessageReceiver m_receiver;
};
