/// @brief CTextDecoder: the choice of the character set, the binary test,
/// and the conversions (UTF-8, single-byte sets, ICU's other converters).
#include "core/CTextDecoder.h"

#include "core/CLatin1Fold.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

constexpr const char* kUtf8 = "UTF-8";
constexpr const char* kWindows1252 = "windows-1252";
// A character set's name is at most this long: anything longer is no name.
constexpr std::size_t kMaxLabel = 40;

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
}

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

// Whether text begins with word (lower case), in any case.
bool StartsWithNoCase(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (AsciiLower(text[i]) != word[i]) return false;
  return true;
}

bool IsLabelChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == ':' || c == '+' || c == '(' || c == ')';
}

// The label written from text[pos] on, after blanks and an opening quote.
std::string LabelAt(std::string_view text, std::size_t pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '"' || text[pos] == '\''))
    ++pos;
  std::size_t end = pos;
  while (end < text.size() && IsLabelChar(text[end])) ++end;
  return std::string(text.substr(pos, end - pos));
}

// The value of "name = value" where name ends at pos ("charset=", "encoding = ").
std::string ValueAfter(std::string_view text, std::size_t pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  if (pos >= text.size() || text[pos] != '=') return std::string();
  return LabelAt(text, pos + 1);
}

bool IsWide(std::string_view charset) {
  return charset.substr(0, 6) == "UTF-16" || charset.substr(0, 6) == "UTF-32";
}

// The converters' name for a label, "" when they know none.
std::string Canonical(std::string_view label) {
  if (label.empty() || label.size() > kMaxLabel) return std::string();
  for (char c : label)
    if (!IsLabelChar(c)) return std::string();
  std::string lower = AsciiLower(label);
  for (const char* alias : {"utf-8", "utf8", "unicode-1-1-utf-8", "x-unicode20utf8"})
    if (lower == alias) return kUtf8;
  for (const char* alias : {"iso-8859-1", "iso8859-1", "iso_8859-1", "iso88591", "latin1", "l1", "cp819", "ibm819",
                            "iso-ir-100", "csisolatin1", "us-ascii", "ascii", "ansi_x3.4-1968", "windows-1252",
                            "cp1252", "x-cp1252"})
    if (lower == alias) return kWindows1252;
  UErrorCode error = U_ZERO_ERROR;
  std::string name(label);
  UConverter* converter = ucnv_open(name.c_str(), &error);
  if (U_FAILURE(error) || converter == nullptr) return std::string();
  const char* canonical = ucnv_getName(converter, &error);
  std::string result = U_SUCCESS(error) && canonical != nullptr ? canonical : name;
  ucnv_close(converter);
  return result;
}

