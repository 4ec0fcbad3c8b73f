/// @brief CTreeListFrame: stand-in of the frame that holds a tree list in a
/// dialog's custom control (the tree-list work replaces it).
#pragma once

#include <QWidget>

class CCtrlTreeList;
class QDialog;

class CTreeListFrame : public QWidget {
 public:
  explicit CTreeListFrame(QWidget* parent = nullptr) : QWidget(parent) {}
  /// Builds the tree list of the kind in the dialog's control; false, with
  /// nothing built, when it cannot.
  bool SubclassDlgItem(int /*id*/, QDialog* /*parent*/, int /*kind*/) { return false; }
  CCtrlTreeList* m_pTreeList = nullptr;
};
