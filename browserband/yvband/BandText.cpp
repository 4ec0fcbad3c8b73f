/// @brief Normalisation and word counting of the band.
#include "browserband/yvband/BandText.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace yvband {
namespace {

// What the second byte of a two-byte sequence led by 0xC3 (U+00C0-U+00FF)
// becomes: a positive value is an ASCII letter the code point folds to, a
// negative one the new second byte (lower-cased), 0 unchanged.
constexpr std::array<int, 64> MakeLatin1Table() {
  std::array<int, 64> t{};
  for (int i = 0; i < 64; ++i) {
    int cp = 0xC0 + i;
    if (cp <= 0xDE && cp != 0xD7) cp += 0x20;  // Latin-1 lower case
    switch (cp) {
      case 0xE9: case 0xE8: case 0xEA: case 0xEB: t[i] = 'e'; break;  // é è ê ë
      case 0xE0: case 0xE2: case 0xE4: t[i] = 'a'; break;             // à â ä
      case 0xF9: case 0xFC: t[i] = 'u'; break;                        // ù ü
      case 0xEE: case 0xEC: case 0xEF: t[i] = 'i'; break;             // î ì ï
      case 0xF4: case 0xF6: t[i] = 'o'; break;                        // ô ö
      case 0xE7: t[i] = 'c'; break;                                   // ç
      default: t[i] = (cp == 0xC0 + i) ? 0 : -(0x80 + (cp - 0xC0)); break;
    }
  }
  return t;
}
constexpr std::array<int, 64> kLatin1 = MakeLatin1Table();

// What each byte becomes: most bytes of a page stay as they are; 0xC3
// leads a code point of U+00C0-U+00FF, and 0xE2 the curly apostrophes,
// handled apart.
constexpr std::uint16_t kDeleted = 0x100;
constexpr std::array<std::uint16_t, 256> MakeBytes() {
  std::array<std::uint16_t, 256> b{};
  for (int c = 0; c < 256; ++c) b[c] = static_cast<std::uint16_t>(c);
  for (int c = 'A'; c <= 'Z'; ++c) b[c] = static_cast<std::uint16_t>(c + 0x20);
  b['.'] = b[','] = b[';'] = b[':'] = kDeleted;
  b['\''] = ' ';
  return b;
}
constexpr std::array<std::uint16_t, 256> kBytes = MakeBytes();

}  // namespace

// The high bit of each byte b of x with low < b < high, for bytes below
// 128 (low, high at most 128). No byte borrows from or carries into another,
// so every flag is exact.
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t Between(std::uint64_t x, std::uint64_t low, std::uint64_t high) {
  return (kOnes * (127 + high) - (x & kOnes * 127)) & ~x & ((x & kOnes * 127) + kOnes * (127 - low)) & kOnes * 128;
}

// The high bit of each of eight bytes that normalisation may change: not
// ASCII, a capital, an apostrophe or deleted punctuation (a "-" or "@" is
// flagged too, and simply copied by the byte path).
inline std::uint64_t Special(std::uint64_t v) {
  return (v & kOnes * 0x80) | Between(v, 0x40, 0x5B) | Between(v, 0x2B, 0x2F) | Between(v, 0x39, 0x3C) |
         Between(v, 0x26, 0x28);
}

char* NormalisePieces(char* dst, std::string_view text, const std::uint32_t* ends, std::size_t pieces,
                      std::size_t* bounds) {
  const unsigned char* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* p = begin;
  const unsigned char* const end = p + text.size();
  char* const out = dst;
  constexpr std::size_t kNone = ~std::size_t{0};
  std::size_t next = 0;  // the next piece whose end is to be placed
  std::size_t nextEnd = pieces > 0 ? ends[0] : kNone;
  const auto advance = [&](std::size_t bound) {
    bounds[next++] = bound;
    nextEnd = next < pieces ? ends[next] : kNone;
  };
  // One byte that may change, at p.
  const auto one = [&] {
    while (static_cast<std::size_t>(p - begin) >= nextEnd) advance(static_cast<std::size_t>(dst - out));
    const unsigned char c = *p++;
    const std::uint16_t b = kBytes[c];
    if (b == kDeleted) return;
    // A lead byte pairs only with a continuation in the same piece: pieces
    // that cut a sequence are normalised as they stand.
    if (c == 0xC3 && p < end && (*p & 0xC0) == 0x80 && static_cast<std::size_t>(p - begin) < nextEnd) {
      const int mapped = kLatin1[*p - 0x80];
      if (mapped > 0) {
        *dst++ = static_cast<char>(mapped);
      } else {
        *dst++ = static_cast<char>(c);
        *dst++ = static_cast<char>(mapped < 0 ? -mapped : *p);
      }
      ++p;
      return;
    }
    // U+2018 and U+2019, the curly apostrophes, part words as "'" does.
    if (c == 0xE2 && end - p >= 2 && p[0] == 0x80 && (p[1] == 0x98 || p[1] == 0x99) &&
        static_cast<std::size_t>(p + 1 - begin) < nextEnd) {
      *dst++ = ' ';
      p += 2;
      return;
    }
    *dst++ = static_cast<char>(b);  // other bytes, stray ones included, pass unchanged
  };
  // Eight bytes at a time: those before the first that may change are
  // copied at once. The output is never longer than the input read so far,
  // so writing eight bytes stays within its room.
  while (end - p >= 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    const std::uint64_t special = Special(v);
    const std::size_t plain = special == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(special)) / 8;
    // Unchanged bytes keep their distance to the output, so the pieces
    // ending among them end as far into it.
    const std::size_t at = static_cast<std::size_t>(p - begin);
    const std::size_t shift = at - static_cast<std::size_t>(dst - out);
    while (nextEnd <= at + plain) advance(nextEnd - shift);
    std::memcpy(dst, p, 8);
    dst += plain;
    p += plain;
    if (plain < 8) one();
  }
  while (p < end) one();
  while (nextEnd != kNone) advance(static_cast<std::size_t>(dst - out));
  return dst;
}

