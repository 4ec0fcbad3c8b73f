/// @brief CTreeListFrame: the tree list's frame and its horizontal scrolling.
#include "views/CTreeListFrame.h"

#include "views/CCtrlTreeList.h"
#include "views/CCtrlTreeListFavorites.h"
#include "views/CCtrlTreeListHistory.h"
#include "views/CCtrlTreeListPeer.h"
#include "views/CCtrlTreeListUrls.h"

#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

// Hosts one tree list of a chosen kind in a dialog's placeholder and scrolls it sideways with a
// bar of its own. SubclassDlgItem moves the frame into the placeholder, then Initialize makes the
// tree and the bar, and RecalcLayout places both, again after each resize. A scroll action runs
// through OnScrollAction and treelist::ScrollStep to SetPosition, which stores the offset for the
// tree. Until Initialize succeeds, both pointers are null and the layout does nothing.
CTreeListFrame::CTreeListFrame(IViewHost* host, QWidget* parent) : QWidget(parent), m_pHost(host) {
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  setPalette(p);
  setAutoFillBackground(true);
}

CTreeListFrame::~CTreeListFrame() = default;

// An unknown kind also gives false, but by then the frame already sits in the placeholder's
// layout.
bool CTreeListFrame::SubclassDlgItem(int id, QWidget* dialog, int kind) {
  if (dialog == nullptr) return false;
  auto* holder = dialog->findChild<QWidget*>(QStringLiteral("ctl_%1").arg(id));
  if (holder == nullptr) return false;
  setParent(holder);
  auto* layout = holder->layout() != nullptr ? holder->layout() : new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(this);
  // Set before Initialize, which copies font() to the tree and its header.
  setFont(dialog->font());
  return Initialize(kind);
}

bool CTreeListFrame::Initialize(int kind) {
  switch (kind) {
    case 1:
      m_pTreeList = new CCtrlTreeListPeer(m_pHost, this);
      break;
    case 3:
      m_pTreeList = new CCtrlTreeListUrls(m_pHost, this);
      break;
    case 4:
      m_pTreeList = new CCtrlTreeListFavorites(m_pHost, this);
      break;
    case 5:
      m_pTreeList = new CCtrlTreeListHistory(m_pHost, this);
      break;
    default:
      return false;
  }
  m_pTreeList->m_pFrame = this;
  m_pTreeList->m_font = font();
  m_pTreeList->setFont(font());
  m_pTreeList->m_header->setFont(font());
  m_pTreeList->m_header->setFixedHeight(QFontMetrics(font()).height() + 4);
  m_hScrollBar = new QScrollBar(Qt::Horizontal, this);
  m_hScrollBar->setObjectName(QStringLiteral("ctl_%1").arg(kScrollBarId));
  m_hScrollBar->setEnabled(false);
  connect(m_hScrollBar, &QScrollBar::actionTriggered, this, &CTreeListFrame::OnScrollAction);
  connect(m_pTreeList, &QTreeWidget::itemClicked, this, &CTreeListFrame::RowClicked);
  connect(m_pTreeList, &QTreeWidget::currentItemChanged, this, &CTreeListFrame::RowChanged);
  m_pTreeList->show();
  RecalcLayout();
  return true;
}

void CTreeListFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  RecalcLayout();
}

void CTreeListFrame::RecalcLayout() {
  // A resize may come before Initialize; this one test covers the bar too, since both are made in
  // the same call.
  if (m_pTreeList == nullptr) return;
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int clientWidth = m_pTreeList->viewport()->width();
  const bool scroll = m_pTreeList->m_nTotalWidth > clientWidth;
  // With a height of 200 and a 16-pixel bar the tree gets 180, the bar lies at 180 to 196, and 4
  // pixels stay free below.
  const int treeHeight = std::max(0, height() - (scroll ? bar + 4 : 0));
  m_pTreeList->setGeometry(0, 0, width(), treeHeight);
  if (!scroll) {
    m_hScrollBar->setEnabled(false);
    m_hScrollBar->hide();
    SetPosition(0);
    return;
  }
  // Read again, as the new geometry may have changed the viewport's width.
  const int client = m_pTreeList->viewport()->width();
  const int vertical = m_pTreeList->verticalScrollBar()->isVisible() ? bar : 0;
  m_hScrollBar->setGeometry(0, treeHeight, width() - vertical, bar);
  // Columns of 500 pixels in a 300-pixel viewport give positions 0 to 200.
  m_hScrollBar->setRange(0, std::max(0, m_pTreeList->m_nTotalWidth - client));
  m_hScrollBar->setPageStep(client);
  m_hScrollBar->setEnabled(true);
  m_hScrollBar->show();
  SetPosition(std::min(m_hScrollBar->value(), m_hScrollBar->maximum()));
}

void CTreeListFrame::OnScrollAction(int action) {
  using treelist::ScrollRequest;
  ScrollRequest request = ScrollRequest::Thumb;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      request = ScrollRequest::LineLeft;
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      request = ScrollRequest::LineRight;
      break;
    case QAbstractSlider::SliderPageStepSub:
      request = ScrollRequest::PageLeft;
      break;
    case QAbstractSlider::SliderPageStepAdd:
      request = ScrollRequest::PageRight;
      break;
    case QAbstractSlider::SliderToMinimum:
      request = ScrollRequest::LeftEnd;
      break;
    case QAbstractSlider::SliderToMaximum:
      request = ScrollRequest::RightEnd;
      break;
    default:
      break;
  }
  // Qt has already moved the slider when it emits actionTriggered, so steps count from the stored
  // offset; a thumb request takes the slider's place itself.
  const int from = request == ScrollRequest::Thumb ? m_hScrollBar->sliderPosition() : -m_pTreeList->m_nHOffset;
  // ScrollStep stops at limit - 1, so the maximum stays reachable.
  const int limit = m_hScrollBar->maximum() + 1;
  const int position = treelist::ScrollStep(request, from, limit, m_hScrollBar->pageStep());
  m_hScrollBar->setSliderPosition(position);
  SetPosition(position);
}

void CTreeListFrame::SetPosition(int position) {
  if (m_pTreeList == nullptr) return;
  // Stored negated: position 60 gives -60, and OnScrollAction turns the sign back.
  m_pTreeList->m_nHOffset = -position;
  m_pTreeList->horizontalScrollBar()->setValue(position);
}
