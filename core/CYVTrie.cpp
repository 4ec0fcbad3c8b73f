/// @brief CYVTrie: adding, finding, spelling and freeing vocabulary words.
#include "core/CYVTrie.h"

#include "core/CYVBinaryReader.h"
#include "core/CYVTextWriter.h"
#include "platform/Messages.h"
#include "platform/Text.h"

#include <algorithm>
#include <utility>
#include <atomic>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>

namespace {

_tagTIERDATA* NewNode(char letter, _tagTIERDATA* parent) {
  return new (std::nothrow) _tagTIERDATA{letter, -1, nullptr, parent, nullptr};
}

// Pre-order walk of first's list and everything below it: a node, its whole
// subtree, then its next sibling. It climbs back through the parent links
// instead of recursing, so a very long word (the character form of AddWord
// and the loaders take any length) cannot exhaust the stack. Returns the
// first node for which visit is true.
template <class Visit>
_tagTIERDATA* Walk(_tagTIERDATA* first, Visit visit) {
  if (first == nullptr) return nullptr;
  const _tagTIERDATA* stop = first->parent;
  _tagTIERDATA* node = first;
  for (;;) {
    if (visit(node)) return node;
    if (node->child != nullptr) {
      node = node->child;
      continue;
    }
    while (node->next == nullptr) {
      node = node->parent;
      if (node == stop) return nullptr;
    }
    node = node->next;
  }
}

// A letter this far down its list goes into the index of letters.
constexpr std::size_t kIndexedPosition = 4;
// The lists of a word's first letters, which are long: the index is asked
// before they are read.
constexpr std::size_t kLongLists = 2;

// Whether node ends the word of those letters: its letters, read upward
// through the parents, are the word's from its last letter back, and the
// first of them is a node of the top-level list.
bool Spells(const _tagTIERDATA* node, const char* word, std::size_t length) {
  for (std::size_t i = length; i-- > 0; node = node->parent)
    if (node == nullptr || node->letter != word[i]) return false;
  return node == nullptr;
}

}  // namespace

