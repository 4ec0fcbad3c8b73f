/// @brief CListMenu: the popups of menu 304.
#include "views/CListMenu.h"

#include "widgets/CAppStrings.h"
#include "widgets/CMenuResources.h"
#include "widgets/CModalRunner.h"

#include <QAction>
#include <QMenu>

#include <memory>

// Turns one popup of the menu resource into a QMenu and runs it: Build stores each command id as
// its action's data, and Track reads the id back from the action chosen.
QMenu* CListMenu::Build(int subMenu, const std::set<UINT>& disabled, QWidget* owner) {
  const std::vector<CMenuItem> menu = CMenuResources::Menu(CMenuResources::kMenuLists, CAppStrings::Language());
  auto* popup = new QMenu(owner);
  popup->setObjectName(QStringLiteral("menu_304"));
  // An index out of range gives an empty, untitled popup, not null, so Track can dereference the
  // result unchecked.
  if (subMenu < 0 || subMenu >= static_cast<int>(menu.size())) return popup;
  const CMenuItem& entries = menu[static_cast<std::size_t>(subMenu)];
  popup->setTitle(QString::fromLatin1(entries.text));
  for (const CMenuItem& entry : entries.items) {
    if (entry.kind == CMenuItem::Separator) {
      popup->addSeparator();
      continue;
    }
    QAction* action = popup->addAction(QString::fromLatin1(entry.text));
    action->setObjectName(QStringLiteral("ctl_%1").arg(entry.id));
    action->setData(entry.id);
    // Ids in the set that this popup lacks have no effect.
    action->setEnabled(disabled.count(entry.id) == 0);
  }
  return popup;
}

UINT CListMenu::Track(int subMenu, const std::set<UINT>& disabled, const QPoint& point, QWidget* owner) {
  // Deleted on return, ahead of the owner; a destroyed QMenu leaves its parent's children, so it
  // is not deleted twice.
  std::unique_ptr<QMenu> popup(Build(subMenu, disabled, owner));
  QAction* chosen = CModalRunner::RunMenu(*popup, point);
  // A disabled entry counts as no choice.
  if (chosen == nullptr || !chosen->isEnabled()) return 0;
  return chosen->data().toUInt();
}
