/// @brief Items of the category tree.
#include "browserband/yvband/CCategoryTree.h"

namespace yvband {

// Keeps the items in nested child lists owned by the root, so clearing them invalidates every
// pointer InsertItem gave out, and the selection is reset with them.
void CCategoryTree::DeleteAllItems() {
  m_root.children.clear();
  m_selected = nullptr;
  m_count = 0;
}

CCategoryTree::Item* CCategoryTree::InsertItem(Item* parent, std::string label, int image, int id) {
  auto item = std::make_unique<Item>();
  item->label = std::move(label);
  item->image = image;
  item->id = id;
  // Numbering starts again at 1 after DeleteAllItems.
  item->number = static_cast<int>(++m_count);
  parent->children.push_back(std::move(item));
  return parent->children.back().get();
}

}  // namespace yvband
