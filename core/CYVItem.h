/// @brief CYVItem: what every item of a base shares (identity, label, colour,
/// dates, the links of the multi-parent tree, two profiles, the category
/// scores, a lock) and the tree algorithms over it.
#pragma once

#include "core/CYVProfile.h"
#include "platform/cRgbColor.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CYVWorkSpace;
class CYVTextWriter;
class CYVXmlElement;
class CYVCenterOfInterest;
class CYVDocument;
class CYVContact;

/// Item type codes (CYVItem::m_nType), used as bit masks throughout.
enum : std::int32_t {
  YVITEM_DOCUMENT = 1,
  YVITEM_CATEGORY = 2,
  YVITEM_QUERY = 4,
  YVITEM_CONTACT = 8,
};

/// The score of an item against one category: the similarity squared.
struct CYVScore {
  std::int32_t nScore;
  CYVCenterOfInterest* pCategory;
};

/// The abstract base of documents, categories, queries and contacts.
///
/// The program and the peer plug-in construct items, read and write several
/// members directly and call the operations below, so the member list, in
/// its order, is part of the contract between the deliverables.
///
/// Locks. The item's own mutex (Lock/Unlock, re-entrant) guards the score
/// list, the colour and the profile computation. The son and parent lists
/// are shared data of the base and are guarded by the base lock: the
/// operations here take it (re-entrantly) around every change and walk of
/// them, and release it before they notify. Order: base, item, profile,
/// vocabulary; never take the base lock while holding an item lock. A
/// caller of SonAttach, SonDetach, Move and SetStep must not hold the base
/// lock or an item lock: they wait for the user-interface thread, whose
/// handlers take those locks.
class CYVItem {
 public:
  /// Similarity given for a missing profile: passes every minimum-score test.
  static constexpr int NO_PROFILE_SIMILARITY = 100000000;
  /// Number of words a computed category profile keeps.
  static constexpr int CATEGORY_PROFILE_WORDS = 100;

  /// Source of today's date as the text "mm/dd/yy".
  using DateSource = std::string (*)();
  /// Source of random numbers from 0 to 32767.
  using RandomSource = int (*)();

  explicit CYVItem(CYVWorkSpace* base);
  virtual ~CYVItem();
  CYVItem(const CYVItem&) = delete;
  CYVItem& operator=(const CYVItem&) = delete;

  /// Refresh of the item (each kind defines it).
  virtual bool Update(bool bRemote, bool bThread) = 0;

  // The base file. Each kind writes and reads its own element; the part
  // that every item shares is the "item" element nested in it, which
  // CYVItem's own forms below write and read (each kind calls them as
  // CYVItem::Save and CYVItem::LoadXML). Numbers are read the way atoi
  // reads them, a flag is set by any number but 0, and a member whose
  // attribute is missing keeps its value.

  /// Writes the kind's element. CYVItem's own form writes the "item"
  /// element: name, identifier, date, flags, colour and position, the own
  /// profile, the comment and the identifiers of the sons. An item whose
  /// day, month and year are all "00" first gets today's date.
  virtual void Save(CYVTextWriter& file);
  /// Reads the kind's element. CYVItem's own form reads an "item" element:
  /// the identifier goes through the base's RaiseNextIdentAbove, the
  /// profile through the vocabulary's identifier index, and the son
  /// identifiers wait in m_lstSonIdents until the base links its tree.
  virtual void LoadXML(const CYVXmlElement& element);

