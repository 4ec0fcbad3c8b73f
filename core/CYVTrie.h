/// @brief The vocabulary of a base: a letter trie whose word nodes are the
/// keys of every profile, with a small integer identifier per word.
#pragma once

#include "platform/Types.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CYVTextWriter;

/// One letter of the trie, allocated on the heap one at a time. A word is the
/// run of letters from a top-level node down to the node that carries its
/// identifier; the node's address is the word's key in profiles.
// NOLINTBEGIN(readability-identifier-naming): the record keeps its historical field names.
struct _tagTIERDATA {
  char letter;           ///< any byte value; compared as a plain byte
  std::int32_t ident;    ///< word identifier, -1 for an inner node
  _tagTIERDATA* child;   ///< first node of the list of following letters
  _tagTIERDATA* parent;  ///< node of the previous letter, null at the top level
  _tagTIERDATA* next;    ///< next sibling, in order of first appearance
};
// NOLINTEND(readability-identifier-naming)

/// The vocabulary trie. Sibling lists keep the order in which their letters
/// first appeared; identifiers are given in order of first insertion, 0, 1,
/// 2, ... without gaps; words are never removed one by one.
///
/// The lock (Lock, not re-entrant) holds the whole vocabulary: FindWord,
/// GetAt with a node, Destroy and Swap take it, and a caller takes it to walk
/// the lists (Save, GetAllNodesBelow); the other operations take no lock.
/// The adding forms (AddWord, AddStorableWord, AddStorableWords) do not
/// hold it: they share the vocabulary with each other, and each word is
/// looked up and added under the lock of the share its first two letters
/// fall on, so that workers spelling words that begin differently go on
/// side by side; the top-level list and each list of second letters have a
/// lock of their own. A held Lock waits for the adding
/// calls under way and keeps new ones out. A caller may hold a profile or
/// item lock while it calls a locking operation; the trie takes no other
/// lock while it holds its own.
///
/// Beside the sibling lists the trie keeps, per share, an index from
/// a word's letters to its node, and from a list and a letter far down it
/// to that letter's node, filled by the words it is asked for: a known word
/// is found in one step instead of a walk down its letters, each through a
/// list of siblings, and a new one passes the long lists in one step each.
/// The lists, their order and the saved text are what they would be without
/// it; only the adding forms read it, under their share's lock.
class CYVTrie {
 public:
  /// Words entering through the string form of AddWord are cut to this many bytes.
  static constexpr int WORD_MAX_LENGTH = 20;

  CYVTrie();
  ~CYVTrie();
  CYVTrie(const CYVTrie&) = delete;
  CYVTrie& operator=(const CYVTrie&) = delete;

  /// Normalises the caller's string in place (cut to WORD_MAX_LENGTH bytes,
  /// Latin-1 lower case), then adds it with the character form. After the
  /// call the string holds the word exactly as the vocabulary stores it. An
  /// empty string gives null and changes nothing.
  _tagTIERDATA* AddWord(std::string& word);
  /// Adds the word unchanged (no cut, no lower-casing) and returns the node
  /// that ends it; a word already known keeps its identifier. Null for a null
  /// or empty word, or when a node cannot be allocated.
  _tagTIERDATA* AddWord(const char* word);

  /// The string form of AddWord for the profiling paths (documents' texts,
  /// profiles received from peers): the word is normalised in place the same
  /// way, then refused (null, nothing added) when it holds a byte that the
  /// saved vocabulary text cannot carry. That text has no escape: a blank
  /// separates its tokens and "#" and "$" are its list marks, so one such
  /// letter would shift every identifier read after it. The loaders build
  /// their nodes directly and do not come here.
  _tagTIERDATA* AddStorableWord(std::string& word);
  /// AddStorableWord for many words in one call: nodes[i]
  /// becomes the node of words[i], taken as AddStorableWord takes it (cut,
  /// lower-cased, read up to a zero byte, refused the same way: null), in
  /// order, so that new words get the identifiers they would get one by one.
  /// The caller's texts are not changed.
  void AddStorableWords(const std::vector<std::string_view>& words, std::vector<_tagTIERDATA*>& nodes);
  /// False when the word holds a byte of 0x20 or less, "#" or "$".
  static bool IsStorableWord(const char* word);

