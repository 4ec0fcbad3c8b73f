/// @brief CLatin1Fold: the blocks of forms worked out from ICU, the combining
/// marks, and the character references.
#include "core/CLatin1Fold.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>
#include <unicode/utrans.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr std::size_t kPageBits = 8;
constexpr std::size_t kPages = (kLastCodePoint >> kPageBits) + 1;

struct Page {
  std::array<CLatin1Fold::Form, 1u << kPageBits> forms;
};

// The blocks worked out so far; each is made once, under the mutex, and
// kept for the process.
std::array<std::atomic<const Page*>, kPages> g_pages{};
std::mutex g_pageMutex;
// ICU's transliterator, used only under g_pageMutex (a transliterator is
// not to be shared between threads).
UTransliterator* g_latinAscii = nullptr;
bool g_latinAsciiTried = false;

constexpr CLatin1Fold::Form Bytes(std::string_view text) {
  CLatin1Fold::Form form;
  form.size = static_cast<std::uint8_t>(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) form.bytes[i] = text[i];
  return form;
}

constexpr CLatin1Fold::Form kBlank = Bytes(" ");
constexpr CLatin1Fold::Form kNothing{};

CLatin1Fold::Form Byte(char32_t cp) {
  CLatin1Fold::Form form;
  form.size = 1;
  form.bytes[0] = static_cast<char>(cp);
  return form;
}

// A Latin-1 character as the model holds it.
CLatin1Fold::Form Latin1Form(char32_t cp) {
  if (cp == 0xAD) return kNothing;  // the soft hyphen lies inside a word
  // A decoded C1 control is no character of a text, and a no-break space
  // separates words as a blank does (the ASCII controls stay as a Latin-1
  // page's bytes always have).
  if (cp == 0xA0 || (cp >= 0x80 && cp < 0xA0)) return kBlank;
  return Byte(cp);
}

UTransliterator* LatinAscii() {
  if (!g_latinAsciiTried) {
    g_latinAsciiTried = true;
    UErrorCode error = U_ZERO_ERROR;
    static const UChar kId[] = u"Latin-ASCII";
    g_latinAscii = utrans_openU(kId, -1, UTRANS_FORWARD, nullptr, 0, nullptr, &error);
    // Without ICU's data the characters outside Latin-1 are blanks.
    if (U_FAILURE(error)) g_latinAscii = nullptr;
  }
  return g_latinAscii;
}

// The plain form ICU's Latin-ASCII gives a character outside Latin-1, when
// it is one the model can hold: a letter's base letters, a punctuation
// mark's plain marks (never letters or digits, which would glue the
// neighbouring words to them: "TM" for U+2122).
CLatin1Fold::Form Transliterated(char32_t cp) {
  UTransliterator* latinAscii = LatinAscii();
  if (latinAscii == nullptr) return kBlank;
  UChar buffer[16];
  int32_t length = 0;
  U16_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(cp));
  int32_t limit = length;
  UErrorCode error = U_ZERO_ERROR;
  utrans_transUChars(latinAscii, buffer, &length, static_cast<int32_t>(std::size(buffer)), 0, &limit, &error);
  if (U_FAILURE(error) || length == 0 || length > 3) return kBlank;
  bool alphanumeric = u_isalnum(static_cast<UChar32>(cp)) != 0;
  std::string bytes;
  for (int32_t i = 0; i < length; ++i) {
    UChar c = buffer[i];
    if (c >= 0x100 || static_cast<char32_t>(c) == cp) return kBlank;  // nothing Latin-1 came of it
    if (!alphanumeric && u_isalnum(c)) return kBlank;
    CLatin1Fold::Form part = Latin1Form(c);
    bytes.append(part.bytes, part.size);
  }
  return bytes.empty() ? kBlank : Bytes(bytes);
}

CLatin1Fold::Form Compute(char32_t cp) {
  if (cp < 0x100) return Latin1Form(cp);
  if (cp > kLastCodePoint || (cp >= 0xD800 && cp <= 0xDFFF)) return kBlank;
  auto c = static_cast<UChar32>(cp);
  switch (u_charType(c)) {
    case U_FORMAT_CHAR:
      return kNothing;
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK: {
      CLatin1Fold::Form mark;
      mark.combining = true;
      return mark;
    }
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_CONTROL_CHAR:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
      return kBlank;
    default:
      return Transliterated(cp);
  }
}

const Page& PageOf(std::size_t index) {
  const Page* page = g_pages[index].load(std::memory_order_acquire);
  if (page != nullptr) return *page;
  std::lock_guard lock(g_pageMutex);
  page = g_pages[index].load(std::memory_order_relaxed);
  if (page == nullptr) {
    auto* made = new Page;
    char32_t first = static_cast<char32_t>(index << kPageBits);
    for (std::size_t i = 0; i < made->forms.size(); ++i) made->forms[i] = Compute(first + static_cast<char32_t>(i));
    g_pages[index].store(made, std::memory_order_release);
    page = made;
  }
  return *page;
}

const UNormalizer2* Composition() {
  static const UNormalizer2* nfc = [] {
    UErrorCode error = U_ZERO_ERROR;
    const UNormalizer2* n = unorm2_getNFCInstance(&error);
    return U_SUCCESS(error) ? n : nullptr;
  }();
  return nfc;
}

