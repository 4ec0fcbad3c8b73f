/// @brief CWndPropCategory: the category's words and its card.
#include "views/CWndPropCategory.h"

#include "core/CYVCenterOfInterest.h"
#include "core/CYVWorkSpace.h"
#include "platform/Text.h"
#include "views/CCtrlScoreList.h"
#include "views/CWndProperties.h"
#include "views/IViewHost.h"
#include "widgets/CIconRegistry.h"

#include <QPainter>

#include <vector>

// Shows one category as a title bar in its colour above a list of its heaviest words. ShowCategory
// remembers the category and fills the list from its profile; paintEvent later reads the name and
// colour through the remembered pointer. That pointer does not keep the category alive, so both
// ask CWndProperties::IsKnown first and, when it says no, drop the pointer and empty the list.
CWndPropCategory::CWndPropCategory(IViewHost* host, QWidget* parent)
    : QWidget(parent), m_pList(MakeWordList(this)), m_pHost(host) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_fontTitle = QFont(QStringLiteral("Arial"));
  m_fontTitle.setPixelSize(16);
  m_fontTitle.setWeight(QFont::Thin);
  m_icoTitle = CIconRegistry::Icon(kIconTitle);
}

CCtrlScoreList* CWndPropCategory::MakeWordList(QWidget* parent) {
  auto* list = new CCtrlScoreList(parent);
  list->setObjectName(QStringLiteral("ctl_%1").arg(kIdWords));
  // A list of one column, "Mot clé", without a header.
  list->setAccessibleName(QString::fromLatin1("Mot cl\xE9"));
  QPalette palette = list->palette();
  palette.setColor(QPalette::Base, QColor(210, 210, 210));
  palette.setColor(QPalette::Window, QColor(210, 210, 210));
  list->setPalette(palette);
  return list;
}

void CWndPropCategory::FillWords(CCtrlScoreList* list, CYVProfile* profile, CYVWorkSpace* base, int count) {
  // Cleared before the null test, so that a missing profile leaves an empty list and not the
  // previous words.
  list->clear();
  if (profile == nullptr) return;
  int n = count;
  // The buffer has exactly count slots, the same number GetnMax is given. A negative count would
  // become a huge size in the cast.
  std::vector<_tagTIERDATA*> nodes(static_cast<std::size_t>(count), nullptr);
  profile->GetnMax(n, nodes.data());
  for (int k = 0; k < n; ++k) {
    std::string word;
    if (base != nullptr) base->m_trie.GetAt(nodes[k], word);
    const int weight = profile->GetCoord(nodes[k]);
    // A word "chat" of weight 12 gives the row "chat (12)"; without a base the word stays empty
    // and the row reads " (12)". The weight is also passed as a number, apart from the text.
    list->AddRow(QString::fromLatin1(yv::FormatC("%s (%d)", word.c_str(), weight)), weight);
  }
  list->SortByScore();
}

void CWndPropCategory::PlaceList(CCtrlScoreList* list, const QRect& client, int top, int bottom) {
  // A client of 300 by 400 with top 25 and bottom 0 puts the list at (15, 40), 270 wide and 345
  // high.
  list->setGeometry(client.adjusted(15, 15 + top, -15, -15 - bottom));
}

void CWndPropCategory::ShowCategory(CYVCenterOfInterest* category) {
  if (category == nullptr) category = m_pCategory;
  if (category == nullptr) return;
  // A category remembered from before may have been destroyed since.
  if (!CWndProperties::IsKnown(m_pHost, category)) {
    m_pCategory = nullptr;
    m_pList->clear();
    update();
    return;
  }
  m_pCategory = category;
  FillWords(m_pList, category->m_pProfile, m_pHost != nullptr ? &m_pHost->WorkSpace() : nullptr, kWords);
  update();
}

QColor CWndPropCategory::TitleColor(const QColor& bar) {
  // The limit itself counts as dark: (128, 128, 128) adds up to 384 and gets white, (129, 128,
  // 128) gets black.
  return bar.red() + bar.green() + bar.blue() <= 384 ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

// The extra 25 at the top start the list at y 40, below the title icon, which ends at y 30.
void CWndPropCategory::resizeEvent(QResizeEvent*) { PlaceList(m_pList, rect(), 25, 0); }

void CWndPropCategory::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect frame = CWndProperties::PaintFrame(painter, rect());
  m_icoTitle.paint(&painter, QRect(10, 15, 16, 16));
  // Checked again at each paint, since the category may have been destroyed after ShowCategory
  // accepted it.
  if (m_pCategory != nullptr && !CWndProperties::IsKnown(m_pHost, m_pCategory)) {
    m_pCategory = nullptr;
    m_pList->clear();
  }
  if (m_pCategory == nullptr) {
    CWndProperties::PaintTitleBar(painter, CWndProperties::TitleBarOf(frame), QColor());
    return;
  }
  const QColor colour(m_pCategory->m_color.r, m_pCategory->m_color.g, m_pCategory->m_color.b);
  const QRect bar = CWndProperties::PaintTitleBar(painter, CWndProperties::TitleBarOf(frame), colour);
  painter.setFont(m_fontTitle);
  painter.setPen(TitleColor(colour));
  painter.drawText(bar, Qt::AlignCenter | Qt::TextSingleLine, QString::fromLatin1(m_pCategory->m_strName));
}
