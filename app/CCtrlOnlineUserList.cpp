/// @brief CCtrlOnlineUserList: the rows, their drawing and the answers.
#include "app/CCtrlOnlineUserList.h"

#include "app/CPeerSeekPlugin.h"
#include "app/CYolvaneApp.h"
#include "platform/Text.h"
#include "pluginapi/CPeerOnlineMessage.h"
#include "widgets/CDialogTools.h"
#include "widgets/CIconRegistry.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace {

/// The contact icon at the left edge, the text beside it 2 pixels lower.
class COnlineUserDelegate : public QStyledItemDelegate {
 public:
  COnlineUserDelegate(CCtrlOnlineUserList* list) : QStyledItemDelegate(list), m_list(list) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // The row must hold the 16-pixel icon, and the text that paint draws 2 pixels down: a font
    // height of 13 gives 16, one of 17 gives 19.
    return {option.rect.width(), std::max(16, option.fontMetrics.height() + 2)};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    const QPalette& palette = option.palette;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const bool enabled = (option.state & QStyle::State_Enabled) != 0;
    painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
    m_list->ContactIcon().paint(painter, QRect(option.rect.left(), option.rect.top(), 16, 16));
    // Disabled is tested first, so a selected row in a disabled list still has grey text.
    painter->setPen(!enabled    ? palette.color(QPalette::Disabled, QPalette::Text)
                    : selected ? palette.highlightedText().color()
                               : palette.text().color());
    QRect text = option.rect.adjusted(18, 2, 0, 0);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, index.data(Qt::DisplayRole).toString());
    painter->restore();
  }

 private:
  CCtrlOnlineUserList* m_list;
};

}  // namespace

CCtrlOnlineUserList::CCtrlOnlineUserList(QWidget* parent)
    : QListWidget(parent),
      m_icon(CIconRegistry::Icon(277)),
      m_receiver(this, [this](UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
        // The message carries the record's address in wParam. OnOnlineUser copies the name and
        // identifier into a row and keeps no pointer to the record.
        if (msg == WM_YV_ONLINE_USER) OnOnlineUser(reinterpret_cast<const CPeerOnlineMessage*>(wParam));
        return 0;
      }) {
  setItemDelegate(new COnlineUserDelegate(this));
}

CCtrlOnlineUserList::~CCtrlOnlineUserList() = default;

// Adds no rows itself: it sends the request with the receiver's handle, and each WM_YV_ONLINE_USER
// message that reaches the receiver becomes a row through OnOnlineUser.
void CCtrlOnlineUserList::Refresh() {
  // Emptied before the request goes out, so that the answers to it are not wiped. Without an
  // application the list just stays empty.
  clear();
  if (theApp == nullptr) return;
  theApp->m_pPeerSeek->fSendOnline(m_receiver.Handle(), theApp->m_user.m_nUID, &theApp->m_user.m_strLogin);
}

void CCtrlOnlineUserList::OnOnlineUser(const CPeerOnlineMessage* record) {
  if (record == nullptr) return;
  std::string text = yv::FormatC("%s (%d)", record->m_strName.c_str(), static_cast<int>(record->m_nSenderUID));
  // The star marks a user whose identifier already belongs to a contact of the workspace; without
  // an application the row goes unmarked.
  if (theApp != nullptr && theApp->m_workspace.FindContactOfUID(record->m_nSenderUID) != nullptr) text += " *";
  auto* row = new QListWidgetItem(CDialogTools::Latin1(text));
  // The identifier is kept as data, so a reader of the row need not take it out of the text.
  row->setData(Qt::UserRole, record->m_nSenderUID);
  addItem(row);
}
