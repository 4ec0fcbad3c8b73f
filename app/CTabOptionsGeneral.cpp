/// @brief CTabOptionsGeneral: its controls and loading.
#include "app/CTabOptionsGeneral.h"

#include "platform/CYVRegistry.h"
#include "widgets/CDialogTools.h"

#include <QCheckBox>
#include <QVBoxLayout>

// Shows two startup options as check boxes: OnInitDialog reads them from the registry into the
// members, and UpdateData carries them between members and boxes in either direction.
CTabOptionsGeneral::CTabOptionsGeneral(QWidget* parent)
    : COptionsPage(parent),
      m_checkLaunch(new QCheckBox(CDialogTools::Pick("Lancer au d\xE9marrage de windows", "Launch with Windows"), this)),
      m_checkReadLast(new QCheckBox(
          CDialogTools::Pick("Ouverture automatique de la derni\xE8re base", "Read last opened base at startup"), this)) {
  setObjectName(QStringLiteral("dlg_%1").arg(IDD));
  m_checkLaunch->setObjectName(QStringLiteral("ctl_m_bLaunchAtStart"));
  m_checkReadLast->setObjectName(QStringLiteral("ctl_m_bReadLastBase"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_checkLaunch);
  layout->addWidget(m_checkReadLast);
  layout->addStretch();
}

void CTabOptionsGeneral::OnInitDialog() {
  CYVRegistry registry;
  m_bLaunchAtStart = static_cast<int>(registry.GetDWord("Options", "bLaunchAtStart", 0));
  m_bReadLastBase = static_cast<int>(registry.GetDWord("Options", "bReadLastBase", 1));
  // Comes after both reads because it displays the members.
  UpdateData(false);
}

void CTabOptionsGeneral::UpdateData(bool save) {
  if (save) {
    // Saving gives exactly 0 or 1, while loading checks the box for any non-zero value: a stored 5
    // shows as checked and comes back as 1.
    m_bLaunchAtStart = m_checkLaunch->isChecked() ? 1 : 0;
    m_bReadLastBase = m_checkReadLast->isChecked() ? 1 : 0;
  } else {
    m_checkLaunch->setChecked(m_bLaunchAtStart != 0);
    m_checkReadLast->setChecked(m_bReadLastBase != 0);
  }
}
