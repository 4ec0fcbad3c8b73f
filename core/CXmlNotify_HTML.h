/// @brief CXmlNotify_HTML: the subscriber for web pages: text, title, meta
/// description and keywords, anchors, frames and refresh targets.
#pragma once

#include "core/CXmlNotify.h"

#include <string>

class CXmlNotify_HTML : public CXmlNotify {
 public:
  void OnElementStart(std::string& name) override;
  void OnAttribute(std::string& name, std::string& value) override;
  void OnElementValue(std::string& text) override;
  void OnElementEnd(std::string& name) override;
  /// The tag tokeniser; a tag "<>" ends the page.
  int ReadNextNode(const std::string& text, std::size_t& pos, std::string& token) override;
  /// Reads the first frame or refresh target into this subscriber.
  void End(int depth) override;

  std::string m_strTitle;
  std::string m_strDescription;
  std::string m_strKeywords;
  /// What the current start tag is; each start tag clears them all.
  bool m_bFrame = false;
  bool m_bMeta = false;
  bool m_bRefresh = false;
  bool m_bAnchor = false;
  bool m_bTitle = false;
  bool m_bDescription = false;
  bool m_bKeywords = false;

 protected:
  /// The keywords are filtered when they are taken (not on a dialog page).
  bool m_bFilterKeywords = true;
};
