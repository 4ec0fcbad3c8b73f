/// @brief CWndButtonsSelect: the buttons, their counts and their commands.
#include "views/CWndButtonsSelect.h"

#include "core/CYVItem.h"
#include "core/CYVWorkSpace.h"
#include "platform/Text.h"
#include "views/CPanePalette.h"
#include "views/CWndInfoMap.h"
#include "views/IViewHost.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <iterator>
#include <vector>

// Runs a bar of buttons that switch the item lists on and off and show counts below the current
// item. A click reaches its command, and SwitchList passes the button's state to the host, redraws
// the map and calls for the list. UpdateCounts walks the base under its lock and rewrites the
// labels. m_bContacts, set once at construction, decides whether the contacts button takes part;
// without a host, clicks and counts change nothing in the base or the labels.
CWndButtonsSelect::CWndButtonsSelect(IViewHost* host, QWidget* parent)
    : QWidget(parent),
      m_btnCategories(this),
      m_btnContacts(this),
      m_btnDocuments(this),
      m_btnQueries(this),
      m_pHost(host) {
  CPanePalette::Apply(this);
  m_bContacts = m_pHost != nullptr && m_pHost->IsPeerSeekLoaded();
  struct Button {
    CCtrlToggleButton& button;
    int id;
    const char* label;
    int icon;
    bool listShown;
    void (CWndButtonsSelect::*command)();
  };
  const bool app = m_pHost != nullptr;
  auto shown = [this, app](int type) { return app && m_pHost->IsListShown(type); };
  const Button buttons[] = {
      {m_btnCategories, ID_CATEGORIES, "Categories", 374, shown(YVITEM_CATEGORY), &CWndButtonsSelect::OnCategories},
      {m_btnDocuments, ID_DOCUMENTS, "Documents", 307, shown(YVITEM_DOCUMENT), &CWndButtonsSelect::OnDocuments},
      {m_btnQueries, ID_QUERIES, "Requ\xEAtes", 400, shown(YVITEM_QUERY), &CWndButtonsSelect::OnQueries},
      {m_btnContacts, ID_CONTACTS, "Contacts", 277, shown(YVITEM_CONTACT), &CWndButtonsSelect::OnContacts},
  };
  for (const Button& b : buttons) {
    b.button.setObjectName(QStringLiteral("ctl_%1").arg(b.id));
    b.button.setText(QString::fromLatin1(b.label));
    b.button.SetIcon(b.icon);
    // State 0 means the list is shown, 1 that it is off; SwitchList reads it the same way. Without
    // a host all the buttons start at 1.
    b.button.m_nState = b.listShown ? 0 : 1;
    if (app) b.button.setFont(m_pHost->NormalFont());
    connect(&b.button, &QPushButton::clicked, this, b.command);
  }
  // Without the peer plug-in there are no contacts to list.
  m_btnContacts.setVisible(m_bContacts);
}

void CWndButtonsSelect::UpdateCounts() {
  if (m_pHost == nullptr) return;
  CYVWorkSpace& base = m_pHost->WorkSpace();
  // Held from the reading of m_pSelected to the end of the walk; a return added before Unlock
  // would leave the base locked.
  base.Lock();
  CYVItem* current = base.m_pSelected;
  if (current != nullptr) {
    // The four counts of one walk below the current item, counted as
    // NumberOfSons counts them (once per path): in a large base each walk
    // costs far more than the labels.
    constexpr int kTypes[] = {YVITEM_CATEGORY, YVITEM_DOCUMENT, YVITEM_QUERY, YVITEM_CONTACT};
    // Kept in 64 bits, as an item reached by several paths counts each time; label then caps the
    // figure at INT_MAX for %d.
    std::array<std::int64_t, std::size(kTypes)> counts{};
    std::vector<const CYVItem*> pending{current};
    // The current item itself is not counted. If its sons A and B both hold document D, D counts
    // twice: Documents (2). No record of visited items is kept, so the walk ends only if the sons
    // form no loop.
    while (!pending.empty()) {
      const CYVItem* at = pending.back();
      pending.pop_back();
      for (const CYVItem* son : at->m_lstSons) {
        for (std::size_t t = 0; t < counts.size(); ++t)
          if ((son->m_nType & kTypes[t]) != 0) ++counts[t];
        pending.push_back(son);
      }
    }
    // t is the type's place in kTypes, so the labels below must follow that order.
    auto label = [&counts](const char* format, std::size_t t) {
      const auto count = static_cast<int>(std::min<std::int64_t>(counts[t], INT_MAX));
      return QString::fromLatin1(yv::FormatC(format, count));
    };
    m_btnCategories.setText(label("Categories (%d)", 0));
    m_btnDocuments.setText(label("Documents (%d)", 1));
    m_btnQueries.setText(label("Requ\xEAtes (%d)", 2));
    if (m_bContacts) m_btnContacts.setText(label("Contacts (%d)", 3));
  }
  base.Unlock();
}

void CWndButtonsSelect::ResetCategories() {
  m_btnCategories.Reset();
}
void CWndButtonsSelect::ResetDocuments() {
  m_btnDocuments.Reset();
}
void CWndButtonsSelect::ResetQueries() {
  m_btnQueries.Reset();
}
void CWndButtonsSelect::ResetContacts() {
  if (m_bContacts) m_btnContacts.Reset();
}

void CWndButtonsSelect::SwitchList(const CCtrlToggleButton& button, int type) {
  // The list flag follows the button (which changed its state before the
  // click), the map follows the flag, and the list pane shows the lists.
  if (m_pHost == nullptr) return;
  m_pHost->SetListShown(type, button.m_nState == 0);
  if (CWndInfoMap* map = m_pHost->GetInfoMap()) map->Redraw();
  m_pHost->ShowItemList(type, false);
}

void CWndButtonsSelect::OnCategories() {
  SwitchList(m_btnCategories, YVITEM_CATEGORY);
}
void CWndButtonsSelect::OnDocuments() {
  SwitchList(m_btnDocuments, YVITEM_DOCUMENT);
}
void CWndButtonsSelect::OnQueries() {
  SwitchList(m_btnQueries, YVITEM_QUERY);
}
void CWndButtonsSelect::OnContacts() {
  if (m_bContacts) SwitchList(m_btnContacts, YVITEM_CONTACT);
}

void CWndButtonsSelect::resizeEvent(QResizeEvent*) {
  OnSize();
}

void CWndButtonsSelect::OnSize() {
  const int n = m_bContacts ? 4 : 3;
  // Whole pixels: a width of 403 over 4 buttons gives 100 each, and 3 stay free at the right.
  const int w = width() / n;
  // The order on screen, not that of the members; contacts come last, so that n = 3 leaves them
  // out.
  CCtrlToggleButton* order[] = {&m_btnCategories, &m_btnDocuments, &m_btnQueries, &m_btnContacts};
  for (int i = 0; i < n; ++i) order[i]->setGeometry(i * w, 0, w, height());
}
