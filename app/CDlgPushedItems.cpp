/// @brief CDlgPushedItems: the stand-in pushed-items dialog.
#include "app/CDlgPushedItems.h"

#include "app/CDialogTools.h"
#include "platform/Text.h"
#include "pluginapi/CPeerPushMessage.h"

#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace {
CDialogTools::OpenList<CDlgPushedItems>& pushed() {
  static CDialogTools::OpenList<CDlgPushedItems> list;
  return list;
}
}  // namespace

CDlgPushedItems::CDlgPushedItems() : m_editFrom(new QLineEdit(this)), m_lstItems(new QListWidget(this)) {
  CDialogTools::Name(this, IDD);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(CDialogTools::Pick("R\xE9" "ception d'\xE9l\xE9ments du contact", "Elements pushed from a contact"));
  m_editFrom->setObjectName(QStringLiteral("ctl_1004"));
  m_editFrom->setReadOnly(true);
  m_lstItems->setObjectName(QStringLiteral("ctl_1285"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_editFrom);
  layout->addWidget(m_lstItems);
  layout->addWidget(CDialogTools::Buttons(this, QDialogButtonBox::Ok | QDialogButtonBox::Close));
  pushed().Add(this);
}

CDlgPushedItems::~CDlgPushedItems() { pushed().Remove(this); }

void CDlgPushedItems::Fill(const CPeerPushMessage& record) {
  m_strFrom = yv::FormatC("%s(%d)", record.m_strSenderName.c_str(), static_cast<int>(record.m_nSenderUID));
  m_editFrom->setText(CDialogTools::Latin1(m_strFrom));
  m_lstNames = record.m_lstNames;
  for (const std::string& item : m_lstNames) m_lstItems->addItem(CDialogTools::Latin1(item));
}

int CDlgPushedItems::OpenCount() { return static_cast<int>(pushed().All().size()); }

void CDlgPushedItems::DestroyAll() { pushed().DestroyAll(); }