// The sets a page may name itself: the labels of the WHATWG Encoding
// standard, each with the converters' name of its set. A page that names any
// other (cp037, UTF-7, BOCU-1...) would be turned into junk by obeying it, as
// browsers know: its declaration counts as none. As in browsers, a page that
// says UTF-16 was read in ASCII to say so and is UTF-8, and the user-defined
// set is windows-1252. The sets the standard replaces by nothing (ISO-2022-KR,
// HZ...) give a page of no word there; their declaration counts as none too.
struct WhatwgLabel {
  const char* label;
  const char* set;
};
constexpr WhatwgLabel kWhatwgLabels[] = {
    {"unicode-1-1-utf-8", kUtf8}, {"unicode11utf8", kUtf8}, {"unicode20utf8", kUtf8}, {"utf-8", kUtf8},
    {"utf8", kUtf8}, {"x-unicode20utf8", kUtf8},
    {"866", "ibm-866"}, {"cp866", "ibm-866"}, {"csibm866", "ibm-866"}, {"ibm866", "ibm-866"},
    {"csisolatin2", "ISO-8859-2"}, {"iso-8859-2", "ISO-8859-2"}, {"iso-ir-101", "ISO-8859-2"},
    {"iso8859-2", "ISO-8859-2"}, {"iso88592", "ISO-8859-2"}, {"iso_8859-2", "ISO-8859-2"},
    {"iso_8859-2:1987", "ISO-8859-2"}, {"l2", "ISO-8859-2"}, {"latin2", "ISO-8859-2"},
    {"csisolatin3", "ISO-8859-3"}, {"iso-8859-3", "ISO-8859-3"}, {"iso-ir-109", "ISO-8859-3"},
    {"iso8859-3", "ISO-8859-3"}, {"iso88593", "ISO-8859-3"}, {"iso_8859-3", "ISO-8859-3"},
    {"iso_8859-3:1988", "ISO-8859-3"}, {"l3", "ISO-8859-3"}, {"latin3", "ISO-8859-3"},
    {"csisolatin4", "ISO-8859-4"}, {"iso-8859-4", "ISO-8859-4"}, {"iso-ir-110", "ISO-8859-4"},
    {"iso8859-4", "ISO-8859-4"}, {"iso88594", "ISO-8859-4"}, {"iso_8859-4", "ISO-8859-4"},
    {"iso_8859-4:1988", "ISO-8859-4"}, {"l4", "ISO-8859-4"}, {"latin4", "ISO-8859-4"},
    {"csisolatincyrillic", "ISO-8859-5"}, {"cyrillic", "ISO-8859-5"}, {"iso-8859-5", "ISO-8859-5"},
    {"iso-ir-144", "ISO-8859-5"}, {"iso8859-5", "ISO-8859-5"}, {"iso88595", "ISO-8859-5"},
    {"iso_8859-5", "ISO-8859-5"}, {"iso_8859-5:1988", "ISO-8859-5"},
    {"arabic", "ISO-8859-6"}, {"asmo-708", "ISO-8859-6"}, {"csiso88596e", "ISO-8859-6"},
    {"csiso88596i", "ISO-8859-6"}, {"csisolatinarabic", "ISO-8859-6"}, {"ecma-114", "ISO-8859-6"},
    {"iso-8859-6", "ISO-8859-6"}, {"iso-8859-6-e", "ISO-8859-6"}, {"iso-8859-6-i", "ISO-8859-6"},
    {"iso-ir-127", "ISO-8859-6"}, {"iso8859-6", "ISO-8859-6"}, {"iso88596", "ISO-8859-6"},
    {"iso_8859-6", "ISO-8859-6"}, {"iso_8859-6:1987", "ISO-8859-6"},
    {"csisolatingreek", "ISO-8859-7"}, {"ecma-118", "ISO-8859-7"}, {"elot_928", "ISO-8859-7"},
    {"greek", "ISO-8859-7"}, {"greek8", "ISO-8859-7"}, {"iso-8859-7", "ISO-8859-7"}, {"iso-ir-126", "ISO-8859-7"},
    {"iso8859-7", "ISO-8859-7"}, {"iso88597", "ISO-8859-7"}, {"iso_8859-7", "ISO-8859-7"},
    {"iso_8859-7:1987", "ISO-8859-7"}, {"sun_eu_greek", "ISO-8859-7"},
    {"csiso88598e", "ISO-8859-8"}, {"csisolatinhebrew", "ISO-8859-8"}, {"hebrew", "ISO-8859-8"},
    {"iso-8859-8", "ISO-8859-8"}, {"iso-8859-8-e", "ISO-8859-8"}, {"iso-ir-138", "ISO-8859-8"},
    {"iso8859-8", "ISO-8859-8"}, {"iso88598", "ISO-8859-8"}, {"iso_8859-8", "ISO-8859-8"},
    {"iso_8859-8:1988", "ISO-8859-8"}, {"visual", "ISO-8859-8"},
    {"csiso88598i", "ISO-8859-8"}, {"iso-8859-8-i", "ISO-8859-8"}, {"logical", "ISO-8859-8"},
    {"csisolatin6", "ISO-8859-10"}, {"iso-8859-10", "ISO-8859-10"}, {"iso-ir-157", "ISO-8859-10"},
    {"iso8859-10", "ISO-8859-10"}, {"iso885910", "ISO-8859-10"}, {"l6", "ISO-8859-10"}, {"latin6", "ISO-8859-10"},
    {"iso-8859-13", "ISO-8859-13"}, {"iso8859-13", "ISO-8859-13"}, {"iso885913", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"}, {"iso8859-14", "ISO-8859-14"}, {"iso885914", "ISO-8859-14"},
    {"csisolatin9", "ISO-8859-15"}, {"iso-8859-15", "ISO-8859-15"}, {"iso8859-15", "ISO-8859-15"},
    {"iso885915", "ISO-8859-15"}, {"iso_8859-15", "ISO-8859-15"}, {"l9", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"cskoi8r", "KOI8-R"}, {"koi", "KOI8-R"}, {"koi8", "KOI8-R"}, {"koi8-r", "KOI8-R"}, {"koi8_r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"}, {"koi8-u", "KOI8-U"},
    {"csmacintosh", "macintosh"}, {"mac", "macintosh"}, {"macintosh", "macintosh"}, {"x-mac-roman", "macintosh"},
    {"dos-874", "windows-874"}, {"iso-8859-11", "windows-874"}, {"iso8859-11", "windows-874"},
    {"iso885911", "windows-874"}, {"tis-620", "windows-874"}, {"windows-874", "windows-874"},
    {"cp1250", "windows-1250"}, {"windows-1250", "windows-1250"}, {"x-cp1250", "windows-1250"},
    {"cp1251", "windows-1251"}, {"windows-1251", "windows-1251"}, {"x-cp1251", "windows-1251"},
    {"ansi_x3.4-1968", kWindows1252}, {"ascii", kWindows1252}, {"cp1252", kWindows1252}, {"cp819", kWindows1252},
    {"csisolatin1", kWindows1252}, {"ibm819", kWindows1252}, {"iso-8859-1", kWindows1252},
    {"iso-ir-100", kWindows1252}, {"iso8859-1", kWindows1252}, {"iso88591", kWindows1252},
    {"iso_8859-1", kWindows1252}, {"iso_8859-1:1987", kWindows1252}, {"l1", kWindows1252},
    {"latin1", kWindows1252}, {"us-ascii", kWindows1252}, {"windows-1252", kWindows1252},
    {"x-cp1252", kWindows1252},
    {"cp1253", "windows-1253"}, {"windows-1253", "windows-1253"}, {"x-cp1253", "windows-1253"},
    {"cp1254", "windows-1254"}, {"csisolatin5", "windows-1254"}, {"iso-8859-9", "windows-1254"},
    {"iso-ir-148", "windows-1254"}, {"iso8859-9", "windows-1254"}, {"iso88599", "windows-1254"},
    {"iso_8859-9", "windows-1254"}, {"iso_8859-9:1989", "windows-1254"}, {"l5", "windows-1254"},
    {"latin5", "windows-1254"}, {"windows-1254", "windows-1254"}, {"x-cp1254", "windows-1254"},
    {"cp1255", "windows-1255"}, {"windows-1255", "windows-1255"}, {"x-cp1255", "windows-1255"},
    {"cp1256", "windows-1256"}, {"windows-1256", "windows-1256"}, {"x-cp1256", "windows-1256"},
    {"cp1257", "windows-1257"}, {"windows-1257", "windows-1257"}, {"x-cp1257", "windows-1257"},
    {"cp1258", "windows-1258"}, {"windows-1258", "windows-1258"}, {"x-cp1258", "windows-1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic"}, {"x-mac-ukrainian", "x-mac-cyrillic"},
    {"chinese", "GBK"}, {"csgb2312", "GBK"}, {"csiso58gb231280", "GBK"}, {"gb2312", "GBK"}, {"gb_2312", "GBK"},
    {"gb_2312-80", "GBK"}, {"gbk", "GBK"}, {"iso-ir-58", "GBK"}, {"x-gbk", "GBK"},
    {"gb18030", "gb18030"},
    {"big5", "Big5-HKSCS"}, {"big5-hkscs", "Big5-HKSCS"}, {"cn-big5", "Big5-HKSCS"}, {"csbig5", "Big5-HKSCS"},
    {"x-x-big5", "Big5-HKSCS"},
    {"cseucpkdfmtjapanese", "EUC-JP"}, {"euc-jp", "EUC-JP"}, {"x-euc-jp", "EUC-JP"},
    {"csiso2022jp", "ISO-2022-JP"}, {"iso-2022-jp", "ISO-2022-JP"},
    {"csshiftjis", "windows-31j"}, {"ms932", "windows-31j"}, {"ms_kanji", "windows-31j"},
    {"shift-jis", "windows-31j"}, {"shift_jis", "windows-31j"}, {"sjis", "windows-31j"},
    {"windows-31j", "windows-31j"}, {"x-sjis", "windows-31j"},
    {"cseuckr", "windows-949"}, {"csksc56011987", "windows-949"}, {"euc-kr", "windows-949"},
    {"iso-ir-149", "windows-949"}, {"korean", "windows-949"}, {"ks_c_5601-1987", "windows-949"},
    {"ks_c_5601-1989", "windows-949"}, {"ksc5601", "windows-949"}, {"ksc_5601", "windows-949"},
    {"windows-949", "windows-949"},
    {"unicodefffe", kUtf8}, {"utf-16be", kUtf8}, {"csunicode", kUtf8}, {"iso-10646-ucs-2", kUtf8},
    {"ucs-2", kUtf8}, {"unicode", kUtf8}, {"unicodefeff", kUtf8}, {"utf-16", kUtf8}, {"utf-16le", kUtf8},
    {"x-user-defined", kWindows1252},
};

// The converters' name of the set a page's own declaration names, "" when
// the standard has no such label (or the converters lack its set).
std::string DeclaredSet(std::string_view label) {
  if (label.empty() || label.size() > kMaxLabel) return std::string();
  const std::string lower = AsciiLower(label);
  for (const WhatwgLabel& known : kWhatwgLabels)
    if (lower == known.label) return Canonical(known.set);
  return std::string();
}

std::string ByteOrderMark(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return kUtf8;
  if (bytes.substr(0, 2) == "\xFF\xFE") return "UTF-16LE";
  if (bytes.substr(0, 2) == "\xFE\xFF") return "UTF-16BE";
  return std::string();
}

// The decoded text is written over the bytes it comes from while it is no
// longer than they are (a Latin-1 page is then only read, a UTF-8 page
// shrinks), and into a buffer of its own from the first character that
// would overtake them: the source is never written ahead of where it is
// read. In its own buffer, room is kept for what the bytes left could give
// one for one and a word more, so that room is tested only where a
// character grows. The loops keep the cursor in locals (a write through a
// char pointer could otherwise be a write to it) and leave it only for the
// rare character that needs room or a combining mark.
struct Cursor {
  char* out;
  std::size_t w;
  /// The size of the buffer of its own; 0 while over the source.
  std::size_t cap;
};

constexpr std::size_t kRoom = 8;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Room for produced bytes more, with left bytes of the source after them.
[[gnu::noinline]] Cursor MakeRoom(std::string& own, Cursor c, std::size_t produced, std::size_t left) {
  std::size_t need = c.w + produced + left + kRoom;
  if (c.cap == 0) {
    // Leaves the source: what was written so far moves along.
    if (own.size() < need + left / 8) own.resize(need + left / 8);
    std::memcpy(own.data(), c.out, c.w);
  } else {
    own.resize(std::max(need, c.cap + c.cap / 2));
  }
  return Cursor{own.data(), c.w, own.size()};
}

// The buffer of its own, one per thread and kept from one text to the next
// at its size: a string made for each text would first be filled with
// zeros, a pass over the whole text more. A very large one goes after use.
std::string& Scratch() {
  thread_local std::string own;
  return own;
}
constexpr std::size_t kScratchKept = std::size_t{4} << 20;

[[gnu::noinline]] void Combine(char* last, char32_t mark) {
  std::string text(1, *last);
  CLatin1Fold::Append(text, mark);
  *last = text.back();
}

// The form of a character read up to s[i] (the next byte; n the end).
[[gnu::always_inline]] inline void Put(std::string& own, Cursor& c, const CLatin1Fold::Form& form, char32_t cp,
                                       std::size_t i, std::size_t n) {
  if (form.combining) {
    if (c.w > 0) Combine(c.out + c.w - 1, cp);
    return;
  }
  std::size_t size = form.size;
  bool room = c.cap == 0 ? c.w + size <= i : c.w + size + (n - i) + kRoom <= c.cap;
  if (!room) c = MakeRoom(own, c, size, n - i);
  for (std::size_t k = 0; k < size; ++k) c.out[c.w + k] = form.bytes[k];
  c.w += size;
}

void Finish(std::string& text, std::string& own, Cursor c) {
  if (c.cap == 0) {
    text.resize(c.w);
    return;
  }
  // The two trade places: the source's buffer becomes the next text's own.
  own.resize(c.w);
  text.swap(own);
  if (own.capacity() > kScratchKept) std::string().swap(own);
}

// The forms of the Latin-1 characters, which most non-ASCII characters of
// French and English pages are.
const std::array<CLatin1Fold::Form, 256>& Latin1Forms() {
  static const std::array<CLatin1Fold::Form, 256> forms = [] {
    std::array<CLatin1Fold::Form, 256> f;
    for (std::size_t c = 0; c < f.size(); ++c) f[c] = CLatin1Fold::FormOf(static_cast<char32_t>(c));
    return f;
  }();
  return forms;
}

// Whether the bytes are UTF-8: but for a last character cut short (a body
// cut at its size limit), every sequence is well formed.
bool IsUtf8(std::string_view bytes) {
  const char* s = bytes.data();
  // Bodies and files are far below 2 GiB (their caps); ICU's macros count in int32_t.
  auto n = static_cast<int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX));
  bool multibyte = false;
  int32_t i = 0;
  while (i < n) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      // Sixteen, then eight at a time while they are ASCII.
      while (i + 16 <= n) {
        std::uint64_t pair[2];
        std::memcpy(pair, s + i, 16);
        if (((pair[0] | pair[1]) & kHighBits) != 0) break;
        i += 16;
      }
      while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, s + i, 8);
        if ((word & kHighBits) != 0) break;
        i += 8;
      }
      while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
      continue;
    }
    UChar32 c;
    U8_NEXT(s, i, n, c);
    // A cut body ends in the middle of a character after many whole ones;
    // a lone last byte of a short text is no sign of UTF-8 ("caf\xE9").
    if (c < 0) return i >= n && multibyte;
    multibyte = true;
  }
  return true;
}

