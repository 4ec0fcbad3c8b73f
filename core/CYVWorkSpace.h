/// @brief CYVWorkSpace: the base, the container of every item of one
/// knowledge base, its vocabulary and its lock.
#pragma once

#include "core/CYVTrie.h"
#include "platform/Types.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CYVItem;
class CYVDocument;
class CYVCenterOfInterest;
class CYVQuery;
class CYVContact;

/// The base. The program, the acquisition workers and the peer plug-in all
/// work on the one base of the program and read several of these members
/// directly, so the member list is part of the contract between them.
///
/// Locking: the base lock (Lock/Unlock, re-entrant) guards the arrays and the
/// son and parent lists of every item. The order is base, item, profile,
/// vocabulary; the base lock is released before any notification is sent,
/// since the receiving handlers take it.
class CYVWorkSpace {
 public:
  CYVWorkSpace();
  ~CYVWorkSpace();
  CYVWorkSpace(const CYVWorkSpace&) = delete;
  CYVWorkSpace& operator=(const CYVWorkSpace&) = delete;

  /// Purges the items marked deleted, recomputes the profiles marked dirty
  /// and rescores the base, then sends WM_YV_UPDATE_DONE.
  void UpdateItemProfiles();

  /// Recomputes from scratch, for every item of the base and every item
  /// below one, the number of documents below it counted once per path (see
  /// CYVItem::m_nDocumentPaths). SonAttach and SonDetach keep these numbers
  /// in step; whoever links or unlinks items without them (a loader building
  /// the lists directly) calls this once it is done.
  void RecountDocumentPaths();

  void Lock() { m_hMutex.lock(); }
  void Unlock() { m_hMutex.unlock(); }

  // Peer query settings, written by the program and read by the peer plug-in.
  std::int32_t m_nEnergyQry = 0;
  std::int32_t m_nNbCtcByQry = 0;
  std::int32_t m_nPertinenceQry = 0;
  /// Length to which words received from peers are cut.
  std::int32_t m_nWordLength = 15;
  /// Identifier of the next item added without one.
  std::int32_t m_nNextIdent = 0;
  /// Largest sum of squared category scores of a document, of a contact.
  std::int32_t m_nMaxDocScore = 0;
  std::int32_t m_nMaxContactScore = 0;
  /// Installation folder, and folder of the stored web pages.
  std::string m_strInstallPath;
  std::string m_strPagesPath;
  /// The vocabulary.
  CYVTrie m_trie;
  /// The items of each type, in order of addition; the root is the first category.
  std::vector<CYVDocument*> m_arDocuments;
  std::vector<CYVCenterOfInterest*> m_arCategories;
  std::vector<CYVQuery*> m_arQueries;
  std::vector<CYVContact*> m_arContacts;
  /// Every item of the base, in order of addition.
  std::vector<CYVItem*> m_arItems;
  CYVCenterOfInterest* m_pRoot = nullptr;
  /// The item selected in the views.
  CYVItem* m_pSelected = nullptr;
  /// On line on the peer network; written only by the peer plug-in.
  bool m_bOnline = false;
  /// Changed since it was loaded or saved.
  bool m_bModified = false;
  /// Acquisition also files documents under their best category.
  bool m_bAutoInsert = false;
  /// The item lists sort themselves by similarity.
  bool m_bFillLists = true;
  /// A profile pass is running; tested and set in one step.
  std::atomic<bool> m_bProfilesBusy{false};
  /// Copy the base file to its backup at the next save.
  bool m_bBackup = true;
  /// The main window, which receives the notifications; 0 until the program sets it.
  HWND m_hWnd = 0;
  /// The window that shows load progress; 0 outside a load.
  HWND m_hWndLoad = 0;
  /// The base lock.
  std::recursive_mutex m_hMutex;
  /// Items marked for deletion and not yet removed, each once.
  std::vector<CYVItem*> m_lstDeleted;
};
