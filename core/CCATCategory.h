/// @brief CCATCategory: a category of the categoriser's base as its callers see it.
#pragma once

#include <string>

class CCATDocument;
class CYVCenterOfInterest;

/// A value: the category item it stands for (not owned), its name and its
/// identifier in decimal. Member-wise copy.
class CCATCategory {
 public:
  CCATCategory() = default;
  CCATCategory(const CCATCategory&) = default;
  CCATCategory& operator=(const CCATCategory&) = default;
  virtual ~CCATCategory() = default;

  const std::string& GetID() const { return m_strID; }
  void SetID(const std::string& id) { m_strID = id; }
  const std::string& GetName() const { return m_strName; }
  void SetName(const std::string& name) { m_strName = name; }
  /// Nothing is added through a description: false.
  bool AddCategory(CCATCategory* category);
  bool AddDocument(CCATDocument* document);

  CYVCenterOfInterest* m_pCategory = nullptr;
  std::string m_strName;
  std::string m_strID;
};
