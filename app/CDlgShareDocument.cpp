/// @brief CDlgShareDocument: the document sharing dialog.
#include "app/CDlgShareDocument.h"

#include "app/CYolvaneApp.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "widgets/CDialogTools.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <limits>

// Edits who may see the selected documents. OnInitDialog collects the documents and takes the
// starting mode and users from the first one; the radio buttons and the Add and Remove buttons
// then change only m_nMode and m_lstUsers. Nothing reaches the documents until accept(), which
// writes the same mode and user list to all of them. The visible user rows and m_lstUsers are kept
// in step by hand, so code that changes one must change the other.
CDlgShareDocument::CDlgShareDocument(QWidget* parent) : QDialog(parent) {
  CDialogTools::Name(this, IDD);
  setWindowTitle(CDialogTools::Pick("Partage des documents", "Protect documents"));
  auto* layout = new QVBoxLayout(this);
  m_listDocuments = new QListWidget(this);
  m_listDocuments->setObjectName(QStringLiteral("ctl_1127"));
  layout->addWidget(m_listDocuments);
  auto* group = new QGroupBox(CDialogTools::Pick("Visibilit\xE9", "Visibility"), this);
  auto* radios = new QVBoxLayout(group);
  m_radNone = new QRadioButton(CDialogTools::Pick("Aucune visibilit\xE9", "No visibility"), group);
  m_radNone->setObjectName(QStringLiteral("ctl_1124"));
  m_radOnly = new QRadioButton(CDialogTools::Pick("Visible uniquement par :", "Visible only by"), group);
  m_radOnly->setObjectName(QStringLiteral("ctl_1125"));
  m_radAll = new QRadioButton(CDialogTools::Pick("Visible par tous", "Visible by all"), group);
  m_radAll->setObjectName(QStringLiteral("ctl_1126"));
  radios->addWidget(m_radNone);
  radios->addWidget(m_radOnly);
  m_listUsers = new QListWidget(group);
  m_listUsers->setObjectName(QStringLiteral("ctl_1025"));
  radios->addWidget(m_listUsers);
  auto* edit = new QHBoxLayout;
  edit->addWidget(new QLabel(QStringLiteral("UID"), group));
  m_editUID = new QLineEdit(group);
  m_editUID->setObjectName(QStringLiteral("ctl_1192"));
  edit->addWidget(m_editUID);
  m_btnAdd = new QPushButton(CDialogTools::Pick("Ajouter", "Add"), group);
  m_btnAdd->setObjectName(QStringLiteral("ctl_1026"));
  m_btnRemove = new QPushButton(CDialogTools::Pick("Supprimer", "Remove"), group);
  m_btnRemove->setObjectName(QStringLiteral("ctl_1027"));
  edit->addWidget(m_btnAdd);
  edit->addWidget(m_btnRemove);
  radios->addLayout(edit);
  radios->addWidget(m_radAll);
  layout->addWidget(group);
  layout->addWidget(CDialogTools::Buttons(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
  // clicked fires for the user's clicks and not for setChecked, so OnInitDialog has to set the
  // enabled state itself.
  connect(m_radNone, &QRadioButton::clicked, this, &CDlgShareDocument::OnNoVisibility);
  connect(m_radOnly, &QRadioButton::clicked, this, &CDlgShareDocument::OnVisibleOnly);
  connect(m_radAll, &QRadioButton::clicked, this, &CDlgShareDocument::OnVisibleAll);
  connect(m_btnAdd, &QPushButton::clicked, this, &CDlgShareDocument::OnAdd);
  connect(m_btnRemove, &QPushButton::clicked, this, &CDlgShareDocument::OnRemove);
}

void CDlgShareDocument::showEvent(QShowEvent* event) {
  OnInitDialog();
  QDialog::showEvent(event);
}

// The list and its editing controls are switched separately, so the users can stay readable while
// editing is off.
void CDlgShareDocument::EnableUsers(bool list, bool controls) {
  m_listUsers->setEnabled(list);
  m_btnAdd->setEnabled(controls);
  m_btnRemove->setEnabled(controls);
  m_editUID->setEnabled(controls);
}

// Adds only the visible row; the caller adds the identifier to m_lstUsers. User 42 reads
// "Utilisateur 42 (Anna)" when a contact Anna is found, otherwise "Utilisateur 42", followed by "
// (Inconnu)" if unknownMark is set.
void CDlgShareDocument::AddUserRow(std::int32_t uid, bool unknownMark) {
  CYVContact* contact =
      theApp != nullptr ? theApp->m_workspace.FindContactOfUID(static_cast<std::uint32_t>(uid)) : nullptr;
  char head[32];
  std::snprintf(head, sizeof head, "Utilisateur %i", static_cast<int>(uid));
  std::string text = head;
  if (contact != nullptr)
    text += " (" + contact->m_strName + ")";
  else if (unknownMark)
    text += " (Inconnu)";
  auto* row = new QListWidgetItem(CDialogTools::Latin1(text), m_listUsers);
  // OnAdd and OnRemove read the identifier from here, not from the row's text.
  row->setData(Qt::UserRole, uid);
}

void CDlgShareDocument::OnInitDialog() {
  // A second run would add the documents and users again.
  if (m_bInitialized) return;
  m_bInitialized = true;
  EnableUsers(false, false);
  if (theApp == nullptr) return;
  std::vector<CYVItem*> selected;
  theApp->GetSelectedItems(selected, YVITEM_DOCUMENT);
  for (CYVItem* item : selected) {
    // The cast relies on the selection having been asked for documents only.
    auto* doc = static_cast<CYVDocument*>(item);
    m_lstDocuments.push_back(doc);
    m_listDocuments->addItem(CDialogTools::Latin1(doc->m_strName));
  }
  if (m_lstDocuments.empty()) return;
  // The other documents' own settings are not shown, and OK replaces them.
  CYVDocument* first = m_lstDocuments.front();
  // 1 is no visibility and 2 is the listed users only; any other value counts as visible by all,
  // for which OnVisibleAll stores 0.
  m_nMode = first->m_nSharing;
  if (m_nMode == 1) {
    m_radNone->setChecked(true);
  } else if (m_nMode == 2) {
    m_radOnly->setChecked(true);
    EnableUsers(true, true);
    for (std::int32_t uid : first->m_lstShared) {
      m_lstUsers.push_back(uid);
      AddUserRow(uid, false);
    }
  } else {
    m_radAll->setChecked(true);
  }
}

void CDlgShareDocument::OnNoVisibility() {
  m_nMode = 1;
  // Leaves the list as it was: still enabled when coming from mode 2, still disabled when coming
  // from mode 0.
  EnableUsers(m_listUsers->isEnabled(), false);
}

void CDlgShareDocument::OnVisibleOnly() {
  m_nMode = 2;
  EnableUsers(true, true);
}

void CDlgShareDocument::OnVisibleAll() {
  // m_lstUsers is kept, so going back to mode 2 finds the same users.
  m_nMode = 0;
  EnableUsers(false, false);
}

void CDlgShareDocument::OnAdd() {
  // Decimal digits only: text that is no number would otherwise be user 0.
  const std::string text = m_editUID->text().trimmed().toStdString();
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return;
  // The largest accepted value, 2147483647, has ten digits. The limit keeps stoull from
  // overflowing, and the comparison below refuses ten-digit values such as 2147483648.
  if (text.size() > 10) return;
  const unsigned long long value = std::stoull(text);
  if (value > static_cast<unsigned long long>(std::numeric_limits<std::int32_t>::max())) return;
  const auto uid = static_cast<std::int32_t>(value);
  // Compares numbers, so "042" is a duplicate of 42.
  for (int i = 0; i < m_listUsers->count(); ++i)
    if (m_listUsers->item(i)->data(Qt::UserRole).toInt() == uid) return;
  AddUserRow(uid, true);
  m_lstUsers.push_back(uid);
}

void CDlgShareDocument::OnRemove() {
  QListWidgetItem* row = m_listUsers->currentItem();
  if (row == nullptr) return;
  const std::int32_t uid = row->data(Qt::UserRole).toInt();
  // Deleting a QListWidgetItem also takes it out of its list; the identifier had to be read
  // before.
  delete row;
  std::erase(m_lstUsers, uid);
}

void CDlgShareDocument::accept() {
  // Fills the documents and the mode if the dialog was accepted without being shown.
  OnInitDialog();
  if (!m_lstDocuments.empty() && theApp != nullptr) {
    theApp->m_workspace.m_bModified = true;
    for (CYVDocument* doc : m_lstDocuments) {
      doc->m_nSharing = m_nMode;
      // Replaces the document's list instead of merging, and does so in every mode, not just mode
      // 2.
      doc->m_lstShared = m_lstUsers;
    }
  }
  QDialog::accept();
}
