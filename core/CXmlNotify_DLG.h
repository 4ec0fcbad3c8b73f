/// @brief CXmlNotify_DLG: the subscriber for a page of check boxes, which
/// reads it as a web page and collects the label of each checked row.
#pragma once

#include "core/CXmlNotify_HTML.h"

#include <string>
#include <vector>

class CXmlNotify_DLG : public CXmlNotify_HTML {
 public:
  CXmlNotify_DLG();

  void OnElementStart(std::string& name) override;
  void OnAttribute(std::string& name, std::string& value) override;
  void OnElementValue(std::string& text) override;
  void OnElementEnd(std::string& name) override;
  /// The tag tokeniser; a tag "<>" is skipped.
  int ReadNextNode(const std::string& text, std::size_t& pos, std::string& token) override;

  /// The labels of the rows with a check box, each " : " + its texts.
  std::vector<std::string> m_lstChecks;
  bool m_bInput = false;
  /// A check box was met in this row: its texts form the label.
  bool m_bInCheck = false;
  std::string m_strCheck;
};