// The index beside the lists ---------------------------------------------------------
//
// Two open-addressing tables, filled as words are asked for. Neither needs
// to hold every node: what they do not hold is walked to through the
// lists, so the answer is always the lists'.
//
// Known words by the hash of their letters. A slot keeps the whole hash
// and, for a word of up to kInline bytes, its letters: such a word is
// confirmed without reading its nodes, which are scattered over the heap.
// A longer one is confirmed by spelling its node upward.
//
// Letters found far down their list, by the list's parent (none for the top
// level) and the letter: a new word walks down to where it branches off,
// and the lists of the first letters are long.
class CYVTrie::CWordIndex {
 public:
  static std::uint64_t Hash(const char* word, std::size_t length) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
    while (length > 0) {
      std::uint64_t chunk = 0;
      std::size_t take = length < 8 ? length : 8;
      std::memcpy(&chunk, word, take);
      h = (h ^ chunk) * 0xBF58476D1CE4E5B9ull;
      h ^= h >> 31;
      word += take;
      length -= take;
    }
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 29);
  }

  /// The node of the word, or null when the table does not hold it.
  _tagTIERDATA* Find(const char* word, std::size_t length, std::uint64_t hash) const {
    if (m_slots.empty()) return nullptr;
    for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
      const Slot& slot = m_slots[i];
      if (slot.node == nullptr) return nullptr;
      if (slot.hash != hash) continue;
      bool same = length <= kInline ? slot.length == length && std::memcmp(slot.letters, word, length) == 0
                                    : Spells(slot.node, word, length);
      if (same) return slot.node;
    }
  }

  /// Enters the node of a word that the table does not hold. False when
  /// the table could not grow (the caller then lets it go).
  bool Insert(_tagTIERDATA* node, const char* word, std::size_t length, std::uint64_t hash) {
    try {
      if ((m_used + 1) * 4 > m_slots.size() * 3) Grow();
    } catch (const std::bad_alloc&) {
      return false;
    }
    Slot slot{hash, node, static_cast<std::uint8_t>(length <= kInline ? length : kInline + 1), {}};
    if (length <= kInline) std::memcpy(slot.letters, word, length);
    Place(slot);
    ++m_used;
    return true;
  }

  /// The node of letter in the list of parent's children (null parent:
  /// the top-level list) when the table holds it, else null.
  _tagTIERDATA* FindLetter(const _tagTIERDATA* parent, char letter) const {
    if (m_letters.empty()) return nullptr;
    const std::uint64_t key = LetterKey(parent, letter);
    for (std::size_t i = LetterHash(key) & (m_letters.size() - 1);; i = (i + 1) & (m_letters.size() - 1)) {
      if (m_letters[i].node == nullptr) return nullptr;
      if (m_letters[i].key == key) return m_letters[i].node;
    }
  }

  /// Enters a node that the table does not hold. False when the table could not grow.
  bool InsertLetter(_tagTIERDATA* node) {
    if ((reinterpret_cast<std::uintptr_t>(node->parent) >> 56) != 0) return true;  // no key: it stays out
    try {
      if ((m_lettersUsed + 1) * 2 > m_letters.size()) {
        std::vector<LetterSlot> old(std::max<std::size_t>(256, m_letters.size() * 2), LetterSlot{});
        old.swap(m_letters);
        for (const LetterSlot& slot : old)
          if (slot.node != nullptr) PlaceLetter(slot);
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
    PlaceLetter({LetterKey(node->parent, node->letter), node});
    ++m_lettersUsed;
    return true;
  }

  void Clear() {
    std::vector<Slot>().swap(m_slots);
    m_used = 0;
    std::vector<LetterSlot>().swap(m_letters);
    m_lettersUsed = 0;
  }

  void Prefetch(std::uint64_t hash) const {
    if (!m_slots.empty()) __builtin_prefetch(&m_slots[hash & Mask()]);
  }

  /// The top-level list the table was filled from: a table of another list is emptied first.
  void Follow(const _tagTIERDATA* root) {
    if (root == m_root) return;
    Clear();
    m_root = root;
  }

 private:
  static constexpr std::size_t kInline = 15;
  struct Slot {
    std::uint64_t hash;
    _tagTIERDATA* node;  ///< null for an empty slot
    std::uint8_t length;
    char letters[kInline];
  };

  struct LetterSlot {
    std::uint64_t key;
    _tagTIERDATA* node;  ///< null for an empty slot
  };
  // The parent's address (below 2^56) and the letter.
  static std::uint64_t LetterKey(const _tagTIERDATA* parent, char letter) {
    return (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(parent)) << 8) |
           static_cast<unsigned char>(letter);
  }
  static std::size_t LetterHash(std::uint64_t key) {
    key *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(key >> 32);
  }
  void PlaceLetter(const LetterSlot& slot) {
    std::size_t i = LetterHash(slot.key) & (m_letters.size() - 1);
    while (m_letters[i].node != nullptr) i = (i + 1) & (m_letters.size() - 1);
    m_letters[i] = slot;
  }

  std::size_t Mask() const { return m_slots.size() - 1; }

  void Place(const Slot& slot) {
    std::size_t i = slot.hash & Mask();
    while (m_slots[i].node != nullptr) i = (i + 1) & Mask();
    m_slots[i] = slot;
  }

  void Grow() {
    std::vector<Slot> old(std::max<std::size_t>(1024, m_slots.size() * 2), Slot{});
    old.swap(m_slots);
    for (const Slot& slot : old)
      if (slot.node != nullptr) Place(slot);
  }

  std::vector<Slot> m_slots;
  std::size_t m_used = 0;
  std::vector<LetterSlot> m_letters;
  std::size_t m_lettersUsed = 0;
  const _tagTIERDATA* m_root = nullptr;
};

namespace {

// The words a thread had spelt last, by their letters, with their nodes in
// the vocabulary of that serial number. A known word keeps its node until
// the vocabulary is emptied, which renews the number: the thread finds its
// usual words here, in its own memory, and asks the vocabulary, under its
// flag, only for the others. Filled up to a bound, then kept as it is.
class CThreadWords {
 public:
  static constexpr std::size_t kMaxWords = std::size_t{1} << 14;

