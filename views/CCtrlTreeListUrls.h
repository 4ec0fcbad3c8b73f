/// @brief CCtrlTreeListUrls: the tree list of addresses the user types.
#pragma once

#include "views/CCtrlTreeList.h"

class CYVDocument;

class CCtrlTreeListUrls : public CCtrlTreeList {
  Q_OBJECT

 public:
  explicit CCtrlTreeListUrls(IViewHost* host, QWidget* parent = nullptr);

  using CCtrlTreeList::Fill;
  /// One address row at the top level.
  void Fill(const std::string& address) override;
  /// A known address gives a marked row with its links; a new one a ticked
  /// row whose document is checked and read on a worker (a local file's
  /// path is read as it is). An address refused (no address, a path to no
  /// file) or that does not answer keeps a row that says why, with nothing
  /// to tick, and a console line that names it.
  void AddUrl(const std::string& address, QTreeWidgetItem* parent);
  bool ImportRow(CYVItem* item, CImportResult& result) override;

  /// Workers still running (for the tests and the sheet's close).
  static int RunningWorkers();
};

/// The local import shared by the kinds of typed addresses, favourites and
/// history: an item with a best category enters the base under it.
bool LocalImportRow(CCtrlTreeList& list, CYVItem* item, CCtrlTreeList::CImportResult& result);
/// Refreshes a document on a worker that holds the base's token and a pin
/// of it, first checking that the address answers when bCheck; done runs
/// on the user-interface thread with why it was not read (the address does
/// not answer, or its content is not text; empty when it was read), only
/// while list lives.
void RefreshOnWorker(CCtrlTreeList* list, CYVDocument* document, bool bCheck,
                     std::function<void(CCtrlTreeList*, const std::string&)> done);
/// A row whose address is not indexed keeps saying why, with nothing to
/// tick, and the console names it; its item, which never entered the base,
/// goes.
void ShowRowFailure(CCtrlTreeList& list, QTreeWidgetItem* row, const std::string& address, const std::string& reason);
