/// @brief CYVTrie: adding, finding, spelling and freeing vocabulary words.
#include "core/CYVTrie.h"

#include "core/CYVBinaryReader.h"
#include "core/CYVTextWriter.h"
#include "platform/Messages.h"
#include "platform/Text.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <utility>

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
        std::vector<LetterSlot> old(std::max<std::size_t>(64, m_letters.size() * 2), LetterSlot{});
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
    // One table per share: most shares hold few words.
    std::vector<Slot> old(std::max<std::size_t>(64, m_slots.size() * 2), Slot{});
    old.swap(m_slots);
    for (const Slot& slot : old)
      if (slot.node != nullptr) Place(slot);
  }

  std::vector<Slot> m_slots;
  std::size_t m_used = 0;
  std::vector<LetterSlot> m_letters;
  std::size_t m_lettersUsed = 0;
};

// One share of the adding: its lock, held while a word is looked up or
// added below the node of its first two letters, for the pairs of letters
// that fall on this share, and its index, which holds only their words and
// the nodes below them.
struct alignas(64) CYVTrie::CLetter {
  // Held for one look-up or a short walk: a caller that finds it taken
  // tries again for a moment before it sleeps, since going to sleep and
  // being woken costs more than the wait.
  class CMutex {
   public:
    void lock() {
      std::uint32_t state = kFree;
      if (m_state.compare_exchange_strong(state, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) return;
      for (int spin = 0; spin < kSpins; ++spin) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        state = kFree;
        if (m_state.load(std::memory_order_relaxed) == kFree &&
            m_state.compare_exchange_weak(state, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
          return;
      }
      // From here on the holder is told that someone sleeps. The sleep is
      // the kernel's wait itself: the library's wait yields the processor
      // first, and on a busy machine a worker that yields waits behind
      // every other runnable task before it tries again.
      while (m_state.exchange(kWaited, std::memory_order_acquire) != kFree)
        syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&m_state), FUTEX_WAIT_PRIVATE, kWaited, nullptr, nullptr,
                0);
    }
    void unlock() {
      if (m_state.exchange(kFree, std::memory_order_release) == kWaited)
        syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&m_state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }

   private:
    static constexpr std::uint32_t kFree = 0, kHeld = 1, kWaited = 2;
    static constexpr int kSpins = 100;
    std::atomic<std::uint32_t> m_state{kFree};
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t), "the kernel waits on the word itself");
  };
  CMutex mutex;
  std::unique_ptr<CWordIndex> words;  ///< made by the share's first word
  std::uint64_t generation = 0;       ///< of the top-level list the index was filled from
};

struct CYVTrie::CLetters {
  /// Held to read m_pRoot or append to the top-level list.
  std::mutex topMutex;
  /// The top-level list that top and the letters' indexes follow, and its
  /// number (under topMutex).
  const _tagTIERDATA* root = nullptr;
  std::uint64_t generation = 0;
  /// The top-level node of each letter once a word of it was added: read
  /// without the lock, set once under it.
  std::array<std::atomic<_tagTIERDATA*>, 256> top{};

  /// A top-level node's share: its lock, held to walk or append to the list
  /// of its children (the second letters) or to give the one-letter word
  /// its identifier, and those children by letter, read without the lock
  /// and set once under it.
  using CSeconds = std::array<std::atomic<_tagTIERDATA*>, 256>;
  struct alignas(64) CFirst {
    CLetter::CMutex mutex;
    std::atomic<CSeconds*> seconds{nullptr};  ///< made by the letter's first longer word
  };
  std::array<CFirst, 256> firsts;

  /// Shares enough that a worker stopped while it holds one rarely holds up
  /// another (on a busy machine one may wait there for the scheduler's whole
  /// turn); the first two letters pick the share.
  static constexpr std::size_t kShares = 1024;
  static std::size_t ShareOf(char first, char second) {
    const std::uint32_t pair =
        static_cast<std::uint32_t>(static_cast<unsigned char>(first)) << 8 | static_cast<unsigned char>(second);
    return (pair * 0x9E3779B1u) >> 22;
  }
  std::array<CLetter, kShares> letters;

