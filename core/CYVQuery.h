/// @brief CYVQuery: a category with a search equation, filters, run
/// statistics and the five slots of the search plug-ins.
#pragma once

#include "core/CYVCenterOfInterest.h"

#include <cstdint>
#include <string>
#include <vector>

class CYVQueryPlugin;
class CParamDB;

/// Query status (CYVQuery::m_nStatus).
enum : std::int32_t {
  YVQUERY_RUNNING = 0,
  YVQUERY_STOPPING = 1,  ///< stop requested: the acquisition workers take no more documents
  YVQUERY_STOPPED = 2,
};

/// The plug-in slots of a query, in their order.
enum : int {
  YVPLUGIN_SE = 0,  ///< web search engines
  YVPLUGIN_PP = 1,  ///< peer search
  YVPLUGIN_DB = 2,  ///< database search
  YVPLUGIN_WS = 3,  ///< local-base search
  YVPLUGIN_WP = 4,  ///< web pages
};

class CYVQuery : public CYVCenterOfInterest {
 public:
  /// Made only by the base (CYVWorkSpace::NewQuery).
  explicit CYVQuery(CYVWorkSpace* base);
  ~CYVQuery() override;

  /// With bRemote, asks the program to fetch a fresh copy from its peer
  /// (WM_YV_ITEM_UPDATE_REMOTE) and gives true; otherwise does nothing and
  /// gives false.
  bool Update(bool bRemote, bool bThread) override;

  /// The "query" element: equation, settings and filters, the item part
  /// (none of a category's own part), then the block of each plug-in slot
  /// that holds an active object, in slot order. Writing, the database slot
  /// is given the query and the others none; reading, every slot is given
  /// the query, and a block whose slot is empty is skipped.
  void Save(CYVTextWriter& file) override;
  void LoadXML(const CYVXmlElement& element) override;

  /// A plug-in starts work on the query: the sons lose their new mark, the
  /// query runs, and "Lancement : " + pluginName goes to the console.
  void Launch(const std::string& pluginName);
  /// The query's last batch has ended: stopped, progress reset, the program
  /// told (WM_YV_QUERY_STOPPED, then the console line), then the profiles
  /// of the base recomputed.
  void Stop();
  /// The first record of m_lstParamDB with exactly that name, or null.
  CParamDB* FindParamDB(const std::string& name);

  /// Tell the user when a refreshed document matches the query.
  std::int32_t m_bAlert = 0;
  std::int32_t m_nStatus = YVQUERY_STOPPED;
  std::int32_t m_nForce = 0;
  /// The query text: +required -excluded optional words, trailing "*" for prefixes.
  std::string m_strEquation;
  /// The plug-in slots, each filled and emptied by its plug-in, never by the query.
  CYVQueryPlugin* m_pPluginSE = nullptr;
  CYVQueryPlugin* m_pPluginPP = nullptr;
  CYVQueryPlugin* m_pPluginDB = nullptr;
  CYVQueryPlugin* m_pPluginWS = nullptr;
  CYVQueryPlugin* m_pPluginWP = nullptr;
  /// Named parameter records; the query does not free them.
  std::vector<CParamDB*> m_lstParamDB;
  /// Words a document must share with the query's profile.
  std::int32_t m_nMinCommon = 0;
  /// Document fields in which the equation is searched.
  bool m_bTitle = true;
  bool m_bURL = true;
  bool m_bContent = true;
  bool m_bResume = true;
  /// Document kinds accepted (plain text always is).
  bool m_bPDF = false;
  bool m_bDOC = false;
  bool m_bHTM = true;
  bool m_bOther = false;
  /// Acquisition workers running for the query.
  std::int32_t m_nPending = 0;
  /// Periodic launching: every m_nPeriods periods of unit m_nPeriod (0 days, 1 months).
  bool m_bPeriodic = false;
  std::int32_t m_nPeriods = 0;
  std::int32_t m_nPeriod = 0;
  /// Statistics of the last run.
  std::int32_t m_nDocsRead = 0;
  std::int32_t m_nDocsKnown = 0;
  std::int32_t m_nDocsIrrelevant = 0;
  std::int32_t m_nDocsInserted = 0;
  std::int32_t m_nDocsNotFound = 0;
  /// The most documents a run takes.
  std::int32_t m_nMaxDocs = 25;
};
