/// @brief CWndButtonsSelect: the buttons, their counts and their commands.
#include "views/CWndButtonsSelect.h"

#include "app/CYolvaneApp.h"
#include "core/CYVItem.h"
#include "core/CYVWorkSpace.h"
#include "platform/Text.h"
#include "views/CPanePalette.h"
#include "views/CWndInfoMap.h"

CWndButtonsSelect::CWndButtonsSelect(QWidget* parent)
    : QWidget(parent), m_btnCategories(this), m_btnContacts(this), m_btnDocuments(this), m_btnQueries(this) {
  CPanePalette::Apply(this);
  m_bContacts = theApp != nullptr && theApp->m_bPeerSeekLoaded;
  struct Button {
    CCtrlToggleButton& button;
    int id;
    const char* label;
    int icon;
    bool listShown;
    void (CWndButtonsSelect::*command)();
  };
  const bool app = theApp != nullptr;
  const Button buttons[] = {
      {m_btnCategories, ID_CATEGORIES, "Categories", 374, app && theApp->m_bListCat, &CWndButtonsSelect::OnCategories},
      {m_btnDocuments, ID_DOCUMENTS, "Documents", 307, app && theApp->m_bListDoc, &CWndButtonsSelect::OnDocuments},
      {m_btnQueries, ID_QUERIES, "Requ\xEAtes", 400, app && theApp->m_bListQry, &CWndButtonsSelect::OnQueries},
      {m_btnContacts, ID_CONTACTS, "Contacts", 277, app && theApp->m_bListCtc, &CWndButtonsSelect::OnContacts},
  };
  for (const Button& b : buttons) {
    b.button.setObjectName(QStringLiteral("ctl_%1").arg(b.id));
    b.button.setText(QString::fromLatin1(b.label));
    b.button.SetIcon(b.icon);
    b.button.m_nState = b.listShown ? 0 : 1;
    if (app) b.button.setFont(theApp->m_fontNormal);
    connect(&b.button, &QPushButton::clicked, this, b.command);
  }
  // Without the peer plug-in there are no contacts to list.
  m_btnContacts.setVisible(m_bContacts);
}

void CWndButtonsSelect::UpdateCounts() {
  if (theApp == nullptr) return;
  CYVWorkSpace& base = theApp->m_workspace;
  base.Lock();
  CYVItem* current = base.m_pSelected;
  if (current != nullptr) {
    auto label = [current](const char* format, int mask) {
      return QString::fromLatin1(yv::FormatC(format, current->NumberOfSons(mask)));
    };
    m_btnCategories.setText(label("Categories (%d)", YVITEM_CATEGORY));
    m_btnDocuments.setText(label("Documents (%d)", YVITEM_DOCUMENT));
    m_btnQueries.setText(label("Requ\xEAtes (%d)", YVITEM_QUERY));
    if (m_bContacts) m_btnContacts.setText(label("Contacts (%d)", YVITEM_CONTACT));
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

namespace {

/// The list flag follows the button (which changed its state before the
/// click), the map follows the flag, and the list pane shows the lists.
void switchList(bool& flag, const CCtrlToggleButton& button, int type) {
  if (theApp == nullptr) return;
  flag = button.m_nState == 0;
  if (CWndInfoMap* map = theApp->GetInfoMap()) map->Redraw();
  theApp->ShowItemList(type, false);
}

}  // namespace

void CWndButtonsSelect::OnCategories() {
  if (theApp != nullptr) switchList(theApp->m_bListCat, m_btnCategories, YVITEM_CATEGORY);
}
void CWndButtonsSelect::OnDocuments() {
  if (theApp != nullptr) switchList(theApp->m_bListDoc, m_btnDocuments, YVITEM_DOCUMENT);
}
void CWndButtonsSelect::OnQueries() {
  if (theApp != nullptr) switchList(theApp->m_bListQry, m_btnQueries, YVITEM_QUERY);
}
void CWndButtonsSelect::OnContacts() {
  if (theApp != nullptr && m_bContacts) switchList(theApp->m_bListCtc, m_btnContacts, YVITEM_CONTACT);
}

void CWndButtonsSelect::resizeEvent(QResizeEvent*) {
  OnSize();
}

void CWndButtonsSelect::OnSize() {
  const int n = m_bContacts ? 4 : 3;
  const int w = width() / n;
  CCtrlToggleButton* order[] = {&m_btnCategories, &m_btnDocuments, &m_btnQueries, &m_btnContacts};
  for (int i = 0; i < n; ++i) order[i]->setGeometry(i * w, 0, w, height());
}