// The length of the run of ASCII bytes at s (at most n). Kept apart from
// the loops, so that its few values stay in registers.
[[gnu::noinline]] std::size_t AsciiRun(const char* s, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s + i, 8);
    if (std::uint64_t high = word & kHighBits; high != 0) return i + static_cast<std::size_t>(__builtin_ctzll(high) >> 3);
  }
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

// Moves a run of bytes read at s[i] to the cursor: nothing when the cursor
// is level with the source it writes over.
[[gnu::always_inline]] inline void MoveRun(Cursor& c, const char* s, std::size_t i, std::size_t length) {
  if (c.cap == 0 && c.w == i) {
    c.w += length;
    return;
  }
  std::memmove(c.out + c.w, s + i, length);
  c.w += length;
}

// Copies the run of ASCII bytes at s (at most n) to o and gives its length.
// wholeWords: o may take eight bytes past the run (o is in a buffer of its
// own, or eight or more bytes behind s); otherwise no byte past the run is
// written, which may still be a source byte not yet read.
[[gnu::noinline]] std::size_t CopyAsciiRun(char* o, const char* s, std::size_t n, bool wholeWords) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s + i, 8);
    std::uint64_t high = word & kHighBits;
    if (high == 0 || wholeWords) std::memcpy(o + i, &word, 8);
    if (high != 0) {
      auto ascii = static_cast<std::size_t>(__builtin_ctzll(high) >> 3);
      if (!wholeWords)
        for (std::size_t k = 0; k < ascii; ++k) o[i + k] = s[i + k];
      return i + ascii;
    }
  }
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) {
    o[i] = s[i];
    ++i;
  }
  return i;
}

