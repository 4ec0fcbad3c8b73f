/// @brief CCtrlItemTree: the stand-in's filters.
#include "views/CCtrlItemTree.h"

#include "app/CYolvaneApp.h"
#include "views/CPanePalette.h"

CCtrlItemTree::CCtrlItemTree(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setIconSize(QSize(16, 16));
  CPanePalette::ApplyColors(this);
}

void CCtrlItemTree::InitFilters() {
  const bool reader = theApp != nullptr && theApp->m_bReaderMode;
  m_bShowDocuments = 0;
  m_bShowContacts = reader ? 0 : 1;
  m_bShowQueries = reader ? 0 : 1;
}
