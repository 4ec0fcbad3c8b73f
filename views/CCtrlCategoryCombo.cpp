/// @brief CCtrlCategoryCombo: the choice, the drop-down and the owner's notice.
#include "views/CCtrlCategoryCombo.h"

#include "core/CYVCenterOfInterest.h"
#include "core/CYVWorkSpace.h"
#include "platform/Messages.h"
#include "views/CCtrlCategoryDropTree.h"
#include "views/IViewHost.h"
#include "widgets/CMessageReceiver.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {
// The types that can be a choice; SelectCategory replaces the rest with the root.
bool isChoice(const CYVItem* item) {
  return item != nullptr && (item->m_nType == YVITEM_CATEGORY || item->m_nType == YVITEM_QUERY);
}
}  // namespace

// Without a host there is no base: the choice is then defaultCategory, which may be null, and the
// combo stays empty.
CCtrlCategoryCombo::CCtrlCategoryCombo(IViewHost* host, CYVItem* defaultCategory, QWidget* parent)
    : QComboBox(parent), m_pBase(host != nullptr ? &host->WorkSpace() : nullptr) {
  m_pDropTree = new CCtrlCategoryDropTree(m_pBase);
  m_pCategory = defaultCategory;
  if (m_pCategory == nullptr && m_pBase != nullptr) m_pCategory = m_pBase->m_pRoot;
  m_pDropTree->m_pCombo = this;
  ShowChoice();
}

CCtrlCategoryCombo::~CCtrlCategoryCombo() {
  // The tree is a top-level popup made without a parent widget, so Qt would not delete it with the
  // combo.
  delete m_pDropTree;
}

// The combo holds at most one entry, the name of the choice; the choosing itself is done in the
// tree. An index of -1 shows nothing.
void CCtrlCategoryCombo::ShowChoice() {
  clear();
  if (m_pCategory != nullptr)
    addItem(QString::fromLatin1(m_pCategory->m_strName.data(), static_cast<qsizetype>(m_pCategory->m_strName.size())));
  setCurrentIndex(count() > 0 ? 0 : -1);
}

void CCtrlCategoryCombo::CreateDropDown(int width, int height) {
  m_nDropWidth = width < 1 ? this->width() : width;
  m_nDropHeight = height < 1 ? 100 : height;
  m_pDropTree->Fill(this);
  m_pDropTree->hide();
  m_bCreated = true;
}

void CCtrlCategoryCombo::SelectCategory(CYVItem* item) {
  CYVItem* choice = isChoice(item) ? item : m_pBase != nullptr ? m_pBase->m_pRoot : nullptr;
  if (choice == nullptr) return;
  m_pCategory = choice;
  ShowChoice();
  setFocus();
}

void CCtrlCategoryCombo::Refill() {
  m_pDropTree->Fill(this);
}

void CCtrlCategoryCombo::ShowDropDown() {
  // Made on first use when the owner has not called CreateDropDown.
  if (!m_bCreated) CreateDropDown(-1, -1);
  // Filled again as it opens: it must not offer an item the base has let go.
  Refill();
  const QPoint corner = mapToGlobal(QPoint(0, height() + 1));
  m_pDropTree->setGeometry(corner.x(), corner.y(), m_nDropWidth > 0 ? m_nDropWidth : width(), m_nDropHeight);
  // An item can have several nodes in the tree; the first one is made current.
  const std::vector<QTreeWidgetItem*> nodes = m_pDropTree->NodesOf(m_pCategory);
  if (!nodes.empty()) m_pDropTree->setCurrentItem(nodes.front());
  // The tree sets this attribute when a press over the combo closes it. Cleared at each opening,
  // it does not outlast that one closing.
  m_pDropTree->setAttribute(Qt::WA_NoMouseReplay, false);
  m_pDropTree->show();
  m_pDropTree->setFocus();
}

void CCtrlCategoryCombo::HideDropDown() {
  m_pDropTree->hide();
}

void CCtrlCategoryCombo::ToggleDropDown() {
  if (m_pDropTree->isVisible()) {
    HideDropDown();
  } else {
    ShowDropDown();
  }
}

void CCtrlCategoryCombo::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    ToggleDropDown();
    return;
  }
  QComboBox::mousePressEvent(event);
}

void CCtrlCategoryCombo::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    ToggleDropDown();
    return;
  }
  QComboBox::mouseDoubleClickEvent(event);
}

void CCtrlCategoryCombo::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) {
    ShowDropDown();
    return;
  }
  if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right) {
    // The arrows are the owner's: in a list they move its selection.
    if (QWidget* owner = parentWidget()) {
      // Alt+Down was taken above, so the owner gets the plain arrows, as a new event with the same
      // key, modifiers and repeat state.
      QKeyEvent copy(event->type(), key, event->modifiers(), event->text(), event->isAutoRepeat(),
                     static_cast<ushort>(event->count()));
      QCoreApplication::sendEvent(owner, &copy);
    }
    update();
    return;
  }
  QComboBox::keyPressEvent(event);
}

// Takes the tree's choice in a fixed order: close, move the item, record the choice, show it, then
// tell the owner, who can therefore read m_pCategory already updated. A null choice only closes
// the drop-down.
void CCtrlCategoryCombo::OnChoose(CYVItem* choice) {
  HideDropDown();
  if (choice == nullptr) return;
  CYVItem* item = m_pItem;  // a move may take its row away, and the chooser's item with it
  // Choosing the current category again moves nothing, but the owner is still told.
  if (m_bMoveMode && choice != m_pCategory && item != nullptr) {
    if (item->Move(choice, true) && m_pBase != nullptr) m_pBase->UpdateCIProfile();
  }
  // Set even when Move returned false.
  m_pCategory = choice;
  // A choice that is no CYVCenterOfInterest makes the cast null and so clears the best category.
  if (item != nullptr) item->m_pBestCI = dynamic_cast<CYVCenterOfInterest*>(choice);
  ShowChoice();
  setFocus();
  QWidget* owner = parentWidget();
  if (owner == nullptr) return;
  // The owner hears of the choice once, by the message when it has a handle, else by the signal.
  if (HWND window = CMessageReceiver::HandleOf(owner)) {
    yv::SendMessage(window, WM_YV_CATEGORY_CHOSEN, 0, 0);
  } else {
    emit CategoryChosen();
  }
}

// The tree's nodes refer to items of the base too, so they go along with the two pointers. Refill
// or ShowDropDown fills the tree again.
void CCtrlCategoryCombo::ReleaseItems() {
  m_pItem = nullptr;
  m_pCategory = nullptr;
  HideDropDown();
  m_pDropTree->DeleteAllItems();
  clear();
}
