/// @brief CYVCenterOfInterest: a category (centre of interest), the item
/// under which documents, contacts, queries and other categories are filed,
/// with its per-day history of document counts.
#pragma once

#include "core/CYVItem.h"

#include <cstdint>
#include <string>
#include <vector>

/// One day of a category's history: the number of documents below it after
/// the day's last change.
struct CYVHistory {
  std::string strDay;
  std::string strMonth;
  std::string strYear;
  std::int32_t nCount = 0;
};

class CYVCenterOfInterest : public CYVItem {
 public:
  explicit CYVCenterOfInterest(CYVWorkSpace* base);
  ~CYVCenterOfInterest() override;

  /// With bRemote, asks the program (WM_YV_ITEM_UPDATE_REMOTE) to fetch a
  /// fresh copy from the peer it came from; otherwise announces
  /// WM_YV_CATEGORY_UPDATE and recomputes the own profile. Always true.
  bool Update(bool bRemote, bool bThread) override;

  /// The "category" element: its adv and folder, the item part, the root
  /// words, the history and the user identifiers.
  void Save(CYVTextWriter& file) override;
  void LoadXML(const CYVXmlElement& element) override;

  /// Records today's document count (documents below, once per path) in the
  /// history, here and in every category parent above. A day without a
  /// record gets one only for a count other than 0. delta does not enter the
  /// record: the day keeps the count after its last change.
  void BuildHistory(int delta);

  /// Writes an Internet shortcut file named m_strPath + fileName (no
  /// separator added). iconFile may be null; an iconIndex of -1 writes no
  /// index. 1 when written, 0 when the file could not be written.
  long CreateInterShortcut(const char* url, const char* fileName, const char* iconFile, int iconIndex);

  std::int32_t m_nAdv = 1;
  std::vector<std::string> m_lstRootWords;
  /// One record per day on which the count was taken, oldest first.
  std::vector<CYVHistory> m_lstHistory;
  /// Peer users that took or asked about the category.
  std::vector<std::int32_t> m_lstUIDBack;
  /// Folder in which CreateInterShortcut writes.
  std::string m_strPath;

 private:
  void RecordHistory(const std::string& day, const std::string& month, const std::string& year);
};