// How far a run of ASCII and two-byte Latin-1 characters went: bytes read
// from the source, bytes written.
struct Run {
  std::size_t read;
  std::size_t written;
};

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;

// The high bit of each byte of x that is zero, exactly (no borrow reaches
// the next byte).
inline std::uint64_t ZeroBytes(std::uint64_t x) {
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// Where the next '<' followed by an 'm' in any case is, from from on; npos
// when there is none. Sixteen bytes at a time where the processor has it
// (every x86-64 does): most pages that declare nothing are read to the
// head's end, and most of their tags are not <meta.
std::size_t NextMetaTag(std::string_view head, std::size_t from) {
  std::size_t i = from;
#ifdef __SSE2__
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i m = _mm_set1_epi8('m');
  const __m128i lowerCase = _mm_set1_epi8(0x20);
  for (; i + 17 <= head.size(); i += 16) {
    const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(head.data() + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(head.data() + i + 1));
    const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(at, lt), _mm_cmpeq_epi8(_mm_or_si128(next, lowerCase), m));
    if (const auto hits = static_cast<unsigned>(_mm_movemask_epi8(both)); hits != 0)
      return i + static_cast<std::size_t>(__builtin_ctz(hits));
  }
#endif
  for (; i + 1 < head.size(); ++i)
    if (head[i] == '<' && (head[i + 1] | 0x20) == 'm') return i;
  return std::string_view::npos;
}

