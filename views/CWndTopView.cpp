/// @brief CWndTopView: the bar's controls, its painting and its commands.
#include "views/CWndTopView.h"

#include "core/CYVItem.h"
#include "core/CYVWorkSpace.h"
#include "views/CPanePalette.h"
#include "views/CWndInfoMap.h"
#include "views/IViewHost.h"

#include <QPainter>

namespace {
/// The bar's own height: the rest of the pane is left as it is.
constexpr int kBarHeight = 35;
}  // namespace

CWndTopView::CWndTopView(IViewHost* host, QWidget* parent)
    : QWidget(parent), m_btnLocal(this), m_btnGlobal(this), m_btnUp(this), m_editSearch(this), m_pHost(host) {
  CPanePalette::ApplyColors(this);
  m_bGlobal = m_pHost == nullptr || !m_pHost->IsReaderMode();
  m_editSearch.setObjectName(QStringLiteral("ctl_%1").arg(ID_SEARCH));
  struct Button {
    CThemedButton& button;
    int id;
    const char* text;
    int icon;
    void (CWndTopView::*command)();
  } buttons[] = {
      {m_btnUp, ID_UP, "", 527, &CWndTopView::OnParentUp},
      {m_btnLocal, ID_LOCAL, "Local", 525, &CWndTopView::OnLocalSearch},
      {m_btnGlobal, ID_GLOBAL, "Global", 526, &CWndTopView::OnGlobalSearch},
  };
  for (const Button& b : buttons) {
    b.button.setObjectName(QStringLiteral("ctl_%1").arg(b.id));
    b.button.setText(QString::fromLatin1(b.text));
    if (m_pHost != nullptr) b.button.SetThemeHelper(m_pHost->Theme());
    b.button.SetIcon(b.icon, -2);
    b.button.ShiftColor(0, 30, true);
    if (m_pHost != nullptr) b.button.setFont(m_pHost->NormalFont());
    connect(&b.button, &QPushButton::clicked, this, b.command);
  }
  if (m_pHost != nullptr) m_editSearch.setFont(m_pHost->NormalFont());
  // A reader has no search plug-in to send a query to.
  m_btnGlobal.setVisible(m_bGlobal);
}

void CWndTopView::resizeEvent(QResizeEvent*) {
  OnSize();
}

void CWndTopView::OnSize() {
  const int right = width();
  m_btnUp.setGeometry(2, 2, 28, 28);
  m_editSearch.setGeometry(right - 400, 5, 230, 25);
  m_btnLocal.setGeometry(right - 170, 5, 80, 25);
  m_btnGlobal.setGeometry(right - 90, 5, 80, 25);
}

void CWndTopView::paintEvent(QPaintEvent*) {
  QPainter dc(this);
  // The background of the bar's own height, in the buttons' face colour.
  dc.fillRect(QRect(0, 0, width(), kBarHeight), palette().color(QPalette::Button));
  CYVItem* item = m_pHost != nullptr ? m_pHost->WorkSpace().m_pSelected : nullptr;
  if (item == nullptr) return;
  // 1. The frame, from (30, 5) to (right - 420, 30).
  QRect frame(QPoint(30, 5), QPoint(width() - 420 - 1, 30 - 1));
  if (frame.width() < 3) return;  // a bar too narrow for the frame
  CPanePalette::SunkenInnerEdge(dc, frame);
  frame.adjust(1, 1, -1, -1);
  dc.fillRect(frame, CPanePalette::Background());
  if (m_pHost != nullptr) dc.setFont(m_pHost->LargeFont());
  dc.setPen(Qt::black);
  // 2. The colour square, 15 by 13.
  const QRect square(QPoint(frame.left() + 5, frame.top() + 5),
                     QPoint(frame.left() + 20 - 1, frame.bottom() + 1 - 5 - 1));
  CPanePalette::SunkenInnerEdge(dc, square);
  dc.fillRect(square, QColor(item->m_color.r, item->m_color.g, item->m_color.b));
  // 3. The name, left and top aligned.
  QRect name = frame;
  name.setLeft(frame.left() + 50);
  dc.drawText(name, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
              QString::fromLatin1(item->m_strName.data(), static_cast<qsizetype>(item->m_strName.size())));
  // 4. The progress of a long operation on the item.
  if (item->m_nStepTotal != 0) {
    QRect box = frame;
    box.setLeft(frame.right() + 1 - 100);
    box.adjust(3, 3, -3, -3);
    CPanePalette::SunkenInnerEdge(dc, box);
    box.adjust(1, 1, -1, -1);
    dc.fillRect(box, CPanePalette::Background());
    const int done = static_cast<int>((item->m_nStep + 1) / static_cast<double>(item->m_nStepTotal) * 94.0);
    const int right = std::min(box.right(), box.left() + done - 1);
    if (right >= box.left())
      dc.fillRect(QRect(QPoint(box.left(), box.top()), QPoint(right, box.bottom())), QColor(0, 255, 0));
  }
}

void CWndTopView::OnLocalSearch() {
  if (m_pHost == nullptr) return;
  CYVWorkSpace& base = m_pHost->WorkSpace();
  const QByteArray text = m_editSearch.text().toLatin1();
  base.FilterDocuments(base.m_pSelected, std::string(text.constData(), static_cast<std::size_t>(text.size())));
  if (CWndInfoMap* map = m_pHost->GetInfoMap()) map->ZoomToItem(nullptr);
  m_pHost->Refresh();
}

void CWndTopView::OnGlobalSearch() {
  if (m_pHost == nullptr) return;
  const QByteArray text = m_editSearch.text().toLatin1();
  m_pHost->OpenNewQuery(std::string(text.constData(), static_cast<std::size_t>(text.size())));
}

void CWndTopView::OnParentUp() {
  if (m_pHost == nullptr) return;
  CYVWorkSpace& base = m_pHost->WorkSpace();
  CYVItem* current = base.m_pSelected;
  if (current == nullptr) return;
  // The root has no parent: it stays current.
  CYVItem* parent = current->GetParent(0);
  m_pHost->UpdateViews(parent != nullptr ? parent : current);
}