  /// Makes son a son of this item. Refused (false, nothing changed, nothing
  /// sent) when son is this item or one of its ancestors, or already a son.
  /// With bUpdateProfiles the son's profile is added to every ancestor.
  /// Sends WM_YV_SON_ATTACHED (son, this item) once the change is complete.
  /// SonAttach, SonDetach and Move mark the base modified (under its lock)
  /// when they changed the tree.
  bool SonAttach(CYVItem* son, bool bUpdateProfiles);
  /// The reverse; false when son is not a son of this item. Sends
  /// WM_YV_SON_DETACHED (son, this item).
  bool SonDetach(CYVItem* son, bool bUpdateProfiles);
  /// Attaches this item under newParent with profile update; with
  /// bDetachOthers it then leaves every other parent. False when the attach
  /// is refused.
  bool Move(CYVItem* newParent, bool bDetachOthers);
  /// This item is item or lies below it.
  bool IsSonOf(CYVItem* item);
  /// This item is item or one of item's ancestors.
  bool HasParentEqualToItself(CYVItem* item);
  /// The index-th parent (from 0), null beyond the end.
  CYVItem* GetParent(int index);
  /// " (" + name + ")" for each parent, in order.
  std::string GetParentLabels();
  /// The documents and contacts below the item, once for each parent.
  int GetParentNsons();
  /// A new profile, the sum of the parents' own profiles; the caller frees it.
  CYVProfile* GetParentsProfile();
  /// Descendants whose type has a bit in the mask, once per path.
  int NumberOfSons(int typeMask);
  /// Appends the document sons (and with bRecursive those below category
  /// and query sons) that list does not hold yet.
  void GetAllDocuments(std::vector<CYVDocument*>* list, bool bRecursive);
  /// Adds the profile to the accumulated profile of this item and of every
  /// ancestor (once per path), marking each dirty.
  void RecursiveAddProfile(CYVProfile* profile);
  /// The accumulated profiles that SonAttach with profile update would have
  /// built, for links made without it (a load links the whole tree first):
  /// every category and query of items gets the sum of its sons' shares (a
  /// document's presence, a category's or query's accumulated profile, any
  /// other item's own profile) and is marked dirty when the sum holds a
  /// word. Only for items whose accumulated profiles were empty before the
  /// links, and in which no item but a category or query has sons: below
  /// any other item, a son's share would not reach the parents the same
  /// way. Takes the base lock.
  static void AccumulateSonsProfiles(CYVWorkSpace* base, const std::vector<CYVItem*>& items);
  /// Below this many links AccumulateSonsProfiles sums on its own thread.
  static constexpr std::size_t kSummedLinksPerThread = 20000;
  /// The reverse of RecursiveAddProfile.
  void RecursiveDelProfile(CYVProfile* profile);
  /// Recomputes the own profile of a category, a query or the root.
  void ComputeProfile();
  /// Similarity with other's own profile; NO_PROFILE_SIMILARITY for null.
  int ComputeDistanceTo(CYVItem* other, bool bCount);
  /// Similarity of the profile with the own profile; NO_PROFILE_SIMILARITY for null.
  int ComputeDistanceTo(CYVProfile* profile, bool bCount);
  /// Scores the item against every category of the base but the root, then
  /// computes its colour (but a category's, which is its own); returns the
  /// sum of the squared scores.
  int ComputeNodeDistanceToCIs();
  /// The same with the categories but the root prepared beforehand in a
  /// scoring table (categories[i + 1] is the table's i-th profile), for a
  /// caller that holds the base lock while it scores many items, from as
  /// many threads as it likes.
  int ComputeNodeDistanceToCIs(const CYVProfile::CScoringTable& table,
                               const std::vector<CYVCenterOfInterest*>& categories);
  /// The colour: the categories' colours weighted by the squared scores.
  void ComputeColor();
  /// Contacts below the item whose profile holds the keywords and whose
  /// similarity to profile reaches minScore; into out, or marked selected
  /// when out is null.
  void QueryContacts(const std::string& keywords, int minScore, CYVProfile* profile, std::vector<CYVContact*>* out);
  /// Documents below the item of a type in docTypeMask whose fields chosen
  /// by fieldMask (1 address, 2 title, 4 summary, 8 content) match the
  /// keywords; into out when their similarity reaches minScore, or marked
  /// selected (whatever their score) when out is null.
  void QueryDocuments(const std::string& keywords, int minScore, CYVProfile* profile, std::vector<CYVDocument*>* out,
                      int docTypeMask, int fieldMask);
  /// The weight of a keyword in the own profile; a trailing "*" sums the
  /// words that begin with it and are longer.
  float FindKeyword(std::string keyword);
  /// Fills the own profile from a word list received from a peer: each word
  /// with a weight (the shorter list decides how many), through the
  /// vocabulary's refusing form, unless the profile holds it already.
  void CreateProfileFromWords(const std::vector<std::string>& words, const std::vector<float>& weights);
  /// Appends the own profile's words (and a query's keywords) as text.
  void BuildProfileString(std::string& out);
  /// Advances the progress counter and sends WM_YV_ITEM_PROGRESS; always 0.
  float SetStep(int n);
  /// Today's date into the three date members.
  void BuildDate();
  /// Whether the item must be withheld from that peer user.
  bool IsPrivateFor(std::uint32_t uid);
  /// The text with "&", "<", ">", "'" and the double quote escaped for XML,
  /// and every byte that XML does not allow in a text (the control bytes
  /// but TAB, LF and CR) replaced by a blank: a page's description or a
  /// peer's name may hold one, and a single one would make the whole base
  /// file unreadable.
  static std::string Txt2Xml(const std::string& text);