  CLetters() = default;
  CLetters(const CLetters&) = delete;
  CLetters& operator=(const CLetters&) = delete;
  ~CLetters() {
    for (CFirst& first : firsts) delete first.seconds.load(std::memory_order_relaxed);
  }

  /// Forgets the top-level nodes and their children kept by letter.
  void ForgetNodes() {
    for (auto& node : top) node.store(nullptr, std::memory_order_relaxed);
    for (CFirst& first : firsts)
      if (CSeconds* seconds = first.seconds.load(std::memory_order_relaxed))
        for (auto& node : *seconds) node.store(nullptr, std::memory_order_relaxed);
  }

  /// Everything kept is about nodes that are gone (exclusive hold).
  void Forget() {
    ForgetNodes();
    for (CLetter& letter : letters)
      if (letter.words != nullptr) letter.words->Clear();
    root = nullptr;
    ++generation;
  }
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

CYVTrie::CYVTrie() : m_pLetters(std::make_unique<CLetters>()), m_nSerial(NewSerial()) {}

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
  // A document spells thousands of words: one share of the lock for all of
  // them, and each word under the lock of its first two letters' share
  // alone, so that the workers meet only on words that begin alike, and
  // not on those they kept.
  LockShared();
  _tagTIERDATA* root = nullptr;
  const std::uint64_t generation = Follow(root);
  const bool holds = kept.Holds(m_nSerial, root);
  CLetter* held = nullptr;
  for (std::size_t k = 0; k < distinct.size(); ++k) {
    const std::size_t i = distinct[k];
    if (holds && remembered[k] != nullptr) {
      nodes[i] = remembered[k];
      continue;
    }
    remembered[k] = nullptr;
    const char* word = letters.data() + i * WORD_MAX_LENGTH;
    const std::size_t length = prepared[i].length;
    _tagTIERDATA* top = TopNode(word[0]);
    if (top == nullptr) continue;
    if (length == 1) {
      nodes[i] = OneLetterWord(top);
      continue;
    }
    _tagTIERDATA* second = SecondNode(top, word[0], word[1]);
    if (second == nullptr) continue;
    CLetter& letter = m_pLetters->letters[CLetters::ShareOf(word[0], word[1])];
    if (&letter != held) {
      if (held != nullptr) held->mutex.unlock();
      held = &TakeLetter(word[0], word[1], generation);
    }
    Start start = holds ? starts[k] : Start{};
    if (start.known < 2) start = {second, 2};
    nodes[i] = AddBelow(letter, word, length, prepared[i].hash, start.node, start.known);
  }
  if (held != nullptr) held->mutex.unlock();
  const std::uint64_t serial = m_nSerial;
  if (root == nullptr) root = Root();  // begun by this call or another meanwhile
  UnlockShared();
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
  if (word == nullptr) return nullptr;
  LockShared();
  _tagTIERDATA* root = nullptr;
  _tagTIERDATA* node = AddOne(word, std::strlen(word), Follow(root));
  UnlockShared();
  return node;
}

std::uint64_t CYVTrie::Follow(_tagTIERDATA*& root) {
  CLetters& shared = *m_pLetters;
  std::lock_guard lock(shared.topMutex);
  if (m_pRoot != shared.root) {
    // The list was built or replaced by a loader: what was kept of the
    // one before may name freed nodes.
    shared.ForgetNodes();
    shared.root = m_pRoot;
    ++shared.generation;
  }
  root = m_pRoot;
  return shared.generation;
}

_tagTIERDATA* CYVTrie::Root() {
  std::lock_guard lock(m_pLetters->topMutex);
  return m_pRoot;
}

_tagTIERDATA* CYVTrie::TopNode(char letter) {
  CLetters& shared = *m_pLetters;
  std::atomic<_tagTIERDATA*>& slot = shared.top[static_cast<unsigned char>(letter)];
  if (_tagTIERDATA* node = slot.load(std::memory_order_acquire)) return node;
  std::lock_guard lock(shared.topMutex);
  if (_tagTIERDATA* node = slot.load(std::memory_order_relaxed)) return node;
  _tagTIERDATA* last = nullptr;
  _tagTIERDATA* node = m_pRoot;
  for (; node != nullptr && node->letter != letter; node = node->next) last = node;
  if (node == nullptr) {
    node = NewNode(letter, nullptr);
    if (node == nullptr) return nullptr;
    if (last != nullptr) {
      last->next = node;
    } else {
      m_pRoot = node;
      shared.root = node;  // the trie's own list: nothing to forget
    }
  }
  slot.store(node, std::memory_order_release);
  return node;
}