  bool IsEmpty() const { return m_used == 0; }
  /// Whether what is kept is about that vocabulary as it is now.
  bool Holds(std::uint64_t serial, const _tagTIERDATA* root) const { return serial == m_serial && root == m_root; }

  _tagTIERDATA* Find(const char* word, std::size_t length, std::uint64_t hash) const {
    if (m_slots.empty()) return nullptr;
    for (std::size_t i = hash & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
      const Slot& slot = m_slots[i];
      if (slot.node == nullptr) return nullptr;
      if (slot.hash == hash && slot.length == length && std::memcmp(slot.letters, word, length) == 0) return slot.node;
    }
  }

  /// Forgets everything kept, for that vocabulary.
  void Reset(std::uint64_t serial, const _tagTIERDATA* root) {
    std::vector<Slot>().swap(m_slots);
    m_used = 0;
    m_serial = serial;
    m_root = root;
  }

  /// Keeps a word that Find does not hold (length at most WORD_MAX_LENGTH).
  void Insert(_tagTIERDATA* node, const char* word, std::size_t length, std::uint64_t hash) {
    if (m_used >= kMaxWords) return;
    if ((m_used + 1) * 2 > m_slots.size()) {
      std::vector<Slot> old(std::max<std::size_t>(1024, m_slots.size() * 2), Slot{});
      old.swap(m_slots);
      for (const Slot& slot : old)
        if (slot.node != nullptr) Place(slot);
    }
    Slot slot{hash, node, static_cast<std::uint8_t>(length), {}};
    std::memcpy(slot.letters, word, length);
    Place(slot);
    ++m_used;
  }

 private:
  struct Slot {
    std::uint64_t hash;
    _tagTIERDATA* node;  ///< null for an empty slot
    std::uint8_t length;
    char letters[CYVTrie::WORD_MAX_LENGTH];
  };

  void Place(const Slot& slot) {
    std::size_t i = slot.hash & (m_slots.size() - 1);
    while (m_slots[i].node != nullptr) i = (i + 1) & (m_slots.size() - 1);
    m_slots[i] = slot;
  }

