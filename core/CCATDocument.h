/// @brief CCATDocument: a document handed to the categoriser, and the
/// document item of its base that it may stand for.
#pragma once

#include <string>

class CYVDocument;

/// A value: the document item it stands for (not owned, none at
/// construction), its identifier ("0" at construction), address, title and
/// content. Member-wise copy. A caller that wants a document of the base
/// filed or scored sets m_pDoc to one of the base's documents (found, for
/// instance, by identifier in CCATWorkSpace::m_pWorkSpace).
class CCATDocument {
 public:
  CCATDocument() = default;
  CCATDocument(const CCATDocument&) = default;
  CCATDocument& operator=(const CCATDocument&) = default;
  virtual ~CCATDocument() = default;

  const std::string& GetID() const { return m_strID; }
  void SetID(const std::string& id) { m_strID = id; }
  const std::string& GetURL() const { return m_strURL; }
  void SetURL(const std::string& url) { m_strURL = url; }
  const std::string& GetTitle() const { return m_strTitle; }
  void SetTitle(const std::string& title) { m_strTitle = title; }
  const std::string& GetContent() const { return m_strContent; }
  void SetContent(const std::string& content) { m_strContent = content; }
  CYVDocument* GetYVDoc() const { return m_pDoc; }

  CYVDocument* m_pDoc = nullptr;
  std::string m_strID = "0";
  std::string m_strURL;
  std::string m_strTitle;
  std::string m_strContent;
};
