/// @brief CCtrlTreeListHistory: the tree list of the browsers' history,
/// grouped by day and by site.
#pragma once

#include "views/CCtrlTreeList.h"

#include <cstdint>
#include <ctime>

class CCtrlTreeListHistory : public CCtrlTreeList {
  Q_OBJECT

 public:
  /// One page seen on one day.
  struct CHistoryEntry {
    std::string strUrl;
    std::string strTitle;
    std::time_t tLastVisited = 0;
    std::time_t tLastUpdated = 0;
    std::time_t tExpires = 0;
  };

  explicit CCtrlTreeListHistory(IViewHost* host, QWidget* parent = nullptr);

  using CCtrlTreeList::Fill;
  /// argument: unused. Reads both browsers' history, then makes the rows.
  void Fill(const std::string& argument) override;
  /// The rows of entries, newest first.
  void FillEntries(const std::vector<CHistoryEntry>& entries);
  bool ImportRow(CYVItem* item, CImportResult& result) override;

  /// The entries of a Firefox places.sqlite and of a Chromium History
  /// file: one per page and day, read from a private copy.
  static std::vector<CHistoryEntry> ReadFirefox(const std::string& places);
  static std::vector<CHistoryEntry> ReadChromium(const std::string& history);
  /// The host of an address: after its first "//" (or from its start) to the next "/".
  static std::string HostOf(const std::string& address);
};