_tagTIERDATA* CYVTrie::SecondNode(_tagTIERDATA* top, char letter, char next) {
  CLetters::CFirst& first = m_pLetters->firsts[static_cast<unsigned char>(letter)];
  const auto at = static_cast<unsigned char>(next);
  CLetters::CSeconds* seconds = first.seconds.load(std::memory_order_acquire);
  if (seconds != nullptr)
    if (_tagTIERDATA* node = (*seconds)[at].load(std::memory_order_acquire)) return node;
  std::lock_guard lock(first.mutex);
  seconds = first.seconds.load(std::memory_order_relaxed);
  if (seconds == nullptr) {
    seconds = new (std::nothrow) CLetters::CSeconds{};
    if (seconds != nullptr) first.seconds.store(seconds, std::memory_order_release);
  } else if (_tagTIERDATA* node = (*seconds)[at].load(std::memory_order_relaxed)) {
    return node;
  }
  // The first match of the list, appended when missing, as the walk down
  // the lists finds it.
  _tagTIERDATA* last = nullptr;
  _tagTIERDATA* node = top->child;
  for (; node != nullptr && node->letter != next; node = node->next) last = node;
  if (node == nullptr) {
    node = NewNode(next, top);
    if (node == nullptr) return nullptr;
    if (last != nullptr)
      last->next = node;
    else
      top->child = node;
  }
  if (seconds != nullptr) (*seconds)[at].store(node, std::memory_order_release);
  return node;
}

_tagTIERDATA* CYVTrie::OneLetterWord(_tagTIERDATA* top) {
  CLetters::CFirst& first = m_pLetters->firsts[static_cast<unsigned char>(top->letter)];
  std::lock_guard lock(first.mutex);
  if (top->ident == -1) top->ident = m_nCount.fetch_add(1, std::memory_order_relaxed);
  return top;
}

CYVTrie::CLetter& CYVTrie::TakeLetter(char first, char second, std::uint64_t generation) {
  CLetter& letter = m_pLetters->letters[CLetters::ShareOf(first, second)];
  letter.mutex.lock();
  if (letter.generation != generation) {
    if (letter.words != nullptr) letter.words->Clear();
    letter.generation = generation;
  }
  return letter;
}

_tagTIERDATA* CYVTrie::AddOne(const char* word, std::size_t length, std::uint64_t generation) {
  if (length == 0) return nullptr;
  _tagTIERDATA* top = TopNode(word[0]);
  if (top == nullptr) return nullptr;
  if (length == 1) return OneLetterWord(top);
  _tagTIERDATA* second = SecondNode(top, word[0], word[1]);
  if (second == nullptr) return nullptr;
  CLetter& letter = TakeLetter(word[0], word[1], generation);
  _tagTIERDATA* node = AddBelow(letter, word, length, CWordIndex::Hash(word, length), second, 2);
  letter.mutex.unlock();
  return node;
}

_tagTIERDATA* CYVTrie::AddBelow(CLetter& letter, const char* word, std::size_t length, std::uint64_t hash,
                                _tagTIERDATA* from, std::size_t known) {
  if (letter.words == nullptr) letter.words.reset(new (std::nothrow) CWordIndex);
  CWordIndex* index = letter.words.get();
  if (index != nullptr)
    if (_tagTIERDATA* found = index->Find(word, length, hash)) return found;
  _tagTIERDATA* node = AddWordByLetters(index, word, length, from, known);
  if (node != nullptr && index != nullptr && !index->Insert(node, word, length, hash)) index->Clear();
  return node;
}

