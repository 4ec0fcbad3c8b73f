/// @brief CXmlNotify_KPX: the subscriber for the categoriser's change
/// messages: «<workspace><category type=add><id>12</id><name>Sport</name>
/// ...</category></workspace>».
#pragma once

#include "core/CXmlNotify.h"
#include "platform/Types.h"

#include <string>
#include <unordered_set>
#include <vector>

class CYVItem;
class CYVWorkSpace;

/// Read with the tag tokeniser and the plain attribute parser (values may
/// not hold blanks; a tag "<>" is skipped).
///
/// Each "category" and "document" element opens a new item; an "id" that
/// names an item of the base puts that item in its place, so that the
/// element changes an existing item. When the element closes, its pending
/// change (the "type" attribute: add, del, modify) is applied with respect
/// to the item open below it, its parent. Every step is reported to
/// m_hWndLog with WM_YV_CATEGORIZER_LOG.
///
/// Ownership: an element's own new item belongs to this subscriber until
/// an add appends it to the base; one that is replaced by an existing item,
/// refused, or closed with another change is freed (after its sons, which
/// are items of the base, are detached from it). Items of the base are
/// never freed here.
class CXmlNotify_KPX : public CXmlNotify {
 public:
  /// The element whose text comes next (m_nField).
  enum : int { FIELD_NONE = 0, FIELD_NAME = 1, FIELD_ID = 2, FIELD_CONTENT = 3 };

  CXmlNotify_KPX() = default;
  /// Frees the new items of elements that never closed.
  ~CXmlNotify_KPX() override;

  void OnElementStart(std::string& name) override;
  void OnAttribute(std::string& name, std::string& value) override;
  void OnElementValue(std::string& text) override;
  void OnElementEnd(std::string& name) override;
  int ReadNextNode(const std::string& text, std::size_t& pos, std::string& token) override;
  void End(int depth) override;

  CYVWorkSpace* m_pWorkSpace = nullptr;
  /// The window that receives the log lines.
  HWND m_hWndLog = 0;
  /// The items open at this point of the message, innermost last.
  std::vector<CYVItem*> m_lstOpen;
  int m_nField = FIELD_NONE;

 private:
  CYVItem* OpenItem() const { return m_lstOpen.empty() ? nullptr : m_lstOpen.back(); }
  bool IsOwn(CYVItem* item) const { return m_setOwn.count(item) != 0; }
  void Open(CYVItem* item);
  /// Detaches the sons of one of the elements' own items, then frees it.
  void FreeOwn(CYVItem* item);
  /// Appends an own item to the base's arrays, where the base owns it.
  void Append(CYVItem* item);
  void ApplyAdd(CYVItem* item, CYVItem* parent);
  void Log(const std::string& line);

  /// The elements' own new items, not (yet) in the base.
  std::unordered_set<CYVItem*> m_setOwn;
};
