/// @brief CDlgPeerParams: the peer search's page of the query dialog (dialog 390), four check boxes.
#include "peerseek/CDlgPeerParams.h"

#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QPointer>
#include <QString>

#include "peerseek/CQueryPluginPP.h"
#include "peerseek/PeerParamsPage.h"
#include "platform/CYVRegistry.h"

namespace {

constexpr std::uint32_t kEnglish = 1033;

/// Every page made, the last one being the current page; a page the
/// program destroyed reads as none.
std::vector<QPointer<CDlgPeerParams>>& pages() {
  static std::vector<QPointer<CDlgPeerParams>> made;
  return made;
}

CDlgPeerParams* currentPage() {
  return pages().empty() ? nullptr : pages().back().data();
}

}  // namespace

// The page's texts are made on the heap (QString::fromLatin1), never as
// literals of the library: the window library keeps some of them (a font
// family in its font cache), and a literal's bytes would go with the
// library when the program unloads it.
CDlgPeerParams::CDlgPeerParams(QWidget* parent) : QWidget(parent) {
  setObjectName(QString::fromLatin1("dlg_%1").arg(kTemplateId));
  QFont face(QString::fromLatin1("Sans Serif"), 8);
  face.setStyleHint(QFont::SansSerif);
  setFont(face);
  // Dialog units: a quarter of the font's average character width across,
  // an eighth of its height down.
  const QFontMetrics metrics(face);
  const int unitX = metrics.averageCharWidth();
  const int unitY = metrics.height();
  setFixedSize(kWidthUnits * unitX / 4, kHeightUnits * unitY / 8);
  auto at = [&](int units, bool across) { return units * (across ? unitX : unitY) / (across ? 4 : 8); };
  m_pEnabled = Box(1236, "Recherches P2P", "P2P Searches", at(7, true), at(7, false));
  m_pDocuments = Box(5000, "Documents", "Documents", at(21, true), at(27, false));
  m_pContacts = Box(5002, "Contacts", "Contacts", at(21, true), at(43, false));
  m_pQueries = Box(5004, "Chercher dans les requ\xEAtes", "Search into queries", at(21, true), at(59, false));
  UpdateData(false);
}

QCheckBox* CDlgPeerParams::Box(int id, const char* french, const char* english, int x, int y) {
  const bool inEnglish = CYVRegistry().GetDWord("Options", "Language", 1036) == kEnglish;
  auto* box = new QCheckBox(QString::fromLatin1(inEnglish ? english : french), this);
  box->setObjectName(QString::fromLatin1("ctl_%1").arg(id));
  box->move(x, y);
  box->adjustSize();
  return box;
}

void CDlgPeerParams::UpdateData(bool fromControls) {
  struct Exchange {
    QCheckBox* box;
    std::int32_t* member;
  };
  const Exchange order[] = {
      {m_pEnabled, &m_bEnabled}, {m_pContacts, &m_bContacts}, {m_pDocuments, &m_bDocuments}, {m_pQueries, &m_bQueries}};
  for (const Exchange& e : order) {
    if (fromControls) {
      *e.member = e.box->isChecked() ? 1 : 0;
    } else {
      e.box->setChecked(*e.member != 0);
    }
  }
}

namespace peerpage {

bool newPage(QWidget** page, QWidget* parent) {
  if (page == nullptr) return false;
  auto* made = new CDlgPeerParams(parent);
  std::erase_if(pages(), [](const QPointer<CDlgPeerParams>& p) { return p.isNull(); });
  pages().emplace_back(made);
  *page = made;
  return true;
}

bool pageToRecord(CQueryPluginPP& record) {
  CDlgPeerParams* const page = currentPage();
  if (page == nullptr) return false;
  page->UpdateData(true);
  record.m_bActive = page->m_bEnabled != 0;
  record.m_bContacts = page->m_bContacts;
  record.m_bDocuments = page->m_bDocuments;
  record.m_bQueries = page->m_bQueries;
  return true;
}

bool recordToPage(const CQueryPluginPP& record) {
  CDlgPeerParams* const page = currentPage();
  if (page == nullptr) return false;
  page->m_bEnabled = record.m_bActive ? 1 : 0;
  page->m_bContacts = record.m_bContacts;
  page->m_bDocuments = record.m_bDocuments;
  page->m_bQueries = record.m_bQueries;
  page->UpdateData(false);
  return true;
}

void destroyPages() {
  if (QApplication::instance() != nullptr) {
    for (const QPointer<CDlgPeerParams>& page : pages()) delete page.data();
  }
  pages().clear();
}

}  // namespace peerpage
