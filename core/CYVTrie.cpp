/// @brief CYVTrie: adding, finding, spelling and freeing vocabulary words.
#include "core/CYVTrie.h"

#include "core/CYVBinaryReader.h"
#include "core/CYVTextWriter.h"
#include "platform/Messages.h"
#include "platform/Text.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <new>
#include <thread>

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

}  // namespace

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

bool CYVTrie::IsStorableWord(const char* word) {
  if (word == nullptr) return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(word); *p != 0; ++p)
    if (*p <= 0x20 || *p == '#' || *p == '$') return false;
  return true;
}

_tagTIERDATA* CYVTrie::AddWord(const char* word) {
  Lock();
  _tagTIERDATA* node = AddWordBusy(word);
  Unlock();
  return node;
}

_tagTIERDATA* CYVTrie::AddWordBusy(const char* word) {
  if (word == nullptr || *word == '\0') return nullptr;
  if (m_pRoot == nullptr) {
    m_pRoot = NewNode(word[0], nullptr);
    if (m_pRoot == nullptr) return nullptr;
  }
  _tagTIERDATA* list = m_pRoot;
  _tagTIERDATA* node = nullptr;
  for (const char* p = word; *p != '\0'; ++p) {
    node = FindOrCreateLetter(*p, list);
    if (node == nullptr) return nullptr;
    if (node->child == nullptr && p[1] != '\0') {
      node->child = NewNode(p[1], node);
      if (node->child == nullptr) return nullptr;
    }
    list = node->child;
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
  while (m_bBusy.exchange(true, std::memory_order_acquire))
    std::this_thread::sleep_for(std::chrono::milliseconds(BUSY_POLL_MS));
}

void CYVTrie::Unlock() {
  m_bBusy.store(false, std::memory_order_release);
}

void CYVTrie::Destroy() {
  Lock();
  DestroyList(m_pRoot);
  m_pRoot = nullptr;
  m_nCount = 0;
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