// The value given to name ("charset", "encoding") in a tag's text, in any
// case, as "name = value"; "" when there is none.
std::string ValueNamed(std::string_view tag, std::string_view name) {
  for (std::size_t equals = tag.find('='); equals != std::string_view::npos; equals = tag.find('=', equals + 1)) {
    std::size_t end = equals;
    while (end > 0 && (tag[end - 1] == ' ' || tag[end - 1] == '\t')) --end;
    if (end < name.size() || !StartsWithNoCase(tag.substr(end - name.size()), name)) continue;
    if (std::string label = ValueAfter(tag, end); !label.empty()) return label;
  }
  return std::string();
}

// Decodes UTF-8 from s (at most n bytes) to o while it holds only ASCII and
// Latin-1 characters in two bytes (C2 or C3 and a continuation byte) whose
// form is themselves, which most of a French or English page is; stops
// before anything else. Eight bytes at a time, without a branch on their
// mix: the lead bytes are found as bit masks and squeezed out. o takes
// whole words: it is in a buffer of its own, or eight or more bytes behind
// s, and stays so (a run never writes more than it reads).
[[gnu::noinline]] Run Latin1Run(char* o, const char* s, std::size_t n) {
  std::size_t i = 0;
  std::size_t w = 0;
  // A lead in a word's last byte: its continuation opens the next word
  // (carry), which becomes 0xC0 and above when the lead was C3 (c3).
  std::uint64_t carry = 0;
  std::uint64_t c3 = 0;
  for (; i + 8 <= n; i += 8) {
    // Sixteen bytes of ASCII at a time, as most of a page is.
    while (carry == 0 && i + 16 <= n) {
      std::uint64_t pair[2];
      std::memcpy(pair, s + i, 16);
      if (((pair[0] | pair[1]) & kHighBits) != 0) break;
      std::memcpy(o + w, pair, 16);
      i += 16;
      w += 16;
    }
    if (i + 8 > n) break;
    std::uint64_t word;
    std::memcpy(&word, s + i, 8);
    std::uint64_t high = word & kHighBits;
    if ((high | carry) == 0) {
      // ASCII, as most words of a page are.
      std::memcpy(o + w, &word, 8);
      w += 8;
      continue;
    }
    std::uint64_t leads = ZeroBytes((word & (kOnes * 0xFE)) ^ (kOnes * 0xC2));
    std::uint64_t continuations = ZeroBytes((word & (kOnes * 0xC0)) ^ (kOnes * 0x80));
    if (high != (leads | continuations) || continuations != ((leads << 8) | (carry << 7))) break;
    // Each continuation byte becomes the Latin-1 byte: after C3 it gains 0x40.
    std::uint64_t latin1 = word | ((word & (leads >> 7)) << 14) | (c3 << 6);
    // Not itself: U+0080 to U+00A0 (a blank) and the soft hyphen (nothing).
    std::uint64_t flipped = latin1 ^ kHighBits;
    std::uint64_t c1 = ~(((flipped & kLow7) + kOnes * 0x5F) | flipped) & kHighBits;
    std::uint64_t hyphen = ZeroBytes(latin1 ^ (kOnes * 0xAD));
    if (((c1 | hyphen) & continuations) != 0) break;
    carry = leads >> 63;
    c3 = carry & (word >> 56);
    // Squeezes the lead bytes out: the others from the highest, then the
    // lowest (most words have none or one) without a branch.
    std::uint64_t out = latin1;
    std::uint64_t lowest = leads & (~leads + 1);
    for (std::uint64_t rest = leads ^ lowest; rest != 0;) {
      unsigned top = 63u - static_cast<unsigned>(__builtin_clzll(rest));
      std::uint64_t below = (std::uint64_t{1} << (top - 7)) - 1;
      out = (out & below) | ((out >> 8) & ~below);
      rest ^= std::uint64_t{1} << top;
    }
    std::uint64_t below = (lowest >> 7) - 1;  // all ones without a lead
    out = (out & below) | ((out >> 8) & ~below);
    std::memcpy(o + w, &out, 8);
    // One bit a lead byte: the sum of the bytes (the machine's baseline has no popcount).
    w += 8 - static_cast<std::size_t>(((leads >> 7) * kOnes) >> 56);
  }
  // A lead whose continuation was not taken is read again with it.
  return {i - static_cast<std::size_t>(carry), w};
}