// Numeric references from 128 to 159 name windows-1252's characters, as
// pages written in that set mean them.
char32_t Windows1252(char32_t cp) {
  static const std::array<char32_t, 32> table = [] {
    std::array<char32_t, 32> t{};
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("windows-1252", &error);
    for (std::size_t i = 0; i < t.size(); ++i) {
      t[i] = static_cast<char32_t>(0x80 + i);
      if (converter == nullptr) continue;
      char byte = static_cast<char>(0x80 + i);
      UChar out[2];
      UErrorCode e = U_ZERO_ERROR;
      int32_t n = ucnv_toUChars(converter, out, 2, &byte, 1, &e);
      if (U_SUCCESS(e) && n == 1) t[i] = out[0];
    }
    if (converter != nullptr) ucnv_close(converter);
    return t;
  }();
  return cp >= 0x80 && cp < 0xA0 ? table[cp - 0x80] : cp;
}

// The references of the filter's table that name a capital give its small
// letter (\xC8 \xC9 \xCA \xCE), which the filter then folds: "&Eacute;cole"
// is "ecole", the word peers' profiles hold, by its name as by its number.
char32_t TableLetter(char32_t cp) {
  switch (cp) {
    case 0xC8:
    case 0xC9:
    case 0xCA:
    case 0xCE:
      return cp + 0x20;
    default:
      return cp;
  }
}

struct NamedReference {
  const char* name;
  char32_t first;
  char32_t second;
};
constexpr NamedReference kNamedReferences[] = {
#include "core/HtmlEntities.inc"
};

bool IsDigit(char c, bool hex) {
  if (c >= '0' && c <= '9') return true;
  return hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

const CLatin1Fold::Form& CLatin1Fold::FormOf(char32_t cp) {
  if (cp > kLastCodePoint) return kBlank;
  return PageOf(cp >> kPageBits).forms[cp & ((1u << kPageBits) - 1)];
}

void CLatin1Fold::Append(std::string& out, char32_t cp) {
  const Form& form = FormOf(cp);
  if (!form.combining) {
    out.append(form.bytes, form.size);
    return;
  }
  if (out.empty() || Composition() == nullptr) return;
  auto previous = static_cast<unsigned char>(out.back());
  UChar32 accented = unorm2_composePair(Composition(), previous, static_cast<UChar32>(cp));
  if (accented >= 0xC0 && accented <= 0xFF && accented != 0xD7 && accented != 0xF7) {
    out.back() = static_cast<char>(accented);
  }
}

std::size_t CLatin1Fold::MatchReference(std::string_view text, std::size_t at, char32_t (&cps)[2]) {
  if (at >= text.size() || text[at] != '&') return 0;
  std::size_t limit = std::min(text.size(), at + kLongestReference + 1);
  std::size_t i = at + 1;
  cps[1] = 0;
  if (i < limit && text[i] == '#') {
    ++i;
    bool hex = i < limit && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    std::size_t digits = i;
    char32_t value = 0;
    for (; i < limit && IsDigit(text[i], hex); ++i) {
      char c = text[i];
      unsigned digit = c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>((c | 0x20) - 'a' + 10);
      // Past the last code point the number names nothing; it is still read to its end.
      if (value <= kLastCodePoint) value = value * (hex ? 16 : 10) + digit;
    }
    if (i == digits || i - digits > 8 || i >= limit || text[i] != ';') return 0;
    value = TableLetter(Windows1252(value));
    // A reference to a control is no text ("&#1;"), nor one to no character.
    bool control = (value < 0x20 && value != '\t' && value != '\n' && value != '\r') || value == 0x7F;
    cps[0] = control || value > kLastCodePoint || (value >= 0xD800 && value <= 0xDFFF) ? U' ' : value;
    return i - at + 1;
  }
  std::size_t start = i;
  while (i < limit && IsNameChar(text[i])) ++i;
  if (i == start || i >= limit || text[i] != ';') return 0;
  std::string_view name = text.substr(start, i - start);
  const NamedReference* end = std::end(kNamedReferences);
  const NamedReference* hit = std::lower_bound(std::begin(kNamedReferences), end, name,
                                               [](const NamedReference& r, std::string_view n) { return r.name < n; });
  if (hit == end || hit->name != name) return 0;
  cps[0] = TableLetter(hit->first);
  cps[1] = hit->second;
  return i - at + 1;
}

void CLatin1Fold::DecodeReferences(std::string& text) {
  std::size_t amp = text.find('&');
  if (amp == std::string::npos) return;
  std::string out;
  std::size_t copied = 0;
  for (; amp != std::string::npos; amp = text.find('&', amp + 1)) {
    char32_t cps[2];
    std::size_t length = MatchReference(text, amp, cps);
    if (length == 0) continue;
    if (out.empty()) out.reserve(text.size());
    out.append(text, copied, amp - copied);
    Append(out, cps[0]);
    if (cps[1] != 0) Append(out, cps[1]);
    copied = amp + length;
    amp = copied - 1;
  }
  if (copied == 0) return;
  out.append(text, copied, std::string::npos);
  text = std::move(out);
}
