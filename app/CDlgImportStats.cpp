/// @brief CDlgImportStats: the counters window of a stopped query, one per
/// query, each deleting itself when closed.
#include "app/CDlgImportStats.h"

#include "widgets/CDialogTools.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
// Keeps one list, shared by the whole class, of the counters windows that are open. Each window
// adds itself when built and removes itself when destroyed, which is what OpenCount and DestroyAll
// rely on.
CDialogTools::OpenList<CDlgImportStats>& stats() {
  static CDialogTools::OpenList<CDlgImportStats> list;
  return list;
}
}  // namespace

CDlgImportStats::CDlgImportStats(const std::string& title, const std::string& text) : m_strText(text) {
  CDialogTools::Name(this, IDD);
  // Closing deletes the object, so it must be created with new and not used after it closes.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(CDialogTools::Latin1(title));
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(CDialogTools::Latin1(text), this);
  label->setObjectName(QStringLiteral("ctl_1280"));
  layout->addWidget(label);
  layout->addWidget(CDialogTools::Buttons(this, QDialogButtonBox::Ok));
  stats().Add(this);
}

CDlgImportStats::~CDlgImportStats() { stats().Remove(this); }

int CDlgImportStats::OpenCount() { return static_cast<int>(stats().All().size()); }

void CDlgImportStats::DestroyAll() { stats().DestroyAll(); }
