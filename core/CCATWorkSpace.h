/// @brief CCATWorkSpace: the categoriser interface, a base of its own used
/// as an automatic classifier of documents.
#pragma once

#include "platform/Types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CCATCategory;
class CCATDocument;
class CYVItem;
class CYVWorkSpace;

/// Keeps categories and documents in a base of its own, files a document
/// under its best category, scores a document against every category and
/// applies change messages. Runs on the caller's thread; a categoriser and
/// its base are used by one thread at a time.
///
/// Copies share the base, and the last of them to go destroys it.
class CCATWorkSpace {
 public:
  /// A new empty base (without a root until Load).
  CCATWorkSpace();
  CCATWorkSpace(const CCATWorkSpace&) = default;
  CCATWorkSpace& operator=(const CCATWorkSpace&) = default;
  virtual ~CCATWorkSpace();

  /// Loads the base file at path; a base left without a root gets one
  /// named "Racine". True when the base's Load read a base (1 or more).
  bool Load(const char* path);
  /// Saves the base as folder + "/BaseYV.yvs"; true when it was written.
  bool Save(const char* folder);
  /// Applies the change message read from path: an absolute path is a
  /// file; a relative one names a file of the base's folder (the folder of
  /// the last Load or Save) when there is one there, and a web address
  /// otherwise. True when the message was read and parsed.
  bool ParseXML(const char* path);
  /// Recomputes the profiles.
  void ComputeCategories();
  /// Files the document item under its best category (with profile update)
  /// and describes that category (the caller frees it); 0 without a
  /// document item of this base or without a best category.
  CCATCategory* AddDocument(CCATDocument* document);
  /// The same best category, without filing.
  CCATCategory* Categorize(CCATDocument* document);
  /// Each category's identifier with its similarity to a document profiled
  /// from the title and the content (the caller frees the map).
  std::map<int, int>* CategorizeMap(CCATDocument* document);
  /// Marks the document (DelCategory: the category, and with bRecursive
  /// what lies below it) with that decimal identifier deleted, then with
  /// bUpdate recomputes the profiles. False when the identifier names no
  /// item of that kind.
  bool DelDocument(const std::string& id, bool bUpdate);
  bool DelCategory(const std::string& id, bool bRecursive, bool bUpdate);
  /// Not offered: 0.
  CCATCategory* CreateCategory(std::vector<std::string>& names);

  /// The base, owned together with the copies of this categoriser.
  CYVWorkSpace* m_pWorkSpace = nullptr;
  /// The window that receives the log lines of change messages; 0 for none.
  HWND m_hWndLog = 0;

 private:
  struct CShared;
  CCATCategory* Describe(CYVItem* category);
  bool IsDocumentOfBase(CCATDocument* document);
  bool Delete(const std::string& id, std::int32_t type, bool bRecursive, bool bUpdate);

  std::shared_ptr<CShared> m_pShared;
};