char* NormaliseInto(char* dst, std::string_view text) {
  return NormalisePieces(dst, text, nullptr, 0, nullptr);
}

void AppendNormalised(std::string& out, std::string_view text) {
  // The normal form is never longer than the text: write in place, then cut.
  const std::size_t base = out.size();
  out.resize(base + text.size());
  char* end = NormaliseInto(out.data() + base, text);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string Normalise(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  AppendNormalised(out, text);
  out.push_back(' ');
  return out;
}

std::vector<std::string> NormalisedWords(std::string_view text) {
  std::vector<std::string> words;
  ForEachWord(Normalise(text), [&](std::string_view w) { words.emplace_back(w); });
  return words;
}

void WordList::Add(std::string word) {
  m_set.insert(word);
  m_words.push_back(std::move(word));
}

void WordList::Clear() {
  m_words.clear();
  m_set.clear();
}

void WordFlags::Clear() {
  std::fill(m_filter.begin(), m_filter.end(), 0);
  m_slots.clear();
  m_text.clear();
  m_count = 0;
}

std::uint64_t WordFlags::Hash(std::string_view word) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull * (word.size() + 1);
  const char* p = word.data();
  std::size_t n = word.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    h = (h ^ v) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  if (n > 0) {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < n; ++k) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[k])) << (8 * k);
    h = (h ^ v) * 0xC4CEB9FE1A85EC53ull;
  }
  return h ^ (h >> 29);
}

void WordFlags::Grow() {
  std::vector<Slot> old = std::move(m_slots);
  m_slots.assign(old.empty() ? 64 : old.size() * 2, Slot());
  const std::size_t mask = m_slots.size() - 1;
  for (const Slot& s : old) {
    if (s.flags == 0) continue;
    std::size_t i = s.hash & mask;
    while (m_slots[i].flags != 0) i = (i + 1) & mask;
    m_slots[i] = s;
  }
}

void WordFlags::Add(std::string_view word, unsigned char flags) {
  if (flags == 0 || word.empty()) return;  // the page's words are never empty
  const std::size_t bit = FilterBit(word);
  m_filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
  if ((m_count + 1) * 4 > m_slots.size()) Grow();  // at most a quarter full: misses end at once
  const std::uint64_t hash = Hash(word);
  const std::size_t mask = m_slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& s = m_slots[i];
    if (s.flags == 0) {
      s.hash = hash;
      s.offset = static_cast<std::uint32_t>(m_text.size());
      s.length = static_cast<std::uint32_t>(word.size());
      s.flags = flags;
      m_text.append(word);
      ++m_count;
      return;
    }
    if (s.hash == hash && std::string_view(m_text).substr(s.offset, s.length) == word) {
      s.flags |= flags;
      return;
    }
  }
}

unsigned char WordFlags::Find(std::string_view word) const {
  if (m_count == 0 || word.empty()) return 0;
  const std::size_t bit = FilterBit(word);
  if ((m_filter[bit / 64] >> (bit % 64) & 1) == 0) return 0;
  const std::uint64_t hash = Hash(word);
  const std::size_t mask = m_slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = m_slots[i];
    if (s.flags == 0) return 0;
    if (s.hash == hash && s.length == word.size() && std::memcmp(m_text.data() + s.offset, word.data(), word.size()) == 0) {
      return s.flags;
    }
  }
}

int CountMatches(const WordList& list, std::string_view text) {
  if (list.Empty()) return 0;
  int count = 0;
  ForEachWord(Normalise(text), [&](std::string_view w) { count += list.Contains(w) ? 1 : 0; });
  return count;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t end = maxBytes;
  // Step back over continuation bytes to the start of the cut sequence.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace yvband