  std::vector<Slot> m_slots;
  std::size_t m_used = 0;
  std::uint64_t m_serial = 0;
  const _tagTIERDATA* m_root = nullptr;
};

std::uint64_t NewSerial() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

CYVTrie::CYVTrie() : m_nSerial(NewSerial()) {}

CYVTrie::~CYVTrie() {
  Destroy();
  delete[] m_ppIndex;
}

void CYVTrie::Normalise(std::string& word) {
  if (word.size() > static_cast<std::size_t>(WORD_MAX_LENGTH)) word.resize(WORD_MAX_LENGTH);
  yv::MakeLower(word);
}

_tagTIERDATA* CYVTrie::AddWord(std::string& word) {
  if (word.empty()) return nullptr;
  Normalise(word);
  return AddWord(word.c_str());
}

_tagTIERDATA* CYVTrie::AddStorableWord(std::string& word) {
  if (word.empty()) return nullptr;
  // Tested on the word as it would be stored: the cut may drop the byte.
  Normalise(word);
  if (!IsStorableWord(word.c_str())) return nullptr;
  return AddWord(word.c_str());
}

void CYVTrie::AddStorableWords(const std::vector<std::string_view>& words, std::vector<_tagTIERDATA*>& nodes) {
  nodes.assign(words.size(), nullptr);
  // AddStorableWord's steps on copies, before the flag is taken: the cut,
  // lower case, the word read as a C string (up to a zero byte), the
  // refused bytes; then its hash. Only the look-ups hold the flag.
  struct Prepared {
    std::size_t length;  // 0 for a word refused
    std::uint64_t hash;
  };
  std::vector<char> letters(words.size() * WORD_MAX_LENGTH);
  std::vector<Prepared> prepared(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    char* word = letters.data() + i * WORD_MAX_LENGTH;
    std::size_t length = std::min<std::size_t>(words[i].size(), WORD_MAX_LENGTH);
    bool storable = true;
    for (std::size_t j = 0; j < length; ++j) {
      char c = yv::Latin1Lower(words[i][j]);
      if (c == '\0') {
        length = j;
        break;
      }
      auto byte = static_cast<unsigned char>(c);
      if (byte <= 0x20 || c == '#' || c == '$') storable = false;
      word[j] = c;
    }
    if (storable && length > 0) prepared[i] = {length, CWordIndex::Hash(word, length)};
  }
  // A text repeats its words: each distinct one is looked up once, at its
  // first occurrence, and its repeats take its node afterwards. The first
  // occurrences keep their order, so new words get the same identifiers;
  // this is done before the flag is taken, in the caller's time.
  std::vector<std::uint32_t> first(words.size());  // the index of the word's first occurrence
  std::vector<std::uint32_t> distinct;             // the first occurrences, in order
  {
    std::size_t size = 16;
    while (size < words.size() * 2) size *= 2;
    std::vector<std::uint32_t> table(size, 0);  // 1 + index of a first occurrence, 0 for an empty slot
    for (std::size_t i = 0; i < words.size(); ++i) {
      first[i] = static_cast<std::uint32_t>(i);
      const std::size_t length = prepared[i].length;
      if (length == 0) continue;
      const char* word = letters.data() + i * WORD_MAX_LENGTH;
      for (std::size_t s = prepared[i].hash & (size - 1);; s = (s + 1) & (size - 1)) {
        if (table[s] == 0) {
          table[s] = static_cast<std::uint32_t>(i + 1);
          distinct.push_back(static_cast<std::uint32_t>(i));
          break;
        }
        const std::size_t j = table[s] - 1;
        if (prepared[j].hash == prepared[i].hash && prepared[j].length == length &&
            std::memcmp(letters.data() + j * WORD_MAX_LENGTH, word, length) == 0) {
          first[i] = static_cast<std::uint32_t>(j);
          break;
        }
      }
    }
  }
  // The words this thread kept from its last texts need no look-up; they
  // are taken only if the vocabulary is still the one they were kept for,
  // which is known under the flag. A word they do not hold is often two
  // words joined by a mark ("-", "'", "."): when they hold the first, the
  // walk starts at its node.
  thread_local CThreadWords kept;
  std::vector<_tagTIERDATA*> remembered(distinct.size());
  struct Start {
    _tagTIERDATA* node = nullptr;
    std::size_t known = 0;
  };
  std::vector<Start> starts(distinct.size());
  for (std::size_t k = 0; k < distinct.size(); ++k) {
    const std::size_t i = distinct[k];
    const char* word = letters.data() + i * WORD_MAX_LENGTH;
    remembered[k] = kept.Find(word, prepared[i].length, prepared[i].hash);
    if (remembered[k] != nullptr || kept.IsEmpty()) continue;
    for (std::size_t known = prepared[i].length - 1; known > 0; --known) {
      auto byte = static_cast<unsigned char>(word[known]);
      if (byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z')) continue;
      if (_tagTIERDATA* node = kept.Find(word, known, CWordIndex::Hash(word, known))) {
        starts[k] = {node, known};
        break;
      }
    }
  }
  // A document spells thousands of words: one hold of the flag for all of
  // them, where one per word had the workers queue at it for every word.
  // The index's slots are fetched a few words ahead, so that their waits
  // on memory overlap.
  constexpr std::size_t kAhead = 8;
  Lock();
  const bool holds = kept.Holds(m_nSerial, m_pRoot);
  for (std::size_t k = 0; k < distinct.size(); ++k) {
    if (m_pWords != nullptr && k + kAhead < distinct.size() && (!holds || remembered[k + kAhead] == nullptr))
      m_pWords->Prefetch(prepared[distinct[k + kAhead]].hash);
    const std::size_t i = distinct[k];
    if (holds && remembered[k] != nullptr) {
      nodes[i] = remembered[k];
    } else {
      const Start start = holds ? starts[k] : Start{};
      nodes[i] = AddWordBusy(letters.data() + i * WORD_MAX_LENGTH, prepared[i].length, prepared[i].hash, start.node,
                             start.known);
      remembered[k] = nullptr;
    }
  }
  const std::uint64_t serial = m_nSerial;
  const _tagTIERDATA* root = m_pRoot;
  Unlock();
  try {
    if (!kept.Holds(serial, root)) kept.Reset(serial, root);
    for (std::size_t k = 0; k < distinct.size(); ++k) {
      const std::size_t i = distinct[k];
      if (remembered[k] == nullptr && nodes[i] != nullptr)
        kept.Insert(nodes[i], letters.data() + i * WORD_MAX_LENGTH, prepared[i].length, prepared[i].hash);
    }
  } catch (const std::bad_alloc&) {
    kept.Reset(0, nullptr);  // nothing kept: every word is looked up again
  }
  for (std::size_t i = 0; i < words.size(); ++i)
    if (first[i] != i) nodes[i] = nodes[first[i]];
}

bool CYVTrie::IsStorableWord(const char* word) {
  if (word == nullptr) return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(word); *p != 0; ++p)
    if (*p <= 0x20 || *p == '#' || *p == '$') return false;
  return true;
}

_tagTIERDATA* CYVTrie::AddWord(const char* word) {
  Lock();
  _tagTIERDATA* node = word != nullptr ? AddWordBusy(word, std::strlen(word)) : nullptr;
  Unlock();
  return node;
}

_tagTIERDATA* CYVTrie::AddWordBusy(const char* word, std::size_t length) {
  if (length == 0) return nullptr;
  return AddWordBusy(word, length, CWordIndex::Hash(word, length));
}

_tagTIERDATA* CYVTrie::AddWordBusy(const char* word, std::size_t length, std::uint64_t hash, _tagTIERDATA* from,
                                   std::size_t known) {
  if (m_pWords == nullptr) m_pWords.reset(new (std::nothrow) CWordIndex);
  if (m_pWords == nullptr) return AddWordByLetters(word, length, from, known);
  m_pWords->Follow(m_pRoot);
  if (_tagTIERDATA* found = m_pWords->Find(word, length, hash)) return found;
  _tagTIERDATA* node = AddWordByLetters(word, length, from, known);
  if (node == nullptr) return nullptr;
  m_pWords->Follow(m_pRoot);  // the first word makes the top-level list
  if (!m_pWords->Insert(node, word, length, hash)) m_pWords->Clear();
  return node;
}

_tagTIERDATA* CYVTrie::AddWordByLetters(const char* word, std::size_t length, _tagTIERDATA* from,
                                        std::size_t known) {
  CWordIndex* index = m_pWords.get();
  _tagTIERDATA* list = nullptr;
  _tagTIERDATA* parent = nullptr;
  _tagTIERDATA* node = nullptr;
  // Once a list had to be begun for this word, every list below is the
  // one node made for it: nothing there to look up.
  bool fresh = false;
  if (from != nullptr) {
    // The walk down to from would end at from: the first match in each
    // list, and lists only grow at their end.
    parent = from;
    if (from->child == nullptr) {
      from->child = NewNode(word[known], from);
      if (from->child == nullptr) return nullptr;
      fresh = true;
    }
    list = from->child;
  } else {
    known = 0;
    if (m_pRoot == nullptr) {
      m_pRoot = NewNode(word[0], nullptr);
      if (m_pRoot == nullptr) return nullptr;
    }
    list = m_pRoot;
  }
  for (std::size_t i = known; i < length; ++i) {
    if (fresh) {
      node = list;
    } else {
      // FindOrCreateLetter's walk, with the index for the letters far down
      // their list (they go into it when the walk finds them there). The
      // first nodes of a list are never in it: below the long lists of the
      // first letters, they are read before the index is asked.
      std::size_t position = 0;
      _tagTIERDATA* last = list;
      node = list;
      if (i >= kLongLists)
        for (; node != nullptr && position < kIndexedPosition && node->letter != word[i]; node = node->next, ++position)
          last = node;
      if (node == nullptr || node->letter != word[i]) {
        _tagTIERDATA* indexed = index != nullptr ? index->FindLetter(parent, word[i]) : nullptr;
        if (indexed != nullptr) {
          node = indexed;
        } else {
          for (; node != nullptr && node->letter != word[i]; node = node->next, ++position) last = node;
          if (node == nullptr) {
            node = NewNode(word[i], parent);
            if (node == nullptr) return nullptr;
            last->next = node;
          }
          if (index != nullptr && position >= kIndexedPosition && !index->InsertLetter(node)) {
            index->Clear();
            index = nullptr;
          }
        }
      }
    }
    if (node->child == nullptr && i + 1 < length) {
      node->child = NewNode(word[i + 1], node);
      if (node->child == nullptr) return nullptr;
      fresh = true;
    }
    list = node->child;
    parent = node;
  }
  if (node->ident == -1) node->ident = m_nCount++;
  return node;
}

_tagTIERDATA* CYVTrie::FindWord(const std::string& word) {
  return FindWord(word.c_str());
}

_tagTIERDATA* CYVTrie::FindWord(const char* word) {
  if (m_pRoot == nullptr) return nullptr;
  Lock();
  _tagTIERDATA* node = nullptr;
  _tagTIERDATA* list = m_pRoot;
  for (const char* p = word; p != nullptr && *p != '\0'; ++p) {
    node = FindLetter(*p, list);
    if (node == nullptr) break;
    list = node->child;
  }
  Unlock();
  return node;
}

_tagTIERDATA* CYVTrie::FindIdent(int ident, _tagTIERDATA* start) {
  return Walk(start != nullptr ? start : m_pRoot, [ident](const _tagTIERDATA* n) { return n->ident == ident; });
}

std::string CYVTrie::GetAt(int ident) {
  _tagTIERDATA* node = FindIdent(ident, nullptr);
  if (node == nullptr) return "NULL";
  std::string word;
  GetAt(node, word);
  return word;
}

void CYVTrie::GetAt(const _tagTIERDATA* node, std::string& out) {
  out.clear();
  Lock();
  GetAt2(node, out);
  Unlock();
}

void CYVTrie::GetAt2(const _tagTIERDATA* node, std::string& out) {
  std::string letters;
  for (; node != nullptr; node = node->parent) letters.push_back(node->letter);
  std::reverse(letters.begin(), letters.end());
  out.insert(0, letters);
}

bool CYVTrie::PartialContainsWord(const char* text) {
  if (m_pRoot == nullptr) return false;
  _tagTIERDATA* list = m_pRoot;
  for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
    _tagTIERDATA* node = FindLetter(*p, list);
    list = (node != nullptr && node->child != nullptr) ? node->child : m_pRoot;
  }
  return true;
}