// The model's form of UTF-8 bytes, in place; an ill-formed sequence is a
// blank. strict: the bytes are UTF-8 only if they prove it: at the first
// ill-formed sequence (but a last character cut short after others, a body
// cut at its size limit) the text is left as it was and the answer is
// false. The source then stays whole, the text being written apart from
// its first byte that is not ASCII.
bool DecodeUtf8(std::string& text, bool strict) {
  const char* s = text.data();
  // Bodies and files are far below 2 GiB (their caps); ICU's macros count in int32_t.
  std::size_t n = std::min<std::size_t>(text.size(), INT32_MAX);
  const std::array<CLatin1Fold::Form, 256>& latin1 = Latin1Forms();
  std::string& own = Scratch();
  Cursor c{text.data(), 0, 0};
  bool multibyte = false;
  std::size_t i = 0;
  while (i < n) {
    // Eight bytes at a time while they are ASCII and Latin-1 letters; the
    // rest one character at a time.
    bool moved = false;
    if (c.cap != 0 || i - c.w >= 8) {
      Run run = Latin1Run(c.out + c.w, s + i, n - i);
      multibyte = multibyte || run.written < run.read;
      i += run.read;
      c.w += run.written;
      moved = run.read != 0;
    }
    if (moved) continue;
    {
      std::size_t run;
      if (c.cap == 0 && c.w == i) {
        run = AsciiRun(s + i, n - i);  // level with the source: nothing moves
      } else {
        run = CopyAsciiRun(c.out + c.w, s + i, n - i, c.cap != 0 || i - c.w >= 8);
      }
      c.w += run;
      i += run;
    }
    if (i >= n) break;
    // Strict, the source stays whole from its first byte that is not ASCII
    // on: what was read up to there is the same either way.
    if (strict && c.cap == 0) c = MakeRoom(own, c, 0, n - i);
    auto lead = static_cast<unsigned char>(s[i]);
    // Two bytes for a Latin-1 character, whose form is at most one byte: it
    // always has room.
    if ((lead == 0xC2 || lead == 0xC3) && i + 1 < n && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
      const CLatin1Fold::Form& form = latin1[((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu)];
      i += 2;
      c.out[c.w] = form.bytes[0];
      c.w += form.size;
      multibyte = true;
      continue;
    }
    auto at = static_cast<int32_t>(i);
    UChar32 cp;
    U8_NEXT(s, at, static_cast<int32_t>(n), cp);
    i = static_cast<std::size_t>(at);
    if (cp < 0) {
      // A lone last byte of a short text is no sign of UTF-8 ("caf\xE9").
      if (strict && (i < n || !multibyte)) return false;
      if (strict) break;
      cp = 0xFFFD;
    }
    multibyte = true;
    Put(own, c, CLatin1Fold::FormOf(static_cast<char32_t>(cp)), static_cast<char32_t>(cp), i, n);
  }
  Finish(text, own, c);
  return true;
}

// A single-byte set: each byte's character and form, worked out once per
// set from its converter; simple: a form of at most one byte, which always
// has room.
struct ByteTable {
  std::array<char32_t, 256> cps{};
  std::array<CLatin1Fold::Form, 256> forms{};
  std::array<bool, 256> simple{};
  bool asciiCompatible = true;
  /// From 0xA1 on, every byte but the soft hyphen is itself (windows-1252).
  bool latin1Upper = true;
};

std::mutex g_tableMutex;
std::map<std::string, std::shared_ptr<const ByteTable>> g_tables;

std::shared_ptr<const ByteTable> MakeTable(UConverter* converter) {
  auto table = std::make_shared<ByteTable>();
  for (int b = 0; b < 256; ++b) {
    char byte = static_cast<char>(b);
    UChar out[4];
    UErrorCode error = U_ZERO_ERROR;
    ucnv_reset(converter);
    int32_t n = ucnv_toUChars(converter, out, 4, &byte, 1, &error);
    char32_t cp = 0xFFFD;
    if (U_SUCCESS(error) && n == 1) cp = out[0];
    if (U_SUCCESS(error) && n == 2 && U16_IS_LEAD(out[0]) && U16_IS_TRAIL(out[1]))
      cp = static_cast<char32_t>(U16_GET_SUPPLEMENTARY(out[0], out[1]));
    auto index = static_cast<std::size_t>(b);
    table->cps[index] = cp;
    table->forms[index] = CLatin1Fold::FormOf(cp);
    table->simple[index] = !table->forms[index].combining && table->forms[index].size <= 1;
    if (b < 0x80 && cp != static_cast<char32_t>(b)) table->asciiCompatible = false;
    bool itself = table->forms[index].size == 1 && table->forms[index].bytes[0] == static_cast<char>(b);
    if (b >= 0xA1 && b != 0xAD && !itself) table->latin1Upper = false;
  }
  return table;
}

// The table of a single-byte set, null for a set of several bytes a character.
std::shared_ptr<const ByteTable> SingleByteTable(const std::string& charset) {
  std::lock_guard lock(g_tableMutex);
  if (auto found = g_tables.find(charset); found != g_tables.end()) return found->second;
  UErrorCode error = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(charset.c_str(), &error);
  std::shared_ptr<const ByteTable> table;
  if (U_SUCCESS(error) && converter != nullptr && ucnv_getMaxCharSize(converter) == 1 &&
      ucnv_getMinCharSize(converter) == 1) {
    table = MakeTable(converter);
  }
  if (converter != nullptr) ucnv_close(converter);
  g_tables.emplace(charset, table);
  return table;
}

// The length of the run of bytes at s (at most n) that are themselves:
// ASCII, and in a set whose upper half is Latin-1's from 0xA1 on
// (windows-1252), those too but the soft hyphen.
[[gnu::noinline]] std::size_t SameRun(const char* s, std::size_t n, bool latin1Upper) {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  // The bytes of a word that are not themselves, as high bits; without a
  // branch on the bytes, whose mix no predictor guesses.
  auto others = [latin1Upper](std::uint64_t word) {
    if (!latin1Upper) return word & kHighBits;
    std::uint64_t flipped = word ^ kHighBits;  // 0x80..0xA0 become 0x00..0x20, ASCII gets its high bit
    std::uint64_t c1 = (flipped - ones * 0x21) & ~flipped & kHighBits;
    std::uint64_t shy = word ^ (ones * 0xAD);
    return c1 | ((shy - ones) & ~shy & kHighBits);
  };
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    std::uint64_t a, b;
    std::memcpy(&a, s + i, 8);
    std::memcpy(&b, s + i + 8, 8);
    if ((others(a) | others(b)) != 0) break;
  }
  for (; i + 8 <= n; i += 8) {
    std::uint64_t a;
    std::memcpy(&a, s + i, 8);
    if (others(a) != 0) break;
  }
  for (; i < n; ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    bool same = b < 0x80 || (latin1Upper && b > 0xA0 && b != 0xAD);
    if (!same) break;
  }
  return i;
}