  /// The node reached by the word's last letter, searched unchanged; it may be
  /// an inner node (identifier -1) when the text only begins longer words.
  /// Null for an empty trie, an empty word or a missing letter.
  _tagTIERDATA* FindWord(const std::string& word);
  _tagTIERDATA* FindWord(const char* word);

  /// Depth first from start (null: the top-level list): the node, its
  /// children, then its following siblings. Not locked.
  _tagTIERDATA* FindIdent(int ident, _tagTIERDATA* start = nullptr);

  /// The word with that identifier, or the text "NULL".
  std::string GetAt(int ident);
  /// out becomes the word that ends at node (locked).
  void GetAt(const _tagTIERDATA* node, std::string& out);
  /// Puts the letters from the top level down to node in front of out,
  /// without emptying it first (not locked).
  void GetAt2(const _tagTIERDATA* node, std::string& out);

  /// False for an empty vocabulary, true otherwise: the walk over the text's
  /// letters goes back to the top-level list at each missing letter and never
  /// fails.
  bool PartialContainsWord(const char* text);

  int GetCount() const { return m_nCount; }

  /// Appends to out every word node of start's list (null: the top-level
  /// list) and below, in pre-order: a node, its whole subtree, then its next
  /// sibling. Not locked.
  void GetAllNodesBelow(std::vector<_tagTIERDATA*>* out, _tagTIERDATA* start = nullptr);

  /// Takes the vocabulary's lock, sleeping while another holds it or while
  /// words are being added.
  void Lock();
  void Unlock();

  // The vocabulary text of the base file: a list of sibling nodes, each as
  // its letter and a blank, its identifier (-1 for no word) and a blank,
  // and when it has children "# " and their list; each list closed by "$ ".
  // The text has no escape: no letter of a saved word is a blank, "#" or
  // "$" (see AddStorableWord).

  /// Deepest nesting of lists that the reader takes: a word has at most
  /// WORD_MAX_LENGTH letters, so anything deeper is a damaged file.
  static constexpr int MAX_LIST_DEPTH = 64;

  /// Writes the vocabulary text of the list that starts at node, or of the
  /// whole vocabulary when node is null. Takes no lock.
  void Save(CYVTextWriter& file, _tagTIERDATA* node = nullptr);
  /// Reads one list of the vocabulary text at text, advancing it, and hangs
  /// it under parent (null: the top level), after the nodes already there.
  /// Each node that ends a word counts one word, is entered in the
  /// identifier index when its identifier is a slot of it, and sends one
  /// WM_YV_PROGRESS_STEP to m_hWndProgress. The end of the text ends every
  /// open list. Lists nested deeper than MAX_LIST_DEPTH, and "#" before any
  /// node of its list, raise CYVFileError. Takes no lock.
  void LoadXML(const char*& text, _tagTIERDATA* parent);

  /// Frees every node; the count goes back to 0, so identifiers restart at 0.
  /// The identifier index is left as it is.
  void Destroy();
  /// Exchanges the words of the two vocabularies (the nodes, their
  /// identifiers and index, their count); nodes keep their addresses, so the
  /// profiles keyed on them move with them. The progress window stays.
  void Swap(CYVTrie& other);

  /// Frees the sibling list that starts at first and everything below it.
  static void DestroyList(_tagTIERDATA* first);
  /// The node of first's list that holds letter, or null.
  static _tagTIERDATA* FindLetter(char letter, _tagTIERDATA* first);
  /// The node of first's list that holds letter, appended at the end of the
  /// list when missing. Null for an empty list (callers create the first node
  /// of a list themselves) or a failed allocation.
  static _tagTIERDATA* FindOrCreateLetter(char letter, _tagTIERDATA* first);

