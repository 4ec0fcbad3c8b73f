/// @brief CXmlReader: local files, downloads through the gate, the cache,
/// the converters, and the token loop.
#include "core/CXmlReader.h"

#include "core/CCurlTransport.h"
#include "core/CTextDecoder.h"
#include "core/CXmlNotify.h"
#include "core/CYVDocument.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/UiHooks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

std::atomic<int> g_nActiveDownloads{0};

namespace {

namespace fs = std::filesystem;

std::atomic<CHttpTransport*> g_transport{nullptr};
std::atomic<long long> g_converterLimitMs{CXmlReader::kConverterTimeLimit.count()};
std::mutex g_folderMutex;
std::string g_converterFolder;

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t hit; (hit = text.find(from, start)) != std::string::npos; start = hit + from.size()) {
    out.append(text, start, hit - start);
    out += to;
  }
  if (start == 0) return;
  out.append(text, start, std::string::npos);
  text = std::move(out);
}

// The base for relative links of an address without its "https://".
std::string BaseOf(const std::string& address) {
  std::size_t slash = address.rfind('/');
  if (slash != std::string::npos && address.find('.', slash) != std::string::npos) return address.substr(0, slash);
  return address;
}

// Counts a download into the gate of kMaxConnecting, waiting for its turn,
// and out again exactly once: when its answer opens, or whichever way the
// download ends.
class DownloadGate {
 public:
  DownloadGate() {
    int n = g_nActiveDownloads.load();
    for (;;) {
      if (n >= CXmlReader::kMaxConnecting) {
        std::this_thread::sleep_for(CXmlReader::kGatePoll);
        n = g_nActiveDownloads.load();
        continue;
      }
      if (g_nActiveDownloads.compare_exchange_weak(n, n + 1)) break;
    }
  }
  ~DownloadGate() { Leave(); }
  DownloadGate(const DownloadGate&) = delete;
  DownloadGate& operator=(const DownloadGate&) = delete;

  void Leave() {
    if (!m_in) return;
    m_in = false;
    g_nActiveDownloads.fetch_sub(1);
  }

 private:
  bool m_in = true;
};