void DecodeSingleByte(std::string& text, const ByteTable& table) {
  const char* s = text.data();
  std::size_t n = text.size();
  std::string& own = Scratch();
  Cursor c{text.data(), 0, 0};
  for (std::size_t i = 0; i < n;) {
    if (table.asciiCompatible) {
      std::size_t run = SameRun(s + i, n - i, table.latin1Upper);
      MoveRun(c, s, i, run);
      i += run;
      if (i >= n) break;
    }
    auto b = static_cast<unsigned char>(s[i]);
    ++i;
    const CLatin1Fold::Form& form = table.forms[b];
    if (table.simple[b]) {
      c.out[c.w] = form.bytes[0];
      c.w += form.size;
    } else {
      Put(own, c, form, table.cps[b], i, n);
    }
  }
  Finish(text, own, c);
}

// Any other set, through ICU's converter, a block at a time, into a buffer
// of its own (the converter reads ahead of what it gives). False when the
// converter cannot be opened.
bool DecodeConverted(std::string& text, const std::string& charset) {
  UErrorCode error = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(charset.c_str(), &error);
  if (U_FAILURE(error) || converter == nullptr) return false;
  std::array<UChar, 16384> buffer;
  const char* source = text.data();
  const char* sourceEnd = source + text.size();
  std::string& own = Scratch();
  Cursor c = MakeRoom(own, Cursor{nullptr, 0, 1}, 0, text.size());
  UChar32 pendingLead = -1;
  auto put = [&](char32_t cp) {
    // Room for the bytes not yet converted and the block's characters.
    std::size_t left = static_cast<std::size_t>(sourceEnd - source) + 3 * buffer.size();
    Put(own, c, CLatin1Fold::FormOf(cp), cp, 0, left);
  };
  for (;;) {
    UChar* target = buffer.data();
    error = U_ZERO_ERROR;
    ucnv_toUnicode(converter, &target, buffer.data() + buffer.size(), &source, sourceEnd, nullptr, true, &error);
    for (UChar* p = buffer.data(); p < target; ++p) {
      UChar u = *p;
      if (pendingLead >= 0) {
        UChar32 lead = pendingLead;
        pendingLead = -1;
        if (U16_IS_TRAIL(u)) {
          put(static_cast<char32_t>(U16_GET_SUPPLEMENTARY(lead, u)));
          continue;
        }
        put(U' ');
      }
      if (U16_IS_LEAD(u)) {
        pendingLead = u;
        continue;
      }
      put(static_cast<char32_t>(u));
    }
    if (error != U_BUFFER_OVERFLOW_ERROR) break;
  }
  ucnv_close(converter);
  Finish(text, own, c);
  return true;
}