void CYVTrie::GetAllNodesBelow(std::vector<_tagTIERDATA*>* out, _tagTIERDATA* start) {
  if (out == nullptr) return;
  Walk(start != nullptr ? start : m_pRoot, [out](_tagTIERDATA* n) {
    if (n->ident != -1) out->push_back(n);
    return false;
  });
}

void CYVTrie::Lock() {
  // A blocked caller sleeps until the holder clears the flag. Testing it
  // every 50 ms instead let six acquisition workers, which spell every word
  // of every page, run no faster than one.
  while (m_bBusy.exchange(true, std::memory_order_acquire)) m_bBusy.wait(true, std::memory_order_relaxed);
}

void CYVTrie::Unlock() {
  m_bBusy.store(false, std::memory_order_release);
  m_bBusy.notify_one();
}

void CYVTrie::Destroy() {
  Lock();
  DestroyList(m_pRoot);
  m_pRoot = nullptr;
  m_nCount = 0;
  m_nSerial = NewSerial();  // what threads kept of the words is void
  if (m_pWords != nullptr) m_pWords->Clear();
  Unlock();
}

void CYVTrie::Swap(CYVTrie& other) {
  if (&other == this) return;
  Lock();
  other.Lock();
  std::swap(m_ppIndex, other.m_ppIndex);
  std::swap(m_nIndexSize, other.m_nIndexSize);
  std::swap(m_pRoot, other.m_pRoot);
  std::swap(m_nCount, other.m_nCount);
  std::swap(m_pWords, other.m_pWords);
  // The serial names the node set: what threads kept of either set stays
  // valid for the vocabulary that now holds it.
  std::swap(m_nSerial, other.m_nSerial);
  other.Unlock();
  Unlock();
}

