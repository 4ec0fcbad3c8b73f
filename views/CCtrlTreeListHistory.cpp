/// @brief CCtrlTreeListHistory: the pages seen, by day and by site.
#include "views/CCtrlTreeListHistory.h"

#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"
#include "views/CBrowserFiles.h"
#include "views/CCtrlTreeListUrls.h"
#include "views/CTreeListFrame.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

namespace {

/// UTF-8 from the browsers as Latin-1 (what has no Latin-1 form becomes "?").
std::string latin1(const std::string& utf8) {
  // Most addresses and titles are ASCII, the same in both.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return utf8;
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  return text.toLatin1().toStdString();
}

/// The local day of a time, as a key and as the text "%d/%d/%d" (day,
/// month, year). Zone offsets and their changes fall on quarter hours (a
/// whole hour would put 00:10 in Kolkata, +5:30, on the day before): the
/// conversion is made once per quarter hour of the history.
class CDays {
 public:
  std::int64_t Key(std::time_t when) { return Day(when).key; }
  const std::string& Text(std::time_t when) { return Day(when).text; }

 private:
  struct CDay {
    std::int64_t key;
    std::string text;
  };
  const CDay& Day(std::time_t when) {
    const std::int64_t quarter = static_cast<std::int64_t>(when) / 900 - (when % 900 < 0 ? 1 : 0);
    auto it = m_byQuarter.find(quarter);
    if (it != m_byQuarter.end()) return it->second;
    std::tm local{};
    localtime_r(&when, &local);
    char text[40];
    std::snprintf(text, sizeof text, "%d/%d/%d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    const std::int64_t key = (local.tm_year + 1900) * 10000LL + (local.tm_mon + 1) * 100 + local.tm_mday;
    return m_byQuarter.emplace(quarter, CDay{key, text}).first->second;
  }
  std::unordered_map<std::int64_t, CDay> m_byQuarter;
};

/// One entry per page and day: the latest visit of that day.
using CDayMap = std::unordered_map<std::string, CCtrlTreeListHistory::CHistoryEntry>;

void addVisit(CDayMap& days, CDays& calendar, const std::string& url, const std::string& title, std::time_t when) {
  std::string key = url;
  key += '\0';
  key += std::to_string(calendar.Key(when));
  auto& entry = days[std::move(key)];
  if (entry.strUrl.empty() || when > entry.tLastVisited) {
    entry.strUrl = latin1(url);
    entry.strTitle = latin1(title);
    entry.tLastVisited = when;
    entry.tLastUpdated = when;
    entry.tExpires = 0;
  }
}

std::vector<CCtrlTreeListHistory::CHistoryEntry> sorted(CDayMap& days) {
  std::vector<CCtrlTreeListHistory::CHistoryEntry> entries;
  entries.reserve(days.size());
  for (auto& [key, entry] : days) entries.push_back(std::move(entry));
  // Newest first; the same time in address order, whatever the map's order.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.tLastVisited != b.tLastVisited ? a.tLastVisited > b.tLastVisited : a.strUrl < b.strUrl;
  });
  return entries;
}

}  // namespace

CCtrlTreeListHistory::CCtrlTreeListHistory(IViewHost* host, QWidget* parent) : CCtrlTreeList(host, parent) {}

std::vector<CCtrlTreeListHistory::CHistoryEntry> CCtrlTreeListHistory::ReadFirefox(const std::string& places) {
  CDayMap days;
  CDays calendar;
  // Visit dates are microseconds since 1970.
  CBrowserFiles::Query(places,
                       "SELECT p.url, COALESCE(p.title, ''), v.visit_date FROM moz_historyvisits v "
                       "JOIN moz_places p ON p.id = v.place_id",
                       {}, [&](const CBrowserFiles::CRow& row) {
                         addVisit(days, calendar, row.texts[0], row.texts[1],
                                  static_cast<std::time_t>(row.numbers[2] / 1000000));
                       });
  return sorted(days);
}