// The character set to read the bytes in; guessed: it is UTF-8 only because
// nothing named one (then the bytes must prove it).
std::string Choose(std::string_view bytes, std::string_view given, bool markup, bool& guessed) {
  guessed = false;
  if (std::string charset = Canonical(given); !charset.empty()) return charset;
  if (std::string charset = ByteOrderMark(bytes); !charset.empty()) return charset;
  if (markup) {
    if (std::string charset = DeclaredSet(CTextDecoder::DeclaredCharset(bytes)); !charset.empty()) return charset;
  }
  guessed = true;
  return kUtf8;
}

// Decodes the text in place from the named set.
void ConvertWith(std::string& text, const std::string& name) {
  if (name == kUtf8) {
    DecodeUtf8(text, false);
  } else if (std::shared_ptr<const ByteTable> table = SingleByteTable(name)) {
    DecodeSingleByte(text, *table);
  } else if (!DecodeConverted(text, name)) {
    DecodeSingleByte(text, *SingleByteTable(kWindows1252));
  }
}

}  // namespace

std::string CTextDecoder::CharsetOfContentType(std::string_view contentType) {
  std::string lower = AsciiLower(contentType);
  for (std::size_t at = lower.find("charset"); at != std::string::npos; at = lower.find("charset", at + 7)) {
    std::string label = ValueAfter(contentType, at + 7);
    if (!label.empty()) return label;
  }
  return std::string();
}

std::string CTextDecoder::DeclaredCharset(std::string_view text) {
  std::string_view head = text.substr(0, kDeclarationBytes);
  // Each tag is looked at alone, in any case: only "<?xml" (first) and
  // "<meta" count.
  auto tagAt = [head](std::size_t lt) { return head.substr(lt + 1, head.substr(lt + 1).find('>')); };
  if (head.substr(0, 5) == "<?xml") {
    if (std::string label = ValueNamed(tagAt(0), "encoding"); !label.empty()) return label;
  }
  for (std::size_t lt = NextMetaTag(head, 0); lt != std::string_view::npos; lt = NextMetaTag(head, lt + 1)) {
    if (!StartsWithNoCase(head.substr(lt + 1), "meta")) continue;
    if (std::string label = ValueNamed(tagAt(lt), "charset"); !label.empty()) return label;
  }
  return std::string();
}

std::string CTextDecoder::ChooseCharset(std::string_view bytes, std::string_view given, bool markup) {
  bool guessed = false;
  std::string charset = Choose(bytes, given, markup, guessed);
  if (guessed && !IsUtf8(bytes)) return kWindows1252;
  return charset;
}

bool CTextDecoder::LooksBinary(std::string_view bytes, std::string_view charset) {
  if (IsWide(charset)) return false;
  std::string_view block = bytes.substr(0, kBinaryProbeBytes);
  return std::memchr(block.data(), '\0', block.size()) != nullptr;
}

bool CTextDecoder::Decode(std::string& text, std::string_view given, bool markup, std::string* charsetUsed) {
  bool guessed = false;
  std::string charset = Choose(text, given, markup, guessed);
  if (LooksBinary(text, charset)) return false;
  // Read as UTF-8 at once when nothing named a set: bytes that are not
  // UTF-8 are then read again as windows-1252.
  if (!guessed || !DecodeUtf8(text, true)) {
    if (guessed) charset = kWindows1252;
    ConvertWith(text, charset);
  }
  if (charsetUsed != nullptr) *charsetUsed = charset;
  return true;
}

void CTextDecoder::Convert(std::string& text, std::string_view charset) {
  std::string name = Canonical(charset);
  ConvertWith(text, name.empty() ? std::string(kWindows1252) : name);
}
