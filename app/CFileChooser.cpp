/// @brief CFileChooser: QFileDialog behind a replaceable function.
#include "app/CFileChooser.h"

#include "widgets/CModalRunner.h"

#include <QDir>
#include <QFileDialog>

namespace {
// Asks for a file path through an installed function if there is one, otherwise through a
// QFileDialog set up from the request.
CFileChooser::Chooser& chooser() {
  static CFileChooser::Chooser c;
  return c;
}
}  // namespace

bool CFileChooser::Choose(const Request& request, QString& path, QWidget* parent) {
  // The installed function takes over completely, including the result and the path.
  if (chooser()) return chooser()(request, path, parent);
  QFileDialog dialog(parent, request.caption, request.folder, request.filter);
  dialog.setAcceptMode(request.bSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.bSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!request.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(request.defaultSuffix);
  if (!request.file.isEmpty()) dialog.selectFile(QDir(request.folder).filePath(request.file));
  if (CModalRunner::Run(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  // Written only on success; after a cancel the caller's path is unchanged.
  path = dialog.selectedFiles().constFirst();
  return true;
}

// Passing an empty function brings the QFileDialog back.
void CFileChooser::SetChooser(Chooser c) {
  chooser() = std::move(c);
}