_tagTIERDATA* CYVTrie::AddWordByLetters(CWordIndex* index, const char* word, std::size_t length, _tagTIERDATA* from,
                                        std::size_t known) {
  // Below from, the node of the word's first known letters: the walk down
  // to it would end there, at the first match in each list, and lists only
  // grow at their end.
  _tagTIERDATA* node = from;
  if (known < length) {
    _tagTIERDATA* parent = from;
    // Once a list had to be begun for this word, every list below is the
    // one node made for it: nothing there to look up.
    bool fresh = false;
    if (from->child == nullptr) {
      from->child = NewNode(word[known], from);
      if (from->child == nullptr) return nullptr;
      fresh = true;
    }
    _tagTIERDATA* list = from->child;
    for (std::size_t i = known; i < length; ++i) {
      if (fresh) {
        node = list;
      } else {
        // FindOrCreateLetter's walk, with the index for the letters far
        // down their list (they go into it when the walk finds them there).
        // The first nodes of a list are never in it: below the long lists of
        // the first letters, they are read before the index is asked.
        std::size_t position = 0;
        _tagTIERDATA* last = list;
        node = list;
        if (i >= kLongLists)
          for (; node != nullptr && position < kIndexedPosition && node->letter != word[i];
               node = node->next, ++position)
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
  }
  if (node->ident == -1) node->ident = m_nCount.fetch_add(1, std::memory_order_relaxed);
  return node;
}

_tagTIERDATA* CYVTrie::FindWord(const std::string& word) {
  return FindWord(word.c_str());
}

_tagTIERDATA* CYVTrie::FindWord(const char* word) {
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

namespace {

// Held by Lock, or wanted: no adding call starts while it is set.
constexpr std::uint32_t kWriter = std::uint32_t{1} << 31;

}  // namespace

void CYVTrie::Lock() {
  // A blocked caller sleeps until the holder lets go (testing every 50 ms
  // instead let six acquisition workers run no faster than one). Once it
  // is wanted, no adding call starts: a stream of workers cannot keep a
  // save out.
  std::uint32_t state = m_nBusy.load(std::memory_order_relaxed);
  for (;;) {
    if ((state & kWriter) != 0) {
      m_nBusy.wait(state, std::memory_order_relaxed);
      state = m_nBusy.load(std::memory_order_relaxed);
    } else if (m_nBusy.compare_exchange_weak(state, state | kWriter, std::memory_order_acquire,
                                             std::memory_order_relaxed)) {
      break;
    }
  }
  for (state |= kWriter; state != kWriter; state = m_nBusy.load(std::memory_order_acquire))
    m_nBusy.wait(state, std::memory_order_relaxed);
}

void CYVTrie::Unlock() {
  m_nBusy.store(0, std::memory_order_release);
  m_nBusy.notify_all();
}

void CYVTrie::LockShared() {
  std::uint32_t state = m_nBusy.load(std::memory_order_relaxed);
  for (;;) {
    if ((state & kWriter) != 0) {
      m_nBusy.wait(state, std::memory_order_relaxed);
      state = m_nBusy.load(std::memory_order_relaxed);
    } else if (m_nBusy.compare_exchange_weak(state, state + 1, std::memory_order_acquire, std::memory_order_relaxed)) {
      return;
    }
  }
}

void CYVTrie::UnlockShared() {
  // The last adding call out wakes a Lock waiting for it.
  if (m_nBusy.fetch_sub(1, std::memory_order_release) == (kWriter | 1)) m_nBusy.notify_all();
}

void CYVTrie::Destroy() {
  Lock();
  DestroyList(m_pRoot);
  m_pRoot = nullptr;
  m_nCount = 0;
  m_nSerial = NewSerial();  // what threads kept of the words is void
  m_pLetters->Forget();
  Unlock();
}

void CYVTrie::Swap(CYVTrie& other) {
  if (&other == this) return;
  Lock();
  other.Lock();
  std::swap(m_ppIndex, other.m_ppIndex);
  std::swap(m_nIndexSize, other.m_nIndexSize);
  std::swap(m_pRoot, other.m_pRoot);
  m_nCount = other.m_nCount.exchange(m_nCount.load());
  std::swap(m_pLetters, other.m_pLetters);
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
