/// @brief CYVDocument: a web page or local file of the base, its profile
/// built from its text, and the keyword tests of queries and searches.
#pragma once

#include "core/CHttpTransport.h"
#include "core/CYVItem.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CYVQuery;

/// Document kinds (CYVDocument::m_nDocType), and the reader's answer kinds.
enum : std::int32_t {
  YVDOC_OTHER = 0,
  YVDOC_HTML = 1,
  YVDOC_WORD = 2,
  YVDOC_TEXT = 4,
  YVDOC_PDF = 8,
  YVDOC_IMAGE = 16,       ///< only from a download's content type
  YVDOC_RESULTLIST = 32,  ///< a request whose answer is a result list
};

/// Sharing modes (CYVDocument::m_nSharing).
enum : std::int32_t {
  YVSHARE_PUBLIC = 0,   ///< given to every peer
  YVSHARE_PRIVATE = 1,  ///< never given
  YVSHARE_LISTED = 2,   ///< given only to the users of m_lstShared
};

/// Keyword syntax (query equations, local searches): words separated by
/// blanks; "+word" is required, "-word" excluded, any other word optional;
/// in the content test a trailing "*" stands for every longer word that
/// begins with it. The title is the item's name, the summary its comment.
class CYVDocument : public CYVItem {
 public:
  explicit CYVDocument(CYVWorkSpace* base);
  ~CYVDocument() override;

  /// With bRemote, asks the program to fetch it from its owner; otherwise
  /// re-reads it from its address. Always true.
  bool Update(bool bRemote, bool bThread) override;

  /// The "document" element: address, origin, kind, sharing and length, the
  /// item part, the users it is shared with and sent to, and its links.
  void Save(CYVTextWriter& file) override;
  void LoadXML(const CYVXmlElement& element) override;

  /// Drops a leading "http://" (lower case) and a web address's "#fragment"
  /// from the caller's string, then takes it as the address when every byte
  /// lies from 32 to 127; otherwise the address stays as it was.
  void SetURL(std::string& url);
  void SetURL(const char* url);
  /// Profiles the text: appends a blank to the caller's text, cuts it at
  /// every blank (byte 32 only) and adds each non-empty piece as AddWord
  /// does (the caller's text is not lower-cased); m_nLength becomes the
  /// number of pieces. Always true.
  bool BuildProfile(std::string& text);
  /// Lower-cases the caller's word in place, then counts it in the profile.
  /// False, nothing added, for an empty word, a stop word, or a word that
  /// the saved vocabulary could not carry (a byte of 0x20 or less, "#", "$").
  bool AddWord(std::string& word);
  /// Adds each comma-separated keyword as one word (trimmed, inner blanks as
  /// "_"), emptying the caller's string.
  void AddKeywords(std::string& keywords);
  /// Hands every linked page, as a new document, to the acquisition workers,
  /// filed under this document (and counted in the query's batches).
  void AddHyperlinks(const std::string& origin, CYVQuery* query);
  /// Whether the address answers a GET with a status below 400 or of 600
  /// and more; false with no answer.
  bool IsInternetFile();
  /// What that test met: the answer's status, or why none came.
  struct CReachability {
    bool bAnswered = false;
    long nStatus = 0;
    EHttpFailure eFailure = EHttpFailure::kNone;
    bool Reachable() const { return bAnswered && (nStatus < 400 || nStatus >= 600); }
  };
  CReachability ProbeInternetFile();

  /// Parses an equation: lower case, accents folded, double quotes as
  /// blanks, cut at blanks; appends each word to its list.
  static void HasKeywordsBuildList(const std::string& equation, std::vector<std::string>& optional,
                                   std::vector<std::string>& excluded, std::vector<std::string>& required);
  /// The equation tested on the address, the title, the summary (substrings
  /// found with case, as stored): no required word missing, no excluded
  /// word present, and at least one optional word present.
  bool HasKeywordsInURL(const std::string& equation);
  bool HasKeywordsInTitle(const std::string& equation);
  bool HasKeywordsInResume(const std::string& equation);
  /// The equation tested on the profile: every required word in it, no
  /// excluded word, and an optional word when there are any.
  bool HasKeywordsInContent(const std::string& equation);
  /// How many of the words the profile holds; 1 for an empty list.
  int ContainNb(const std::vector<std::string>& words);
  /// 1 when the profile holds none of the words (or the list is empty), else 0.
  int NonContainNb(const std::vector<std::string>& words);
  /// 1 when the profile holds every word (or the list is empty), else 0.
  int ContainAllKw(const std::vector<std::string>& words);

  std::int32_t m_nDocType = YVDOC_OTHER;
  /// A web address without its "http://", or a local file path.
  std::string m_strURL;
  std::int32_t m_nSharing = YVSHARE_PUBLIC;
  /// Users the document is shared with, and users it was sent to.
  std::vector<std::int32_t> m_lstShared;
  std::vector<std::int32_t> m_lstSentTo;
  /// The origin given to the acquisition that brought it.
  std::string m_strFrom;
  /// Words of its text when it was profiled.
  std::int32_t m_nLength = 0;
  /// Addresses of the links found in its text.
  std::vector<std::string> m_lstLinks;

 private:
  static bool HasKeywordsInText(const std::string& equation, const std::string& text);
  /// AddWord's work for many words, already lower-cased and without the
  /// empty ones: the stop words dropped, the others spelled by the
  /// vocabulary under one hold of its flag, then counted in the profile
  /// under the profile's lock (so the lock order stays profile, vocabulary).
  /// Each word ends with a zero byte, as the stop-word tests want it.
  void AddLowerWords(std::vector<std::string_view>& words);
};
