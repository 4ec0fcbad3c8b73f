/// @brief The drop-down tree of the category chooser, as the host fills it.
///
/// The popup draws it from the tree answer; here it is the items with their
/// label, image and identifier, and the selected item.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace yvband {

class CCategoryTree {
 public:
  struct Item {
    std::string label;
    int image = 0;
    int id = 0;         // the item's data: the category or query identifier
    int number = 0;     // insertion order from 1, the popup's handle of the item
    std::vector<std::unique_ptr<Item>> children;
  };

  /// The invisible root under which the top-level items go.
  Item* Root() { return &m_root; }
  const Item& Root() const { return m_root; }

  void DeleteAllItems();
  /// Appends an item last under parent.
  Item* InsertItem(Item* parent, std::string label, int image, int id);
  void SelectItem(const Item* item) { m_selected = item; }
  const Item* Selected() const { return m_selected; }
  /// Items in the tree (the root not counted).
  std::size_t Count() const { return m_count; }

 private:
  Item m_root;
  const Item* m_selected = nullptr;
  std::size_t m_count = 0;
};

}  // namespace yvband
