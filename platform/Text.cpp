/// @brief Latin-1 case and trimming, C-locale numbers.
#include "platform/Text.h"

#include <cctype>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace yv {
namespace {

// The static is initialised once, on the first call, even when several threads arrive together;
// the handle is never freed, so every caller shares it.
locale_t cLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

// Switches this thread to the C locale for the lifetime of the object.
class CLocaleScope {
 public:
  // uselocale affects the calling thread only and returns what was in force, which the destructor
  // puts back on every way out of the scope.
  CLocaleScope() : m_previous(uselocale(cLocale())) {}
  ~CLocaleScope() { uselocale(m_previous); }

 private:
  locale_t m_previous;
};

}  // namespace

void MakeLower(std::string& text) {
  for (char& c : text) c = Latin1Lower(c);
}

std::string ToLower(std::string_view text) {
  std::string out(text);
  MakeLower(out);
  return out;
}

void TrimLeftBlanks(std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  text.erase(0, first == std::string::npos ? text.size() : first);
}

void TrimRightBlanks(std::string& text) {
  std::size_t last = text.find_last_not_of(' ');
  text.erase(last == std::string::npos ? 0 : last + 1);
}

void TrimBlanks(std::string& text) {
  TrimRightBlanks(text);
  TrimLeftBlanks(text);
}

void TrimBlanksAndTabs(std::string& text) {
  std::size_t last = text.find_last_not_of(" \t");
  text.erase(last == std::string::npos ? 0 : last + 1);
  std::size_t first = text.find_first_not_of(" \t");
  text.erase(0, first == std::string::npos ? text.size() : first);
}

std::string VFormatC(const char* format, std::va_list args) {
  CLocaleScope scope;
  char small[256];
  std::va_list copy;
  // The first vsnprintf uses up the list it is given, so it gets a copy and args stays fresh for a
  // second pass.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  // n leaves out the closing zero: 255 characters still fit in small, 256 take the second pass
  // with a buffer of 257.
  if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
  std::vector<char> big(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), format, args);
  return std::string(big.data(), static_cast<std::size_t>(n));
}

std::string FormatC(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string out = VFormatC(format, args);
  va_end(args);
  return out;
}

int ParseInt(const char* text) {
  if (text == nullptr) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // The limit is 2147483648, one past INT_MAX, so that "-2147483648" still reaches INT_MIN;
    // without the sign it ends as INT_MAX. Further digits are consumed but cannot overflow the
    // long long.
    if (value > static_cast<long long>(INT_MAX) + 1) {  // clamp, and stop growing
      value = static_cast<long long>(INT_MAX) + 1;
    }
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

double ParseDouble(const char* text) {
  if (text == nullptr) return 0.0;
  // The locale goes in as an argument, so the thread's own needs no switch; "12,5" reads as 12.
  return strtod_l(text, nullptr, cLocale());
}

}  // namespace yv
