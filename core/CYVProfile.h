/// @brief A word profile: vocabulary words with integer weights, their
/// arithmetic, and the similarity of two profiles.
#pragma once

#include "core/CYVTrie.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CYVTextWriter;
class CYVXmlElement;

/// A bag of words with 32-bit weights over the vocabulary of one base. Words
/// are the vocabulary's nodes; the profile never owns them.
///
/// Every operation takes the profile's re-entrant mutex for its whole work.
/// An operation on two profiles holds both locks at once and takes them so
/// that two threads working on the same pair with the roles exchanged never
/// wait on each other; the same profile may be this and other.
///
/// Weights wrap around on 32-bit overflow (Add, Sub, Mul, Div, Normalize,
/// Norme), which keeps every result defined.
class CYVProfile {
 public:
  /// One word and its weight.
  using Entry = std::pair<_tagTIERDATA*, std::int32_t>;

  /// Words in key order: by node address, compared as unsigned numbers. That
  /// order is the order of every walk over a profile and the tie-break of
  /// GetnMax and Cut. A word occurs at most once. Held as a sorted array of
  /// (node, weight) pairs: 16 bytes a word, and merge walks between profiles.
  ///
  /// A large map (the accumulated profile of a category, which every filed
  /// document adds its words to) takes new words into a sorted side array
  /// first and merges it into the main one when it holds a sixteenth of the
  /// main one's size: inserting into one array of tens of thousands of words
  /// would move half of it for every new word.
  /// Every walk sees the two merged (begin() merges them first), so callers
  /// never see the split; like every use of a shared profile, a walk holds
  /// the profile's lock.
  class CWordMap {
   public:
    using const_iterator = std::vector<Entry>::const_iterator;

    int GetCount() const { return static_cast<int>(m_flat.size() + m_pending.size()); }
    bool IsEmpty() const { return m_flat.empty() && m_pending.empty(); }
    /// True, with the weight in value, when the map holds the word.
    bool Lookup(const _tagTIERDATA* key, std::int32_t& value) const;
    /// Sets the word's weight, inserting the word when it is missing.
    void SetAt(_tagTIERDATA* key, std::int32_t value);
    /// Removes the word; false when it was not there.
    bool RemoveKey(const _tagTIERDATA* key);
    void RemoveAll();
    /// Gives back the room kept for words to come (a profile that is done growing).
    void FreeExtra();
    /// Adds 1 to the weight of the word for each time words holds it, as
    /// many single increments would (a weight stops at the largest one),
    /// inserting missing words: a text's words into a document's profile in
    /// one step. Null entries are skipped; words is reordered.
    void AddOccurrences(std::vector<_tagTIERDATA*>& words);

    const_iterator begin() const { return Flat().begin(); }
    const_iterator end() const { return Flat().end(); }

   private:
    friend class CYVProfile;
    /// The whole map as one sorted array (the side array merged in).
    std::vector<Entry>& Flat() const;
    /// Adds the words' weights (add false: subtracts them), inserting the
    /// missing words with their weight (negated) and removing the words
    /// whose weight becomes exactly 0: Add and Sub for a few words into a
    /// large map. words are in key order.
    void AddSparse(const std::vector<Entry>& words, bool add);
    /// Merges the side array in when it has grown past its share.
    void FlushWhenFull();

    mutable std::vector<Entry> m_flat;
    /// Words not in m_flat, in key order; empty for small maps.
    mutable std::vector<Entry> m_pending;
    /// Every kBlock-th key of m_flat, while m_bIndexed (AddSparse builds it).
    std::vector<_tagTIERDATA*> m_index;
    mutable bool m_bIndexed = false;
  };

  /// Profiles prepared to be compared with many others, as InitData
  /// compares every document with every category: ScalaireOfAll gives what
  /// Scalaire (one, each of them, without bCount) gives, from an index of
  /// their words, so that a comparison costs a look-up per word of one
  /// instead of a walk through both. The profiles are copied as they are
  /// when it is built; a null one scores 0, as Scalaire with null does.
  class CScoringTable {
   public:
    explicit CScoringTable(const std::vector<CYVProfile*>& profiles);
    std::size_t Size() const { return m_roots.size(); }
    /// scores[i] = one.Scalaire (the i-th profile, false), for every i;
    /// takes one's lock. Safe from several threads at once.
    void ScalaireOfAll(CYVProfile& one, std::vector<int>& scores) const;

   private:
    struct Posting {
      std::uint32_t profile;
      std::int32_t weight;
    };
    struct Slot {
      const _tagTIERDATA* word = nullptr;  ///< null for an empty slot
      std::uint32_t first = 0, count = 0;  ///< its postings
    };
    const Slot* Find(const _tagTIERDATA* word) const;

