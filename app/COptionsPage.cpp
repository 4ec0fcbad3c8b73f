/// @brief COptionsPage: the shown flag and the change notices.
#include "app/COptionsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

// Remembers that the page was shown and passes edits of watched controls to Modified. The signals
// chosen ignore setChecked, setText and setCurrentIndex, so filling a page marks nothing.
void COptionsPage::showEvent(QShowEvent* event) {
  m_bShown = true;
  QWidget::showEvent(event);
}

void COptionsPage::Watch(QCheckBox* box) { connect(box, &QCheckBox::clicked, this, [this] { Modified(); }); }

void COptionsPage::Watch(QLineEdit* edit) { connect(edit, &QLineEdit::textEdited, this, [this] { Modified(); }); }

void COptionsPage::Watch(QComboBox* combo) {
  connect(combo, &QComboBox::activated, this, [this] { Modified(); });
}
