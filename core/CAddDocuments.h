/// @brief CAddDocuments: the entry points that start the acquisition workers.
#pragma once

#include <string>
#include <vector>

class CYVDocument;
class CYVItem;
class CYVQuery;
class CYVWorkSpace;

/// A class without state that groups the static entry points of the
/// acquisition workers. Each returns at once; the worker reports only
/// through notifications to the base's main window.
class CAddDocuments {
 public:
  CAddDocuments() = default;
  CAddDocuments(const CAddDocuments&) = default;
  CAddDocuments& operator=(const CAddDocuments&) = default;
  virtual ~CAddDocuments() = default;

  /// Acquires a batch of new documents, each with its address set: the
  /// pointers are copied from the caller's list, whose object stays the
  /// caller's; the documents pass to the worker, which files them in the
  /// base or frees them, so the caller must not use them afterwards. origin
  /// becomes each document's origin; category (may be null) receives them;
  /// a query's batch must have been counted in its m_nPending by the caller.
  static bool GoAddDocuments(std::vector<CYVDocument*>* documents, const std::string& origin, CYVWorkSpace* base,
                             CYVItem* category, CYVQuery* query);
};