  void Lock() { m_hMutex.lock(); }
  void Unlock() { m_hMutex.unlock(); }

  /// A weight received from a peer as a profile weight: truncated toward
  /// zero, NaN as 0, clamped to the 32-bit range.
  static std::int32_t ReceivedWeight(float weight);
  /// The received words into the profile (emptied first with bClearFirst):
  /// spelled by the vocabulary's refusing form under one hold of its flag,
  /// then, under the profile's lock, each with its weight unless the
  /// profile holds it already. CreateProfileFromWords and
  /// CYVWorkSpace::ProjectProfile share it.
  static void SetReceivedWords(CYVTrie& trie, const std::vector<std::string_view>& words,
                               const std::vector<float>& weights, CYVProfile& profile, bool bClearFirst);

  /// Today's date, "mm/dd/yy", from the date source.
  static std::string TodayText();
  /// Replaces the local clock as the source of dates (null restores it).
  /// Set it before other threads make items.
  static void SetDateSource(DateSource source);
  /// The next number (0 to 32767) of the random source.
  static int Random15();
  /// Replaces the model's own random generator (null restores it).
  static void SetRandomSource(RandomSource source);

  /// Scratch value the item lists write before sorting.
  std::int32_t m_nSortKey = 0;
  /// Identifier in the base; 0 until the base gives one.
  std::int32_t m_nIdent = 0;
  /// Identifier at, and user identifier of, the peer the item came from.
  std::uint32_t m_nOriginID = 0;
  std::uint32_t m_nOriginUID = 0;
  std::string m_strName;
  /// Type code (YVITEM_...), set by each kind's constructor.
  std::int32_t m_nType = 0;
  /// Expanded in the main tree.
  std::int32_t m_bExpanded = 0;
  /// Private flag of a category.
  std::int32_t m_bPrivate = 0;
  cRgbColor m_color;
  /// Position on the map.
  float m_fX = 0.0f;
  float m_fY = 0.0f;
  /// Shown on the map.
  std::int32_t m_bVisible = 0;
  /// The map node under the mouse.
  std::int32_t m_bHot = 0;
  /// The selection mark shared by the views and the searches.
  std::int32_t m_bSelected = 0;
  /// Newly acquired or received.
  bool m_bNew = false;
  /// One score per category, from ComputeNodeDistanceToCIs; guarded by the item lock.
  std::vector<CYVScore> m_lstScores;
  /// Pending change for the categoriser interface (1 add, 2 delete, 3 modify).
  std::int32_t m_nAction = 0;
  /// Parents and sons, in order of attachment; guarded by the base lock.
  std::vector<CYVItem*> m_lstParents;
  std::vector<CYVItem*> m_lstSons;
  /// Son identifiers read from a base file, until the tree is linked.
  std::vector<std::int32_t> m_lstSonIdents;
  /// Accumulated profile of the items below: a profile of its own for
  /// categories and queries, the own profile for documents and contacts.
  CYVProfile* m_pSonsProfile = nullptr;
  /// The own profile: saved, compared and shown.
  CYVProfile* m_pProfile = nullptr;
  CYVWorkSpace* m_pWorkSpace = nullptr;
  /// Creation date, two digits each.
  std::string m_strDay;
  std::string m_strMonth;
  std::string m_strYear;
  std::string m_strComment;
  /// Progress of a long operation on the item.
  std::int32_t m_nStepTotal = 0;
  std::int32_t m_nStep = 0;
  bool m_bChecked = false;
  /// The computed profile must be recomputed.
  bool m_bDirty = false;
  /// The best category found for the item; the base's root at construction.
  CYVCenterOfInterest* m_pBestCI = nullptr;
  /// The item's lock.
  std::recursive_mutex m_hMutex;

