/// @brief CHttpQuery: one HTTP request for a page (GET or form POST), the
/// kind of answer expected, and the rules that turn the links of a result
/// page into document addresses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CHttpQuery {
 public:
  enum Method : std::int32_t {
    GET = 0,
    POST = 1,  ///< form-encoded body; any other value makes the reader open nothing
  };

  /// How the target address is taken from a result link.
  class UrlExtractor {
   public:
    /// The target for the link; an empty result drops the link. Mode 0 gives
    /// the link, mode 1 the value of the parameter m_strParam (name compared
    /// without case, value not decoded), mode 2 the link from m_strMarker on
    /// with every marker replaced by m_strReplace when that is not empty.
    /// A result that would name a local file (see IsLocalAddress) is dropped
    /// too: result links come from web pages, and a page must not be able to
    /// make the reader open a file of this machine.
    std::string ExtractUrl(const std::string& link) const;

    /// 0 the link itself, 1 a named parameter of the link, 2 from a marker on.
    int m_nMode = 0;
    std::string m_strParam;
    std::string m_strMarker;
    std::string m_strReplace;
  };

  CHttpQuery(const char* url, Method method, int answerKind);

  /// Letters and digits kept, a space as "+", "-_.*" kept, every other byte
  /// as "%" and two upper-case hexadecimal digits.
  static std::string UrlEncode(const char* text);

  /// Appends an already encoded parameter, after "&" when there are some.
  void AddParameter(const char* text);
  /// Appends name=value with the value encoded.
  void AddParameter(const char* name, const char* value);
  void AddParameter(const char* name, int value);
  /// For a GET with parameters: moves them into the address after "?" (or
  /// "&" when it has a query already). A POST keeps them as its body.
  void PrepareForQuerying();

  void AddAcceptedWords(const char* word);
  void AddAcceptedWords(const std::vector<std::string>* words);
  void AddRejectedWords(const char* word);
  void AddRejectedWords(const std::vector<std::string>* words);

  /// The result-link filter: the lower-cased link contains one accepted word
  /// (or none are given) and no rejected word. Plain substring tests, so the
  /// words are given in lower case.
  bool AcceptsLink(const std::string& link) const;

  /// True when the address names a local file: once a leading "http://" is
  /// dropped (as the reader and documents store addresses), it begins with
  /// "/". Only absolute paths are local files; everything else is a web
  /// address.
  static bool IsLocalAddress(const std::string& address);
  /// Drops the "#fragment" of a web address, in place: it names a place in
  /// a page, not another page, so a document's address never holds one. A
  /// local path keeps its "#", which is part of a file's name.
  static void DropFragment(std::string& address);

  Method m_nMethod;
  /// 32 (YVDOC_RESULTLIST) for a result list; any other value for a page.
  int m_nAnswerKind;
  std::string m_strURL;
  /// name=value pairs joined by "&", already encoded.
  std::string m_strParams;
  std::vector<std::string> m_lstAccepted;
  std::vector<std::string> m_lstRejected;
  UrlExtractor m_extractor;
};
