/// @brief CCtrlTreeList: stand-in of the tree list with columns and check
/// boxes (the tree-list work replaces it): the members its dialogs call.
#pragma once

#include <QWidget>

#include <cstdint>
#include <string>

class CYVContact;
class QTreeWidgetItem;

class CCtrlTreeList : public QWidget {
 public:
  explicit CCtrlTreeList(QWidget* parent = nullptr) : QWidget(parent) {}
  void SetTypeMask(unsigned /*mask*/) {}
  void CreateImageList() {}
  int InsertColumn(int index, const std::string& /*text*/, int /*format*/, int /*width*/) { return index; }
  virtual void Fill(CYVContact* /*contact*/) {}
  QTreeWidgetItem* AddRemoteItem(std::uint32_t /*originUID*/, std::uint32_t /*parent*/, const std::string& /*name*/,
                                 std::uint32_t /*ident*/, int /*type*/) {
    return nullptr;
  }
  bool ImportCheckedItems() { return false; }
  bool DeleteAllItems() { return true; }
};