  /// The number of documents below the item, counted once per path: what
  /// NumberOfSons(YVITEM_DOCUMENT) would count. The category history reads
  /// it on every attach and detach; counting the subtree each time would
  /// make filing n documents cost n squared. Kept in step by SonAttach and
  /// SonDetach under the base lock (see CYVWorkSpace::RecountDocumentPaths).
  std::int64_t m_nDocumentPaths = 0;

  /// While it lives, the calling thread works for a thread that holds the
  /// base lock and waits for that work (the save's writers): the items' own
  /// walks under the base lock take it as held, where taking it would wait
  /// for the very thread that waits for them.
  class CBaseLockLent {
   public:
    explicit CBaseLockLent(CYVWorkSpace* base);
    ~CBaseLockLent();
    CBaseLockLent(const CBaseLockLent&) = delete;
    CBaseLockLent& operator=(const CBaseLockLent&) = delete;

   private:
    CYVWorkSpace* m_pPrevious;
  };

 protected:
  /// Holds the base lock of a base for its lifetime (nothing for none, nor
  /// for a base whose lock is lent to the calling thread).
  class CBaseLock {
   public:
    explicit CBaseLock(CYVWorkSpace* base);
    ~CBaseLock();
    CBaseLock(const CBaseLock&) = delete;
    CBaseLock& operator=(const CBaseLock&) = delete;

   private:
    CYVWorkSpace* m_pBase;
  };

  /// The day, month and year of a date text "mm/dd/yy".
  static void SplitDate(const std::string& text, std::string& day, std::string& month, std::string& year);

  /// Sends the message synchronously to the base's main window.
  LRESULT Notify(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  friend class CYVWorkSpace;

  /// AccumulateSonsProfiles' sum for this item, its sons' sums done.
  void SumSonsProfiles();
  /// ComputeNodeDistanceToCIs' work under the item lock: the score against
  /// each category but the root (scoreOf its position in categories), squared.
  int StoreScores(const std::vector<CYVCenterOfInterest*>& categories, const std::function<int(std::size_t)>& scoreOf);

  /// SonAttach (bAttach) or SonDetach: the change under the base lock, then the notice.
  bool ChangeSon(CYVItem* son, bool bUpdateProfiles, bool bAttach);
  /// The base's modified flag set; under the base lock.
  void MarkModified();
  bool AttachLocked(CYVItem* son, bool bUpdateProfiles);
  bool DetachLocked(CYVItem* son, bool bUpdateProfiles);
  bool HasSon(CYVItem* son) const;
  /// Adds delta to the document count of this item and of every ancestor, once per path.
  void AddDocumentPaths(std::int64_t delta);
  /// Propagates son's share of the accumulated profiles from this item up.
  void PropagateSon(CYVItem* son, bool bAdd);
  void PropagateProfile(CYVProfile* profile, bool bAdd, bool bMarkDirty);
  /// RecursiveAddProfile (bAdd) or RecursiveDelProfile.
  void PropagateFromHere(CYVProfile* profile, bool bAdd);
  /// This item's contribution to a parent's document count.
  std::int64_t DocumentPathsAsSon() const;
  static bool IsBelowOrSame(CYVItem* item, CYVItem* top);
  std::int64_t CountSons(int typeMask) const;
  void CollectDocuments(std::vector<CYVDocument*>* list, bool bRecursive);
  void QueryContactsBelow(const std::string& keywords, int minScore, CYVProfile* profile,
                          std::vector<CYVContact*>* out);
  void QueryDocumentsBelow(const std::string& keywords, int minScore, CYVProfile* profile,
                           std::vector<CYVDocument*>* out, int docTypeMask, int fieldMask);
  /// SetStep's counting, without the notification.
  void AdvanceStep(int n);
  /// The document count of item recomputed from its sons, each item once.
  static std::int64_t RecountDocumentPaths(CYVItem* item, std::unordered_map<CYVItem*, std::int64_t>& done);
};
