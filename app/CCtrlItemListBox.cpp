/// @brief CCtrlItemListBox: rows drawn with the type icon at the left and the
/// text 16 pixels to its right.
#include "app/CCtrlItemListBox.h"

#include "core/CYVItem.h"
#include "widgets/CIconRegistry.h"

// Loads the four type icons once, when the list is built, and reuses them for each row that
// AddItemRow adds.
CCtrlItemListBox::CCtrlItemListBox(QWidget* parent)
    : QListWidget(parent),
      m_hIconDocument(CIconRegistry::Icon(307)),
      m_hIconCategory(CIconRegistry::Icon(374)),
      m_hIconQuery(CIconRegistry::Icon(400)),
      m_hIconContact(CIconRegistry::Icon(277)) {
  setIconSize(QSize(16, 16));
  setSelectionMode(QAbstractItemView::SingleSelection);
}

QIcon CCtrlItemListBox::TypeIcon(int type) const {
  switch (type) {
    case YVITEM_DOCUMENT:
      return m_hIconDocument;
    case YVITEM_CATEGORY:
      return m_hIconCategory;
    case YVITEM_QUERY:
      return m_hIconQuery;
    case YVITEM_CONTACT:
      return m_hIconContact;
    default:
      return {};
  }
}

void CCtrlItemListBox::AddItemRow(const std::string& text, int type) {
  // Giving the list as parent appends the row and hands over its ownership, so no addItem call
  // follows. The length is passed along, so a zero byte does not end the text early.
  auto* row =
      new QListWidgetItem(TypeIcon(type), QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())), this);
  row->setData(Qt::UserRole, type);
}
