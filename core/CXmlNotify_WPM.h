/// @brief CXmlNotify_WPM: the subscriber for the web-pages plug-in's data
/// file, a tree of "category" and "link" elements read into new items.
#pragma once

#include "core/CXmlNotify.h"

#include <string>
#include <vector>

class CYVCenterOfInterest;
class CYVItem;
class CYVWorkSpace;

/// «<category name=Sites><link name=Home>host/index.html</link></category>»:
/// a category holds categories and links, the attribute "name" names an
/// item, the text of a link is its address. The items are made for the base
/// but not added to it.
///
/// Ownership: the tree in m_pResult (the outermost category once a category
/// was closed inside it) passes to the caller. Every other item this
/// subscriber made (a file whose outermost category holds only links, items
/// left open by an unbalanced file) is freed once the file is read.
class CXmlNotify_WPM : public CXmlNotify {
 public:
  CXmlNotify_WPM() = default;
  ~CXmlNotify_WPM() override;

  void OnElementStart(std::string& name) override;
  void OnAttribute(std::string& name, std::string& value) override;
  void OnElementValue(std::string& text) override;
  void OnElementEnd(std::string& name) override;
  /// The tag tokeniser with the plain attribute parser; a tag "<>" is skipped.
  int ReadNextNode(const std::string& text, std::size_t& pos, std::string& token) override;
  void End(int depth) override;

  /// The base the items are made for; set by the caller before parsing.
  CYVWorkSpace* m_pWorkSpace = nullptr;
  /// The tree read; 0 until a category is closed inside another.
  CYVCenterOfInterest* m_pResult = nullptr;
  /// The items open at this point of the file, innermost last.
  std::vector<CYVItem*> m_lstOpen;

 private:
  /// Frees the items made that are not in the tree of m_pResult.
  void FreeLeftOver();

  std::vector<CYVItem*> m_lstMade;
};
