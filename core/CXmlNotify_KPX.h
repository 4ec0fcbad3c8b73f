/// @brief CXmlNotify_KPX: the subscriber for the categoriser's change
/// messages: «<workspace><category type=add><id>12</id><name>Sport</name>
/// ...</category></workspace>».
#pragma once

#include "core/CXmlNotify.h"
#include "platform/Types.h"

#include <string>
#include <vector>

class CYVItem;
class CYVWorkSpace;

/// Read with the tag tokeniser and the plain attribute parser (values may
/// not hold blanks; a tag "<>" is skipped). What the elements do to the
/// categoriser's base is in the handlers.
class CXmlNotify_KPX : public CXmlNotify {
 public:
  /// The element whose text comes next (m_nField).
  enum : int { FIELD_NONE = 0, FIELD_NAME = 1, FIELD_ID = 2, FIELD_CONTENT = 3 };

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
};
