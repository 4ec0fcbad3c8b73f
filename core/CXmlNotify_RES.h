/// @brief CXmlNotify_RES: the subscriber for a search engine's result list,
/// records of an element "url" and an element "redir" in CDATA sections and
/// an element "cost" whose text chooses between them.
#pragma once

#include "core/CXmlNotify.h"

#include <string>

class CXmlNotify_RES : public CXmlNotify {
 public:
  void OnElementStart(std::string& name) override;
  void OnAttribute(std::string& name, std::string& value) override;
  void OnElementValue(std::string& text) override;
  void OnElementEnd(std::string& name) override;
  /// The tag tokeniser with CDATA sections, reported as the attribute
  /// "CDATA"; a tag "<>" ends the list.
  int ReadNextNode(const std::string& text, std::size_t& pos, std::string& token) override;
  void End(int depth) override;

  /// The last url and redir read; a record without its own keeps the previous one's.
  std::string m_strUrl;
  std::string m_strRedir;
  bool m_bUrl = false;
  bool m_bRedir = false;
  bool m_bCost = false;
  bool m_bCData = false;
};
