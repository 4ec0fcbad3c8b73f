/// @brief A logging fake of the outside web-pages plug-in YVPageSeek: it logs
/// the names of the tree it is handed and frees that tree when unloaded.
#include "tests/app/fakes/FakeSearchParams.h"

#include "core/CYVCenterOfInterest.h"
#include "core/CYVWorkSpace.h"

#include <unordered_set>
#include <vector>

namespace {

CYVCenterOfInterest* g_pTree = nullptr;

/// The items of the tree, each once, depth first in son order.
std::vector<CYVItem*> TreeItems(CYVItem* root) {
  std::vector<CYVItem*> items;
  std::unordered_set<CYVItem*> seen;
  std::vector<CYVItem*> stack{root};
  while (!stack.empty()) {
    CYVItem* item = stack.back();
    stack.pop_back();
    if (item == nullptr || !seen.insert(item).second) continue;
    items.push_back(item);
    for (auto son = item->m_lstSons.rbegin(); son != item->m_lstSons.rend(); ++son) stack.push_back(*son);
  }
  return items;
}

void FreeTree() {
  if (g_pTree == nullptr) return;
  for (CYVItem* item : TreeItems(g_pTree)) delete item;
  g_pTree = nullptr;
}

}  // namespace

extern "C" bool fNewDialog(QWidget** page, QWidget* parent) {
  yvfake::Log("YVPageSeek", "fNewDialog(" + std::string(page != nullptr ? "slot" : "null") + ", " +
                                yvfake::Widget(parent) + ")");
  return yvfake::Page(page, parent, "YVPageSeek");
}

extern "C" bool fSetWorkSpace(CYVWorkSpace* base) {
  yvfake::Log("YVPageSeek", std::string("fSetWorkSpace(") + (base != nullptr ? "base" : "null") + ")");
  return true;
}

extern "C" bool fSetCIAdd(CYVCenterOfInterest* tree) {
  std::string names;
  if (tree == nullptr) {
    names = "null";
  } else {
    for (CYVItem* item : TreeItems(tree)) names += (names.empty() ? "" : ",") + item->m_strName;
  }
  yvfake::Log("YVPageSeek", "fSetCIAdd(" + names + ")");
  FreeTree();
  g_pTree = tree;  // the tree is ours from here on
  return true;
}

YVFAKE_PARAM_ENTRIES("YVPageSeek")

__attribute__((constructor)) static void YvFakeLoaded() { yvfake::Log("YVPageSeek", "load"); }

__attribute__((destructor)) static void YvFakeUnloaded() {
  FreeTree();
  yvfake::Log("YVPageSeek", "unload");
}
