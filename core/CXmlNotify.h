/// @brief CXmlNotify: the subscriber of the document reader. The reader
/// hands it the tokens of a document; it collects the text for profiling,
/// the links and the pages to follow (frames and refresh targets).
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

class CXmlReader;

/// The tokenisers are forgiving and check nothing: they report the tags,
/// attributes and texts of whatever the reader holds. Each subclass decides
/// what a token means.
///
/// Tokens are read from a reading offset into the reader's text rather than
/// cut off its front, so that a document is read in linear time.
class CXmlNotify {
 public:
  /// Answers of ReadNextNode.
  enum : int {
    NODE_DONE = -1,        ///< nothing more is read
    NODE_START = 0,        ///< an element starts; the token is its name
    NODE_VALUE = 1,        ///< a text value
    NODE_END = 2,          ///< an element ends; the token is its name
    NODE_ATTRIBUTES = 3,   ///< an attribute list, already reported through OnAttribute
  };
  /// Tokeniser states (m_nState).
  enum : int { STATE_TAG = 0, STATE_VALUE = 1, STATE_ATTRIBUTES = 2 };

  CXmlNotify() = default;
  virtual ~CXmlNotify() = default;
  CXmlNotify(const CXmlNotify&) = delete;
  CXmlNotify& operator=(const CXmlNotify&) = delete;

  virtual void OnElementStart(std::string& name) = 0;
  virtual void OnAttribute(std::string& name, std::string& value) = 0;
  virtual void OnElementValue(std::string& text) = 0;
  virtual void OnElementEnd(std::string& name) = 0;
  /// The next token of text from pos on; pos moves past what was read.
  virtual int ReadNextNode(const std::string& text, std::size_t& pos, std::string& token) = 0;
  /// Runs after the document is read, with the parse depth plus one.
  virtual void End(int depth) = 0;

  /// Filters the collected text (see the static form).
  void Filter();
  /// Turns a text into words separated by blanks, in place: the character
  /// references (the whole HTML set, decimal and hexadecimal numbers) become
  /// what their characters are in the model (CLatin1Fold); é è ê ë à â ä
  /// ù ü î ì ï ô ö ç are folded to their plain letter; then every byte that
  /// is not a letter or a digit becomes a blank. Letters are the ASCII ones
  /// and the Latin-1 letters 0xC0 to 0xFF but the signs × and ÷; every
  /// other byte of 0x80 and above (0x80-0xBF: controls, currency, quotes,
  /// ª, µ, º and the other signs) becomes a blank. So capitals and û, which
  /// are not folded, stay inside their word («sûr», «ÉTÉ»), while «,
  /// », © or ° separate words as ASCII punctuation does.
  static void Filter(std::string& text);

  /// The reader that feeds this subscriber; set by CXmlReader::setSubscriber.
  CXmlReader* m_pReader = nullptr;
  /// Full addresses of the pages to read into this subscriber after the document.
  std::deque<std::string> m_lstFollow;
  /// Full addresses of the links the document names.
  std::vector<std::string> m_lstLinks;
  /// Tokeniser state: STATE_TAG, STATE_VALUE or STATE_ATTRIBUTES.
  int m_nState = STATE_VALUE;
  /// The document's text for profiling, each piece after one blank.
  std::string m_strContent;

 protected:
  /// The tag tokeniser. emptyTagEnds: a tag "<>" ends the document instead
  /// of being skipped. quotedAttributes: which attribute parser to use.
  int ReadTag(const std::string& text, std::size_t& pos, std::string& token, bool emptyTagEnds,
              bool quotedAttributes);
  /// The word tokeniser: the text up to the next blank is one value; a last
  /// word that no blank follows is not reported.
  static int ReadWord(const std::string& text, std::size_t& pos, std::string& token);

  /// Attribute parser that honours double quotes; a name without a value
  /// gets "NULL", and the words before the last one of a name part are
  /// attributes of their own («type=checkbox checked name=x»).
  void ParseQuotedAttributes(std::string_view text);
  /// Attribute parser that cuts at every blank (quotes protect nothing).
  void ParsePlainAttributes(std::string_view text);

  /// Resolves the link against the reader's document and appends it.
  void AddURL(std::vector<std::string>& list, std::string link);
  void AddURL(std::deque<std::string>& list, std::string link);
  /// The link as a full address; false when it is dropped.
  bool ResolveURL(std::string& link) const;

  /// The follow-up of frames and refresh targets: at depth 1 the first
  /// address is read into this subscriber (whose own follow-up then empties
  /// the list); deeper, the addresses are only removed.
  void FollowUp(int depth);

 private:
  void ReportPair(std::string_view name, std::string_view value, bool hasValue);
};