void CYVTrie::DestroyList(_tagTIERDATA* first) {
  if (first == nullptr) return;
  // Children before their node, without recursion (see Walk).
  const _tagTIERDATA* stop = first->parent;
  _tagTIERDATA* node = first;
  for (;;) {
    if (node->child != nullptr) {
      node = node->child;
      continue;
    }
    _tagTIERDATA* next = node->next;
    _tagTIERDATA* parent = node->parent;
    delete node;
    if (next != nullptr) {
      node = next;
      continue;
    }
    if (parent == stop) return;
    parent->child = nullptr;  // its whole list is freed; it is next to go
    node = parent;
  }
}

_tagTIERDATA* CYVTrie::FindLetter(char letter, _tagTIERDATA* first) {
  for (_tagTIERDATA* node = first; node != nullptr; node = node->next)
    if (node->letter == letter) return node;
  return nullptr;
}

_tagTIERDATA* CYVTrie::FindOrCreateLetter(char letter, _tagTIERDATA* first) {
  if (first == nullptr) return nullptr;
  _tagTIERDATA* last = first;
  for (_tagTIERDATA* node = first; node != nullptr; node = node->next) {
    if (node->letter == letter) return node;
    last = node;
  }
  last->next = NewNode(letter, last->parent);
  return last->next;
}

