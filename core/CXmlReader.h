/// @brief CXmlReader: turns one document address into text (a local file,
/// or a download over HTTP, converted when it is a PDF or Word document)
/// and feeds it, token by token, to a markup subscriber.
#pragma once

#include "core/CHttpQuery.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

class CXmlNotify;
class CHttpTransport;

/// Downloads between the start of their connection and the arrival of their
/// answer's head, in every thread of the process. At most kMaxConnecting are.
extern std::atomic<int> g_nActiveDownloads;

/// A reader is made for one document, used once on one thread, destroyed:
/// construct, setSubscriber, Load, Parse with depth 0, then read the
/// subscriber's results.
///
/// Addresses. A web address is held without a leading "http://"; one that
/// begins with "https://" keeps its scheme and is requested as it is. Only
/// an absolute path (one that begins with "/") names a local file; every
/// other address is downloaded, never looked up on the disk.
///
/// Text. Every document's bytes are decoded once, by CTextDecoder, before
/// they become the text: a page's bytes when they arrive, a local file's when
/// it is read, a converter's output (UTF-8) when it is taken. Content that is
/// not text (an image, sound, video or an archive by its content type, bytes
/// of no stated kind unless the address names a PDF or Word document, or
/// bytes that are plainly binary) is not read as text.
///
/// Converters. PDF documents go through pdftotext and Word or RTF documents
/// through doc2txt, each started from an argument vector (no shell) in the
/// converter folder, with its output to /dev/null and a time limit. The
/// converter folder is the one set with SetConverterFolder, or else the
/// first folder that exists of <program folder>/../lib/yolvane/bin (the
/// installed layout, and the build tree's) and <program folder>/bin, the
/// program folder being that of the running executable. pdftotext is taken
/// from that folder when it is there, else from /usr/bin; doc2txt only from
/// that folder.
class CXmlReader {
 public:
  /// At most this many downloads are in their connection phase at once.
  static constexpr int kMaxConnecting = 6;
  /// How often a download that waits for its turn tests the count again.
  static constexpr std::chrono::milliseconds kGatePoll{50};
  /// A body is read up to this size and the rest dropped: an endless or
  /// huge answer must not exhaust memory.
  static constexpr std::size_t kMaxDownloadBytes = 32u * 1024u * 1024u;
  /// A converter still running after this is killed and its text is empty:
  /// a hostile document must not hold a worker for ever.
  static constexpr std::chrono::milliseconds kConverterTimeLimit{120000};
  /// The program's texts (string tables) of the line of a document that is
  /// not text, and of the reason given for bytes that are plainly binary.
  static constexpr unsigned kNotTextLine = 62020;
  static constexpr unsigned kBinaryContentText = 62021;

  /// A GET of the address, answer kind YVDOC_HTML.
  explicit CXmlReader(const std::string& address);
  /// A copy of the request (method, address, parameters, word lists, extractor).
  explicit CXmlReader(const CHttpQuery& query);
  /// Member-wise: the copy points at the same subscriber.
  CXmlReader(const CXmlReader&) = default;
  CXmlReader& operator=(const CXmlReader&) = default;
  virtual ~CXmlReader();

  /// Links the subscriber and this reader to each other.
  void setSubscriber(CXmlNotify* notify);
  /// Stores both folders, then fills the text from the local file or the
  /// web, decoded to the model's text (CTextDecoder: the answer's charset,
  /// then what the bytes tell). False for a local file that cannot be read, a
  /// POST address that cannot be split, no answer, an HTTP status from 400 to
  /// 599, a transfer error, and content that is not text (m_strNotText says
  /// why); true (the text may still be empty) otherwise.
  bool Load(const std::string& installPath, const std::string& cachePath);
  /// The console line of a document left unread because it is not text.
  std::string NotTextLine(const std::string& address) const { return NotTextLine(address, m_strNotText); }
  /// The same line for why (what m_strNotText held), on every road that refuses it.
  static std::string NotTextLine(const std::string& address, const std::string& why);
  /// Tokenises the text into the subscriber, filters its collected text and
  /// runs its follow-up. Refused (false, text untouched) at depth 2 and more
  /// and without subscriber.
  bool Parse(int nDepth);
  /// Moves the reading point past the next occurrence of the pattern (given
  /// in lower case; the text is compared lower-cased, and blanks after each
  /// matched character but the first are skipped). False when none.
  bool Goto(const char* pattern);
  /// Writes the subscriber's collected text into the cache folder, under the
  /// cache name of the address + ".txt". False when it cannot be written.
  bool SaveParsedContent();

  /// The address's file name in the cache: each of ": \ / space ~ %" as "_".
  static std::string CacheFileName(const std::string& address);
  /// The converters' output names for an input name.
  static std::string PdfOutputName(const std::string& fileName);
  static std::string WordOutputName(const std::string& fileName);
  /// The address requested for a document address: "http://" + the address,
  /// or the address itself when it begins with "https://"; cut at its first "#".
  static std::string RequestAddress(const std::string& address);

  /// Replaces the network for every reader (tests); null restores libcurl.
  static void SetTransport(CHttpTransport* transport);
  static CHttpTransport& Transport();
  /// Sets the converter folder (empty: the folders beside the program).
  static void SetConverterFolder(const std::string& folder);
  static std::string ConverterFolder();
  /// Changes the converters' time limit (tests); kConverterTimeLimit by default.
  static void SetConverterTimeLimit(std::chrono::milliseconds limit);

  CHttpQuery m_query;
  /// Base for the relative links of this document.
  std::string m_strBase;
  /// YVDOC_* kind of the document.
  int m_nDocType = 0;
  std::string m_strInstallPath;
  /// Folder for downloaded binary documents and converter output.
  std::string m_strCachePath;
  /// The subscriber; not owned.
  CXmlNotify* m_pNotify = nullptr;
  /// The document's text, read from m_nPos on by Parse and Goto.
  std::string m_strText;
  std::size_t m_nPos = 0;
  /// Why Load left the document unread as not text: the answer's content
  /// type ("image/png"), or that its bytes are binary; empty otherwise.
  std::string m_strNotText;

 private:
  void init();
  bool Download();
  /// Decodes a document's bytes (charset: the answer's, may be empty) and
  /// appends them to the text; false when they are not text.
  bool TakeText(std::string& bytes, const std::string& charset);
  /// The converters, given a private folder of the cache and the name of
  /// the document in it; the text they write is appended to m_strText.
  void ConvertPDF(const std::string& folder, const std::string& fileName);
  void ConvertDOC(const std::string& folder, const std::string& fileName);
  void Convert(const std::string& folder, const std::string& fileName, bool pdf);
};