// A folder of the cache that only this reader uses: the document and the
// converter's output live there while it is converted, so that two readers
// of one address, or a user's file of the same name in the cache, never
// meet. It is removed with everything in it.
class PrivateFolder {
 public:
  explicit PrivateFolder(const std::string& cachePath) {
    // Without a cache folder nothing is kept, and nothing is converted.
    if (cachePath.empty()) return;
    std::string pattern = cachePath + "/.yv-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  }
  ~PrivateFolder() {
    std::error_code ec;
    if (!m_path.empty()) fs::remove_all(m_path, ec);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  bool Exists() const { return !m_path.empty(); }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool IsExecutable(const std::string& path) {
  return !path.empty() && access(path.c_str(), X_OK) == 0;
}

// The media type of a Content-Type value: before its parameters, lower-cased.
std::string MediaType(const std::string& contentType) {
  std::string type = contentType.substr(0, contentType.find(';'));
  yv::TrimBlanksAndTabs(type);
  for (char& c : type) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
  return type;
}

bool IsConverted(int kind) {
  return kind == YVDOC_PDF || kind == YVDOC_WORD;
}

// Content that is not text: images, sound, video, archives, and bytes of no
// stated kind unless the address names a document a converter reads.
bool IsNotText(const std::string& mediaType, int kindFromAddress) {
  for (const char* family : {"image/", "audio/", "video/"})
    if (mediaType.compare(0, std::char_traits<char>::length(family), family) == 0) return true;
  if (mediaType == "application/octet-stream") return !IsConverted(kindFromAddress);
  for (const char* archive :
       {"application/zip", "application/x-zip-compressed", "application/gzip", "application/x-gzip",
        "application/x-tar", "application/x-gtar", "application/x-bzip2", "application/x-xz", "application/zstd",
        "application/x-7z-compressed", "application/x-rar-compressed", "application/vnd.rar",
        "application/java-archive", "application/x-compress", "application/x-lzma", "application/x-archive",
        "application/x-cpio", "application/vnd.debian.binary-package", "application/x-iso9660-image"})
    if (mediaType == archive) return true;
  return false;
}

// The answer of a download: the status and the kind from the head, then the
// body into the reader's bytes or, for a PDF or Word answer, into the cache.
class ReaderAnswer : public CHttpAnswer {
 public:
  ReaderAnswer(CXmlReader& reader, DownloadGate& gate) : m_reader(reader), m_gate(gate) {}
  ~ReaderAnswer() override { CloseFile(); }
  ReaderAnswer(const ReaderAnswer&) = delete;
  ReaderAnswer& operator=(const ReaderAnswer&) = delete;

  void Opened(long status, const std::string& contentType) override {
    m_gate.Leave();
    if (status >= 400 && status <= 599) {
      m_failed = true;
      return;
    }
    int kindFromAddress = m_reader.m_nDocType;
    // Exact, case-sensitive tests: a type with parameters ("text/html;
    // charset=...") matches none and the kind from the address stays.
    if (contentType == "text/plain") m_reader.m_nDocType = YVDOC_TEXT;
    if (contentType == "text/html") m_reader.m_nDocType = YVDOC_HTML;
    if (contentType.find("image") != std::string::npos) m_reader.m_nDocType = YVDOC_IMAGE;
    if (contentType == "application/pdf") m_reader.m_nDocType = YVDOC_PDF;
    if (contentType == "application/msword") m_reader.m_nDocType = YVDOC_WORD;
    m_charset = CTextDecoder::CharsetOfContentType(contentType);
    // Read as a page, an image or an archive is only junk words: it is left
    // unread, and its body is not fetched.
    std::string mediaType = MediaType(contentType);
    if (IsNotText(mediaType, kindFromAddress)) {
      m_notText = contentType.substr(0, contentType.find(';'));
      yv::TrimBlanksAndTabs(m_notText);
      return;
    }
    m_binary = contentType == "application/pdf" || contentType == "application/msword" ||
               (mediaType == "application/octet-stream" && IsConverted(kindFromAddress));
    if (!m_binary) return;
    m_folder = std::make_unique<PrivateFolder>(m_reader.m_strCachePath);
    if (!m_folder->Exists()) return;
    m_fileName = CXmlReader::CacheFileName(m_reader.m_query.m_strURL);
    std::string path = m_folder->Path() + "/" + m_fileName;
    m_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  }

  bool Body(const char* data, std::size_t size) override {
    if (m_failed || !m_notText.empty()) return false;
    std::size_t take = std::min(size, CXmlReader::kMaxDownloadBytes - m_received);
    if (m_binary) {
      // No cache file: the body is not kept, and the converter finds nothing.
      if (m_fd < 0) return false;
      for (std::size_t done = 0; done < take;) {
        ssize_t n = write(m_fd, data + done, take - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::system_error(errno, std::generic_category(), "writing the cache file");
        done += static_cast<std::size_t>(n);
      }
    } else {
      m_text.append(data, take);
    }
    m_received += take;
    return take == size;
  }

  void CloseFile() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }

  bool Failed() const { return m_failed; }
  bool Binary() const { return m_binary; }
  /// The content type of an answer that is not text; empty otherwise.
  const std::string& NotText() const { return m_notText; }
  /// The answer's charset parameter, and its bytes when they are text.
  const std::string& Charset() const { return m_charset; }
  std::string& Text() { return m_text; }
  const PrivateFolder* Folder() const { return m_folder.get(); }
  const std::string& FileName() const { return m_fileName; }

 private:
  CXmlReader& m_reader;
  DownloadGate& m_gate;
  bool m_failed = false;
  bool m_binary = false;
  std::string m_notText;
  std::string m_charset;
  std::string m_text;
  std::unique_ptr<PrivateFolder> m_folder;
  std::string m_fileName;
  int m_fd = -1;
  std::size_t m_received = 0;
};

}  // namespace

CXmlReader::CXmlReader(const std::string& address) : m_query(address.c_str(), CHttpQuery::GET, YVDOC_HTML) {
  init();
}

CXmlReader::CXmlReader(const CHttpQuery& query) : m_query(query) {
  init();
}

CXmlReader::~CXmlReader() = default;

void CXmlReader::init() {
  std::string& address = m_query.m_strURL;
  if (StartsWith(address, "http://")) address.erase(0, 7);
  m_nDocType = YVDOC_HTML;
  if (address.size() >= 4) {
    std::string ending = yv::ToLower(std::string_view(address).substr(address.size() - 4));
    if (ending == ".pdf" || ending == ".out") m_nDocType = YVDOC_PDF;
    if (ending == ".doc" || ending == ".rtf") m_nDocType = YVDOC_WORD;
  }
  // The base of an https page keeps its scheme; the cut looks only at what
  // follows it, so that "https://host.org" stays whole.
  if (StartsWith(address, "https://")) {
    m_strBase = "https://" + BaseOf(address.substr(8));
  } else {
    m_strBase = BaseOf(address);
  }
}

void CXmlReader::setSubscriber(CXmlNotify* notify) {
  m_pNotify = notify;
  if (notify != nullptr) notify->m_pReader = this;
}

bool CXmlReader::Load(const std::string& installPath, const std::string& cachePath) {
  m_strInstallPath = installPath;
  m_strCachePath = cachePath;
  const std::string& address = m_query.m_strURL;
  if (!CHttpQuery::IsLocalAddress(address)) return Download();

  std::error_code ec;
  if (!fs::is_regular_file(address, ec)) return false;
  switch (m_nDocType) {
    case YVDOC_HTML: {
      std::string bytes;
      if (!ReadWholeFile(address, bytes)) return false;
      return TakeText(bytes, std::string());
    }
    case YVDOC_WORD:
    case YVDOC_PDF: {
      // Converted from a private copy: the user's own file is never handed
      // to the clean-up, even when it lies in the cache folder.
      std::string name = CacheFileName(address.substr(address.rfind('/') + 1));
      PrivateFolder folder(m_strCachePath);
      if (!folder.Exists()) return true;
      fs::copy_file(address, folder.Path() + "/" + name, ec);
      if (ec) return true;
      if (m_nDocType == YVDOC_PDF) {
        ConvertPDF(folder.Path(), name);
      } else {
        ConvertDOC(folder.Path(), name);
      }
      return true;
    }
    default:
      return true;
  }
}

bool CXmlReader::Download() {
  CHttpRequest request;
  request.strURL = RequestAddress(m_query.m_strURL);
  request.bPost = m_query.m_nMethod == CHttpQuery::POST;
  if (request.bPost) request.strBody = m_query.m_strParams;

  DownloadGate gate;
  if (m_query.m_nMethod != CHttpQuery::GET && m_query.m_nMethod != CHttpQuery::POST) return false;
  ReaderAnswer answer(*this, gate);
  bool answered = Transport().Perform(request, answer);
  gate.Leave();
  answer.CloseFile();
  if (!answer.NotText().empty()) {
    m_strNotText = answer.NotText();
    return false;
  }
  if (!answered || answer.Failed()) return false;
  if (!answer.Binary()) return TakeText(answer.Text(), answer.Charset());
  if (answer.Folder() != nullptr && answer.Folder()->Exists()) {
    if (m_nDocType == YVDOC_PDF) ConvertPDF(answer.Folder()->Path(), answer.FileName());
    if (m_nDocType == YVDOC_WORD) ConvertDOC(answer.Folder()->Path(), answer.FileName());
  }
  return true;
}

bool CXmlReader::TakeText(std::string& bytes, const std::string& charset) {
  // Only a web page names its character set inside; plain text says nothing.
  if (!CTextDecoder::Decode(bytes, charset, m_nDocType == YVDOC_HTML)) {
    m_strNotText = yv::TableText(kBinaryContentText, "contenu binaire");
    return false;
  }
  m_strText += bytes;
  return true;
}

std::string CXmlReader::NotTextLine(const std::string& address, const std::string& why) {
  return yv::TableText(kNotTextLine, "Document non lu, ce n'est pas du texte :") + " " + address + " (" + why + ")";
}

void CXmlReader::ConvertPDF(const std::string& folder, const std::string& fileName) {
  Convert(folder, fileName, true);
}

void CXmlReader::ConvertDOC(const std::string& folder, const std::string& fileName) {
  Convert(folder, fileName, false);
}

void CXmlReader::Convert(const std::string& folder, const std::string& fileName, bool pdf) {
  // The output never overwrites the input: a download typed only by its
  // content type ("host/get?id=3") has an output name equal to its own.
  std::string outputName = pdf ? PdfOutputName(fileName) : WordOutputName(fileName);
  if (outputName == fileName) outputName += ".txt";
  std::string input = folder + "/" + fileName;
  std::string output = folder + "/" + outputName;

  std::string converters = ConverterFolder();
  std::vector<std::string> argv;
  if (pdf) {
    std::string program = converters.empty() ? std::string() : converters + "/pdftotext";
    if (!IsExecutable(program)) program = "/usr/bin/pdftotext";
    // In UTF-8, which holds every character, then folded as any page is.
    argv = {program, "-q", "-enc", "UTF-8", input, output};
  } else {
    argv = {converters.empty() ? std::string() : converters + "/doc2txt", "-O", "-q", input, output};
  }
  yv::ProcessOptions options;
  options.workDir = converters;
  options.timeLimit = std::chrono::milliseconds(g_converterLimitMs.load());
  yv::ProcessResult result = yv::RunProcess(argv, options);
  // A converter killed at its limit may have left half a text: none is taken.
  if (!result.started || result.timedOut) return;
  // Both converters write UTF-8 (doc2txt asks its own for it).
  std::string text;
  ReadWholeFile(output, text);
  CTextDecoder::Convert(text, "UTF-8");
  m_strText += text;
}

bool CXmlReader::Parse(int nDepth) {
  if (nDepth + 1 >= 3 || m_pNotify == nullptr) return false;
  m_pNotify->m_nState = CXmlNotify::STATE_VALUE;
  // Without a branch, so that the compiler treats many bytes at once: a
  // page is read whole here before any tag is.
  char* text = m_strText.data();
  for (std::size_t i = m_nPos, n = m_strText.size(); i < n; ++i) {
    char c = text[i];
    text[i] = (c == '\n' || c == '\t' || c == '\r') ? ' ' : c;
  }
  std::string token;
  for (;;) {
    int code = m_pNotify->ReadNextNode(m_strText, m_nPos, token);
    if (code == CXmlNotify::NODE_DONE) break;
    if (token.empty()) continue;
    switch (code) {
      case CXmlNotify::NODE_START:
        m_pNotify->OnElementStart(token);
        break;
      case CXmlNotify::NODE_VALUE:
        m_pNotify->OnElementValue(token);
        break;
      case CXmlNotify::NODE_END:
        m_pNotify->OnElementEnd(token);
        break;
      default:
        break;
    }
  }
  m_strText.clear();
  m_nPos = 0;
  m_pNotify->Filter();
  m_pNotify->End(nDepth + 1);
  return true;
}

bool CXmlReader::Goto(const char* pattern) {
  if (m_pNotify != nullptr) m_pNotify->m_nState = CXmlNotify::STATE_VALUE;
  std::size_t length = pattern != nullptr ? std::char_traits<char>::length(pattern) : 0;
  if (length == 0) return false;
  const std::string& text = m_strText;
  std::size_t n = text.size();
  std::size_t stop = m_nPos;
  for (std::size_t from = m_nPos; from < n;) {
    std::size_t candidate = text.find(pattern[0], from);
    if (candidate == std::string::npos) break;
    std::size_t j = candidate + 1;
    std::size_t k = 1;
    while (k < length && j < n && yv::Latin1Lower(text[j]) == pattern[k]) {
      ++j;
      ++k;
      while (j < n && text[j] == ' ') ++j;
    }
    if (k == length) {
      m_nPos = j;
      return true;
    }
    stop = j;
    from = candidate + 1;
  }
  m_nPos = stop;
  return false;
}

bool CXmlReader::SaveParsedContent() {
  if (m_pNotify == nullptr) return false;
  std::string path = m_strCachePath + "/" + CacheFileName(m_query.m_strURL + ".txt");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << m_pNotify->m_strContent;
  out.close();
  return !out.fail();
}

std::string CXmlReader::CacheFileName(const std::string& address) {
  std::string name = address;
  for (char& c : name) {
    if (c == ':' || c == '\\' || c == '/' || c == ' ' || c == '~' || c == '%') c = '_';
  }
  return name;
}

std::string CXmlReader::PdfOutputName(const std::string& fileName) {
  std::string name = yv::ToLower(fileName);
  ReplaceAll(name, ".pdf", ".txt");
  ReplaceAll(name, ".out", ".out.txt");
  return name;
}

std::string CXmlReader::WordOutputName(const std::string& fileName) {
  std::string name = fileName;
  for (const char* ending : {".doc", ".rtf", ".DOC", ".RTF"}) ReplaceAll(name, ending, ".txt");
  return name;
}

std::string CXmlReader::RequestAddress(const std::string& address) {
  std::string url = StartsWith(address, "https://") ? address : "http://" + address;
  if (std::size_t hash = url.find('#'); hash != std::string::npos) url.erase(hash);
  return url;
}

void CXmlReader::SetTransport(CHttpTransport* transport) {
  g_transport.store(transport);
}

CHttpTransport& CXmlReader::Transport() {
  CHttpTransport* transport = g_transport.load();
  return transport != nullptr ? *transport : CCurlTransport::Default();
}

void CXmlReader::SetConverterFolder(const std::string& folder) {
  std::lock_guard lock(g_folderMutex);
  g_converterFolder = folder;
}

std::string CXmlReader::ConverterFolder() {
  {
    std::lock_guard lock(g_folderMutex);
    if (!g_converterFolder.empty()) return g_converterFolder;
  }
  std::string program = yv::ProgramFolder();
  if (program.empty()) return std::string();
  std::error_code ec;
  for (const char* beside : {"/../lib/yolvane/bin", "/bin"}) {
    fs::path folder = fs::path(program + beside).lexically_normal();
    if (fs::is_directory(folder, ec)) return folder.string();
  }
  return std::string();
}

void CXmlReader::SetConverterTimeLimit(std::chrono::milliseconds limit) {
  g_converterLimitMs.store(limit.count());
}