std::vector<CCtrlTreeListHistory::CHistoryEntry> CCtrlTreeListHistory::ReadChromium(const std::string& history) {
  CDayMap days;
  CDays calendar;
  // Visit times are microseconds since 1601.
  constexpr std::int64_t kEpochShift = 11644473600LL;
  CBrowserFiles::Query(history,
                       "SELECT u.url, COALESCE(u.title, ''), v.visit_time FROM visits v JOIN urls u ON u.id = v.url",
                       {}, [&](const CBrowserFiles::CRow& row) {
                         addVisit(days, calendar, row.texts[0], row.texts[1],
                                  static_cast<std::time_t>(row.numbers[2] / 1000000 - kEpochShift));
                       });
  return sorted(days);
}

std::string CCtrlTreeListHistory::HostOf(const std::string& address) {
  const std::size_t slashes = address.find("//");
  const std::size_t start = slashes == std::string::npos ? 0 : slashes + 2;
  const std::size_t end = address.find('/', start);
  return address.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void CCtrlTreeListHistory::Fill(const std::string&) {
  SetSystemImageList();
  std::vector<CHistoryEntry> entries;
  const std::string firefox = CBrowserFiles::FirefoxProfile();
  if (!firefox.empty()) entries = ReadFirefox(firefox + "/places.sqlite");
  std::vector<CHistoryEntry> chromium = ReadChromium(CBrowserFiles::ChromiumProfile() + "/History");
  entries.insert(entries.end(), chromium.begin(), chromium.end());
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.tLastVisited > b.tLastVisited; });
  FillEntries(entries);
}

void CCtrlTreeListHistory::FillEntries(const std::vector<CHistoryEntry>& entries) {
  CYVWorkSpace* base = Base();
  if (base == nullptr) return;
  const int closed = m_sysImageList.FolderIndex();
  const int open = m_sysImageList.FolderOpenIndex();
  const int urlIcon = m_sysImageList.IndexOfFileName(QStringLiteral("test.url"));
  // The day and site rows are found through maps, not by walking siblings.
  std::unordered_map<std::string, QTreeWidgetItem*> dayRows;
  std::unordered_map<std::string, QTreeWidgetItem*> siteRows;  // by day, "\0" and host
  std::string siteKey;
  const std::string login = LocalLogin();
  CDays calendar;
  // The rows are built apart from the tree and join it at once.
  QList<QTreeWidgetItem*> days;
  for (const CHistoryEntry& entry : entries) {
    if (entry.strUrl.compare(0, 4, "http") != 0) continue;
    const std::string& day = calendar.Text(entry.tLastVisited);
    const std::string label = entry.strTitle + " (" + entry.strUrl + ")";
    QTreeWidgetItem*& dayRow = dayRows[day];
    if (dayRow == nullptr) {
      dayRow = MakeRow(day, closed, open);
      days.push_back(dayRow);
    }
    const std::string host = HostOf(entry.strUrl);
    siteKey.assign(day);
    siteKey += '\0';
    siteKey += host;
    QTreeWidgetItem*& siteRow = siteRows[siteKey];
    if (siteRow == nullptr) {
      siteRow = MakeRow(host, urlIcon, urlIcon);
      dayRow->addChild(siteRow);
      if (CYVCenterOfInterest* known = base->CategoryIsKnown(host)) {
        SetImported(siteRow, true);
        RecordOf(siteRow)->m_pKnownItem = known;
      } else {
        auto* category = new CYVCenterOfInterest(base);
        category->m_strName = host;
        category->m_strPath = host;
        SetRowItem(siteRow, category);
      }
    }
    const int icon = GetUrlIconIndex(m_sysImageList, entry.strUrl);
    QTreeWidgetItem* row = MakeRow(label, icon, icon);
    siteRow->addChild(row);
    if (base->DocumentIsKnown(entry.strUrl) != nullptr) {
      SetImported(row, true);
      continue;
    }
    auto* document = new CYVDocument(base);
    document->m_strName = label;
    document->SetURL(entry.strUrl.c_str());
    document->m_strFrom = login;
    if (CYVItem* known = RecordOf(siteRow)->m_pKnownItem)
      document->m_pBestCI = static_cast<CYVCenterOfInterest*>(known);
    SetRowItem(row, document);
  }
  addTopLevelItems(days);
  if (m_pFrame != nullptr) m_pFrame->RecalcLayout();
}

bool CCtrlTreeListHistory::ImportRow(CYVItem* item, CImportResult& result) {
  return LocalImportRow(*this, item, result);
}