  /// Identifier index built by the vocabulary loaders: one slot per saved
  /// identifier, allocated with new[]. The loader releases it (delete[], then
  /// null and 0) once the profiles are read; the trie frees one left over when
  /// it is destroyed. The trie's own operations never read it.
  _tagTIERDATA** m_ppIndex = nullptr;
  std::int32_t m_nIndexSize = 0;
  /// Window that the vocabulary loader reports one progress step to per word.
  HWND m_hWndProgress = 0;
  /// First node of the top-level list; null for an empty vocabulary.
  _tagTIERDATA* m_pRoot = nullptr;
  /// Number of words, and the identifier of the next new word.
  std::atomic<std::int32_t> m_nCount{0};

 private:
  class CWordIndex;

  /// Cuts the word to WORD_MAX_LENGTH bytes and lower-cases it, in place.
  static void Normalise(std::string& word);

  /// What the adding forms share: the top-level list's lock and its nodes by
  /// letter, per first letter a lock and its children by letter, and
  /// shares by the first two letters, each with a lock and the index of
  /// its words.
  struct CLetters;
  struct CLetter;
  /// The adding calls' share of the lock, taken for a whole call.
  void LockShared();
  void UnlockShared();
  /// At the start of an adding call (shared hold): the number of the
  /// top-level list the letters' indexes may follow (they are emptied when
  /// the list was replaced from outside, by a loader), and root its first
  /// node as it is now.
  std::uint64_t Follow(_tagTIERDATA*& root);
  /// The first node of the top-level list, read under its lock.
  _tagTIERDATA* Root();
  /// The node of letter in the top-level list, appended when missing; null
  /// when a node cannot be allocated. Shared hold.
  _tagTIERDATA* TopNode(char letter);
  /// The node of next in the list of top's children (top holds letter),
  /// appended when missing; null when a node cannot be allocated. Shared hold.
  _tagTIERDATA* SecondNode(_tagTIERDATA* top, char letter, char next);
  /// The one-letter word of top, given its identifier when it has none.
  _tagTIERDATA* OneLetterWord(_tagTIERDATA* top);
  /// The lock and index of the share of a word's first two letters, taken
  /// (and emptied when they followed another top-level list).
  CLetter& TakeLetter(char first, char second, std::uint64_t generation);
  /// AddWord's work on length bytes (no zero among them): shared hold, no
  /// share's lock held.
  _tagTIERDATA* AddOne(const char* word, std::size_t length, std::uint64_t generation);
  /// The word's node (of at least two letters), found in the share's index
  /// or added below from, the node of its first known letters (at least
  /// two, fewer than length), with that share's lock held.
  _tagTIERDATA* AddBelow(CLetter& letter, const char* word, std::size_t length, std::uint64_t hash, _tagTIERDATA* from,
                         std::size_t known);
  /// The walk down the sibling lists below from, appending the letters
  /// that are missing.
  _tagTIERDATA* AddWordByLetters(CWordIndex* index, const char* word, std::size_t length, _tagTIERDATA* from,
                                 std::size_t known);
  /// LoadXML at that depth of nesting.
  void ReadList(const char*& text, _tagTIERDATA* parent, int depth);

  /// Made with the trie; moves with its nodes in Swap.
  std::unique_ptr<CLetters> m_pLetters;
  /// This vocabulary's number among all made in the process, renewed when
  /// it is emptied (changed under the lock): what a thread kept of its words
  /// holds for this number only (see AddStorableWords).
  std::uint64_t m_nSerial;
  /// The lock: kWriter while Lock holds it or waits for it, plus the number
  /// of adding calls under way.
  std::atomic<std::uint32_t> m_nBusy{0};
};