    std::vector<Posting> m_postings;  ///< by word, then profile
    std::vector<Slot> m_slots;        ///< open addressing, a power of two
    std::vector<double> m_roots;      ///< square root of each profile's sum of squares
    std::vector<bool> m_null;
  };

  CYVProfile() = default;
  ~CYVProfile() = default;
  CYVProfile(const CYVProfile&) = delete;
  CYVProfile& operator=(const CYVProfile&) = delete;

  /// Each word of this profile times other's weight for it (0 when other
  /// lacks it; the word stays). Null other: nothing.
  void Mul(CYVProfile* other);
  /// Every weight times n.
  void Mul(int n);
  /// Every weight divided by n, truncating; n = 0 does nothing.
  void Div(int n);
  /// Each word of other that this profile holds: this weight divided by
  /// other's, truncating; removed when other's weight is 0. Other words stay.
  void Div(CYVProfile* other);
  /// Inverse document frequency over n documents: each weight w > 0 becomes
  /// ln((n*10)/w) truncated, and 0 when that quotient is 0 (w > n*10). Zero
  /// and negative weights stay.
  void InvDiv(int n);
  /// Every weight plus n.
  void Add(int n);
  /// Each word of other added to this weight, inserted when missing.
  void Add(CYVProfile* other);
  /// Each word of other subtracted from this weight, removed when the result
  /// is exactly 0, inserted with the negated weight when missing.
  void Sub(CYVProfile* other);
  /// Add of each of the parts in turn (each a profile's words in key order),
  /// done at once: a category's accumulated profile from all its sons.
  void AddAll(std::vector<std::vector<Entry>> parts);
  /// The words of the profile, in key order (a copy, under the lock).
  std::vector<Entry> Entries();
  /// This profile becomes the words of other whose weight is at least 1.
  void Copy(CYVProfile* other);
  /// Every weight w becomes w*1000 / S, S the sum of the weights; nothing when S = 0.
  void Normalize();
  /// Sum of the weights.
  int Norme();
  /// Similarity: 100 times the dot product over the product of the norms,
  /// with that product truncated to an integer, so profiles of small norm can
  /// score above 100. With bCount, the number of words common to both. Null
  /// other gives 0.
  int Scalaire(CYVProfile* other, bool bCount);
  /// The n heaviest words into out, heaviest first, equal weights in key
  /// order; n is reduced to the number of words first. out has room for n.
  void GetnMax(int& n, _tagTIERDATA** out);
  /// The word's weight; 0 for a word the profile does not hold.
  int GetCoord(_tagTIERDATA* node);
  /// Keeps the n heaviest words (ties in key order) whose weight is at least 1.
  void Cut(int n);
  /// Every weight becomes 1.
  void SetOne();
  /// Removes every word.
  void ClearProfile();
  /// Largest weight, starting from 0.
  int Max();
  /// Appends each word, spelled by the vocabulary, and one space, in key order.
  void BuildProfileString(std::string& out, CYVTrie* trie);
  /// Writes one line "identifier-weight" per word to standard error.
  void OutputDebug();

  /// Writes the profile element of the base file: one "value" per word, its
  /// identifier in the vocabulary and its weight, in key order. The
  /// identifiers come from the word nodes; the vocabulary is not needed.
  void Save(CYVTextWriter& file, CYVTrie* trie);
  /// Reads the "value" children of a profile element, in order: a value
  /// whose identifier names a word of the identifier index (index[id] for
  /// 0 <= id < indexSize) is inserted unless the word is there already (the
  /// first value for a word wins); any other is dropped. Takes no lock:
  /// the profile belongs to an item being loaded.
  void LoadXML(const CYVXmlElement& element, _tagTIERDATA* const* index, std::int32_t indexSize);

  void Lock() { m_hMutex.lock(); }
  void Unlock() { m_hMutex.unlock(); }

  CWordMap m_map;
  std::recursive_mutex m_hMutex;

 private:
  /// Merges other's words into this profile's, both locked (see Merge in
  /// the implementation); null other does nothing.
  template <class Both, class OnlyThis, class OnlyOther>
  void MergeWith(CYVProfile* other, Both both, OnlyThis onlyThis, OnlyOther onlyOther);
  /// Add (add true) or Sub of a profile much smaller than this large one,
  /// word by word; false, nothing done, when the two do not fit that case.
  bool MergeSparse(CYVProfile* other, bool add);
  /// The n heaviest entries (n already reduced), heaviest first.
  std::vector<Entry> SelectMax(std::size_t n) const;
};