// The vocabulary text ---------------------------------------------------------------

void CYVTrie::Save(CYVTextWriter& file, _tagTIERDATA* node) {
  // Written without recursion (see Walk), in one text: a node, "# " and its
  // children's list when it has any, then its next sibling; "$ " closes
  // each list.
  std::string text;
  if (node == nullptr) node = m_pRoot;
  if (node == nullptr) {
    file.Write("$ ");
    return;
  }
  const _tagTIERDATA* stop = node->parent;
  for (;;) {
    char number[16];
    text += node->letter;
    text += ' ';
    auto end = std::to_chars(number, number + sizeof number, node->ident).ptr;
    text.append(number, end);
    text += ' ';
    if (node->child != nullptr) {
      text += "# ";
      node = node->child;
      continue;
    }
    while (node->next == nullptr) {
      text += "$ ";
      node = node->parent;
      if (node == stop) {
        file.Write(text);
        return;
      }
    }
    node = node->next;
  }
}

void CYVTrie::LoadXML(const char*& text, _tagTIERDATA* parent) {
  ReadList(text, parent, 0);
}

void CYVTrie::ReadList(const char*& text, _tagTIERDATA* parent, int depth) {
  if (depth > MAX_LIST_DEPTH) throw CYVFileError("vocabulary nested too deep");
  // After the nodes already in the list: a damaged text may give a node's
  // children twice, and neither list may be lost.
  _tagTIERDATA* last = parent != nullptr ? parent->child : m_pRoot;
  while (last != nullptr && last->next != nullptr) last = last->next;
  while (*text != '\0') {
    char c = *text++;
    if (*text == ' ') ++text;
    if (c == '$') return;
    if (c == '#') {
      if (last == nullptr) throw CYVFileError("vocabulary list of no node");
      ReadList(text, last, depth + 1);
      continue;
    }
    auto* node = new _tagTIERDATA{c, -1, nullptr, parent, nullptr};
    if (last != nullptr)
      last->next = node;
    else if (parent != nullptr)
      parent->child = node;
    else
      m_pRoot = node;
    last = node;
    // The number at the reading position (a sign, then digits), then on to
    // the next blank and past it.
    const char* p = text;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    std::int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
      value = std::min<std::int64_t>(value * 10 + (*p - '0'), std::int64_t{1} << 32);
    value = std::clamp<std::int64_t>(negative ? -value : value, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
    while (*p != '\0' && *p != ' ') ++p;
    if (*p == ' ') ++p;
    text = p;
    node->ident = static_cast<std::int32_t>(value);
    if (node->ident == -1) continue;
    ++m_nCount;
    if (m_hWndProgress != 0) yv::SendMessage(m_hWndProgress, WM_YV_PROGRESS_STEP, 0, 0);
    if (node->ident >= 0 && node->ident < m_nIndexSize && m_ppIndex != nullptr) m_ppIndex[node->ident] = node;
  }
}
