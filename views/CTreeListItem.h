/// @brief CTreeListItem: the record of one row of a tree list (its column
/// texts in one string, its path, the item it offers), and the pure rules of
/// the tree list: the natural order of its sorts, its scroll steps and the
/// fitting of a text into a cell.
#pragma once

#include <QColor>

#include <functional>
#include <string>

class CYVItem;

class CTreeListItem {
 public:
  CTreeListItem();

  /// Column n: the text between the n-th and the (n+1)-th separator; empty
  /// beyond the last one.
  std::string GetColumnText(int n) const;
  /// Column n takes the text; missing columns come as empty ones, the
  /// other columns keep their texts.
  void SetColumnText(int n, const std::string& text);

  static constexpr char m_cSeparator = static_cast<char>(0xB6);

  std::string m_strColumns;
  /// The row stands for something already in the base.
  bool m_bImported = false;
  /// A folder's path or a document's address.
  std::string m_strPath;
  /// The item the row offers, owned by the row until it is imported.
  CYVItem* m_pItem = nullptr;
  bool m_bBold = false;
  /// The text colour: the window-text colour.
  QColor m_crText;
  /// The base item (a category) that a row marked "already in the base"
  /// stands for; never owned. Rows below it go there.
  CYVItem* m_pKnownItem = nullptr;
};

namespace treelist {

/// Compares two texts in natural order: the parts before their first digit
/// case-sensitively, then the digit runs as numbers (of any length), and
/// otherwise case-insensitively. Negative, 0 or positive; bDescending
/// reverses the sign.
int NaturalCompare(const std::string& a, const std::string& b, bool bDescending);

/// The requests of the horizontal scroll bar.
enum class ScrollRequest { LineLeft, LineRight, PageLeft, PageRight, Thumb, LeftEnd, RightEnd };
/// The new position of a scroll request: position the current one (the
/// thumb's for Thumb), limit the range's end, page the client width.
int ScrollStep(ScrollRequest request, int position, int limit, int page);

/// The text as it fits a cell: while wider than the cell less 8 pixels the
/// last character goes; when any went, one more goes and "..." follows.
/// Empty for a cell narrower than 4 pixels. width measures a text.
std::string FitText(const std::string& text, int cellWidth, const std::function<int(const std::string&)>& width);

}  // namespace treelist
