/// @brief CTreeListItem: the row record and the tree list's pure rules.
#include "views/CTreeListItem.h"

#include "views/CNameOrder.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>

// Keeps a row's column texts in one separated string, and works out sort order, scroll positions
// and shortened cell texts. Both column methods find a column by counting separators from the
// start, so reading and writing agree on its place. The treelist functions keep no state: the
// caller passes in the position, the range or the measuring function.
CTreeListItem::CTreeListItem() : m_crText(QGuiApplication::palette().color(QPalette::WindowText)) {}

std::string CTreeListItem::GetColumnText(int n) const {
  std::size_t start = 0;
  for (int i = 0; i < n; ++i) {
    std::size_t next = m_strColumns.find(m_cSeparator, start);
    if (next == std::string::npos) return {};
    start = next + 1;
  }
  std::size_t end = m_strColumns.find(m_cSeparator, start);
  return m_strColumns.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// With | for the separator, column 2 set to x turns a into a||x, while column 1 turns a|b|c into
// a|x|c. The text must hold no separator, or the columns after it would shift.
void CTreeListItem::SetColumnText(int n, const std::string& text) {
  const auto separators = static_cast<int>(std::count(m_strColumns.begin(), m_strColumns.end(), m_cSeparator));
  if (separators < n) {
    m_strColumns.append(static_cast<std::size_t>(n - separators), m_cSeparator);
    m_strColumns += text;
    return;
  }
  std::size_t start = 0;
  for (int i = 0; i < n; ++i) start = m_strColumns.find(m_cSeparator, start) + 1;
  std::size_t end = m_strColumns.find(m_cSeparator, start);
  m_strColumns.replace(start, end == std::string::npos ? std::string::npos : end - start, text);
}

namespace treelist {

namespace {
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

/// The text before the first digit, and the digit run that starts there.
void split(const std::string& text, std::string& head, std::string& run) {
  const auto first = std::find_if(text.begin(), text.end(), isDigit);
  head.assign(text.begin(), first);
  run.assign(first, std::find_if_not(first, text.end(), isDigit));
}

/// Two digit runs as numbers: leading zeros dropped, then by length, then by digits.
int compareNumbers(std::string a, std::string b) {
  // A run of zeros gives npos, which min turns into the whole length: 000 becomes empty and equals
  // 0.
  a.erase(0, std::min(a.find_first_not_of('0'), a.size()));
  b.erase(0, std::min(b.find_first_not_of('0'), b.size()));
  // img9 comes before img10, as one digit is fewer than two; nothing is converted to an integer,
  // so a long run cannot overflow.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
}  // namespace

int NaturalCompare(const std::string& a, const std::string& b, bool bDescending) {
  std::string headA, runA, headB, runB;
  split(a, headA, runA);
  split(b, headB, runB);
  int result = 0;
  if (runA.empty() && runB.empty()) {
    result = CNameOrder::Compare(a, b);
  } else if (headA == headB) {
    result = compareNumbers(runA, runB);
    // a07 and a7 tie as numbers, as do a1b and a1c; the whole texts then decide.
    if (result == 0) result = CNameOrder::Compare(a, b);
  } else {
    result = CNameOrder::Compare(a, b);
  }
  return bDescending ? -result : result;
}

int ScrollStep(ScrollRequest request, int position, int limit, int page) {
  const int last = std::max(0, limit - 1);
  auto bound = [last](int p) { return std::clamp(p, 0, last); };
  switch (request) {
    case ScrollRequest::LineLeft:
      return bound(position - 6);
    case ScrollRequest::LineRight:
      return bound(position + 6);
    case ScrollRequest::PageLeft:
      return bound(position - page);
    case ScrollRequest::PageRight:
      return bound(position + page);
    case ScrollRequest::Thumb:
      if (position <= 0) return 0;
      // Goes to the next multiple of 6 above: 12 and 13 both give 18; with last at 200, 199 gives
      // 200.
      return std::min((position / 6 + 1) * 6, last);
    case ScrollRequest::LeftEnd:
      return 0;
    case ScrollRequest::RightEnd:
      return last;
  }
  return position;
}

std::string FitText(const std::string& text, int cellWidth, const std::function<int(const std::string&)>& width) {
  if (text.empty() || cellWidth < 4) return {};
  std::string fitted = text;
  bool cut = false;
  // At 6 pixels a character, a 50-pixel cell allows 42: Documents shrinks to Documen, then loses
  // one more for the dots. In cells of 4 to 7 pixels the limit is negative, so just the dots
  // remain.
  while (!fitted.empty() && width(fitted) > cellWidth - 8) {
    fitted.pop_back();
    cut = true;
  }
  if (cut) {
    if (!fitted.empty()) fitted.pop_back();
    fitted += "...";
  }
  return fitted;
}

}  // namespace treelist
