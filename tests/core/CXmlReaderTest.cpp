/// @brief The document reader: addresses and names, the download gate,
/// answers of a loopback server, local files, the converters and the
/// follow-up of frames and refresh targets.
#include "core/CCurlTransport.h"
#include "core/CXmlNotify_HTML.h"
#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"
#include "tests/core/LoopbackHttpServer.h"
#include "tests/core/ReaderTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <thread>

namespace yvtest {
namespace {

using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

// The sentence is in Latin-1, one byte for each accented letter. The PDF converter is asked for
// UTF-8, so finding these bytes in a text also shows that its output was decoded.
const char* const kSentence = "\xC9t\xE9 : le chat noir a mang\xE9 s\xFBrement \xE0 midi.";

// Addresses, kinds and names -------------------------------------------------

TEST(CXmlReaderNames, InitStripsHttpAndTakesKindAndBase) {
  // The prefix is stripped only in small letters. The base loses its last part only when that part
  // looks like a file name: page.html is cut off, while dir stays, and so does host.org, whose dot
  // belongs to the host. The kind follows the ending in any case, and .out counts as PDF.
  const struct {
    const char* address;
    const char* held;
    const char* base;
    int kind;
  } cases[] = {
      {"http://host/dir/page.html", "host/dir/page.html", "host/dir", YVDOC_HTML},
      {"HTTP://host/a", "HTTP://host/a", "HTTP://host/a", YVDOC_HTML},
      {"host/report.PDF", "host/report.PDF", "host", YVDOC_PDF},
      {"a.out", "a.out", "a.out", YVDOC_PDF},
      {"host/x.DOC", "host/x.DOC", "host", YVDOC_WORD},
      {"host/y.rtf", "host/y.rtf", "host", YVDOC_WORD},
      {"host/dir", "host/dir", "host/dir", YVDOC_HTML},
      {"host/dir/", "host/dir/", "host/dir/", YVDOC_HTML},
      {"https://host.org", "https://host.org", "https://host.org", YVDOC_HTML},
      {"https://host/d/p.html", "https://host/d/p.html", "https://host/d", YVDOC_HTML},
      {"/home/u/d/a.pdf", "/home/u/d/a.pdf", "/home/u/d", YVDOC_PDF},
  };
  for (const auto& c : cases) {
    CXmlReader reader{std::string(c.address)};
    EXPECT_EQ(reader.m_query.m_strURL, c.held) << c.address;
    EXPECT_EQ(reader.m_strBase, c.base) << c.address;
    EXPECT_EQ(reader.m_nDocType, c.kind) << c.address;
  }
}

TEST(CXmlReaderNames, CacheAndConverterNames) {
  EXPECT_EQ(CXmlReader::CacheFileName("host/docs/a b.pdf"), "host_docs_a_b.pdf");
  // Colon, both slashes, blank, tilde and percent sign each become "_", while "?", "=" and "#"
  // stay. Two addresses can therefore share one name, for instance "a/b" and "a_b".
  EXPECT_EQ(CXmlReader::CacheFileName("h:1\\a/b c~d%e?q=1#frag"), "h_1_a_b_c_d_e?q=1#frag");
  // The PDF name is put in small letters as a whole; the Word name keeps its case and changes only
  // an ending written all in capitals or all in small letters.
  EXPECT_EQ(CXmlReader::PdfOutputName("Host_A.PDF"), "host_a.txt");
  EXPECT_EQ(CXmlReader::PdfOutputName("x.OUT"), "x.out.txt");
  // With such a name a converter would write over the file it is reading, so the reader cannot use
  // this name as output without making it distinct.
  EXPECT_EQ(CXmlReader::PdfOutputName("host_get?id=3"), "host_get?id=3") << "equal to its input";
  EXPECT_EQ(CXmlReader::WordOutputName("A.DOC"), "A.txt");
  EXPECT_EQ(CXmlReader::WordOutputName("b.rtf"), "b.txt");
  EXPECT_EQ(CXmlReader::WordOutputName("C.Doc"), "C.Doc");
  EXPECT_EQ(CXmlReader::RequestAddress("host/p#f"), "http://host/p");
  EXPECT_EQ(CXmlReader::RequestAddress("https://h/p?x#y"), "https://h/p?x");
  EXPECT_EQ(CXmlReader::RequestAddress("HTTP://h/p"), "http://HTTP://h/p");
  EXPECT_EQ(CXmlReader::RequestAddress("ftp://h/p"), "http://ftp://h/p");
}

TEST(CXmlReaderNames, ConvertersAreFoundBesideTheProgram) {
  std::string folder = CXmlReader::ConverterFolder();
  // "/lib/yolvane/bin" has 16 characters, so this compares the end of the path and leaves open
  // where the program is installed.
  EXPECT_EQ(folder.substr(folder.size() - 16), "/lib/yolvane/bin");
  EXPECT_EQ(access((folder + "/doc2txt").c_str(), X_OK), 0);
  // The folder is static, shared by every reader in the program, and would outlast this test;
  // hence the second call at its end.
  CXmlReader::SetConverterFolder("/somewhere/else");
  EXPECT_EQ(CXmlReader::ConverterFolder(), "/somewhere/else");
  CXmlReader::SetConverterFolder("");
}

// The gate ----------------------------------------------------------------

// A transport whose requests wait until the test lets them go, then answer
// as the test chose.
class GateTransport : public CHttpTransport {
 public:
  enum Mode { kAnswer, kNotFound, kFail, kThrow };

  // Counts the request, then holds it until a permit is there. The count rises before the wait, so
  // a test can see how many downloads passed the gate while none has been answered yet.
  bool Perform(const CHttpRequest& request, CHttpAnswer& answer) override {
    {
      // The lock covers only the counting and waiting. It is released before the answer is given,
      // as other requests must be able to enter meanwhile.
      std::unique_lock lock(m_mutex);
      ++m_entered;
      m_requests.push_back(request);
      // One condition variable serves both the test waiting for entries and the requests waiting
      // for permits, so all are woken and each checks its own condition.
      m_cond.notify_all();
      m_cond.wait(lock, [this] { return m_permits > 0; });
      --m_permits;
    }
    switch (m_mode) {
      case kAnswer:
        answer.Opened(200, "text/html");
        // Read between Opened and Body: by then the download must already have left the gate,
        // although its text is still to come.
        m_countWhileReading = g_nActiveDownloads.load();
        return answer.Body("<b>x</b>", 8);
      case kNotFound:
        answer.Opened(404, "text/html");
        // The result is true whatever Body returns, so when Load gives false the reason is the
        // status 404 and not a failed transfer.
        return !answer.Body("gone", 4) || true;
      case kFail:
        return false;
      case kThrow:
        throw std::runtime_error("broken");
    }
    return false;
  }

  // Permits add up and are kept, so a test may release a hundred beforehand and have no request
  // wait.
  void Release(int n) {
    std::lock_guard lock(m_mutex);
    m_permits += n;
    m_cond.notify_all();
  }
  // The limit turns a gate that never opens into a failed check instead of a test that hangs.
  bool WaitEntered(int n) {
    std::unique_lock lock(m_mutex);
    return m_cond.wait_for(lock, 20s, [&] { return m_entered >= n; });
  }
  int Entered() {
    std::lock_guard lock(m_mutex);
    return m_entered;
  }

  // Read by Perform outside the lock, so it may be changed only while no request is running.
  Mode m_mode = kAnswer;
  // Starts at -1 so that a 0 found later can only come from an answer that was really read.
  int m_countWhileReading = -1;
  std::vector<CHttpRequest> m_requests;

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  int m_entered = 0;
  int m_permits = 0;
};

// The count is changed by other threads a moment before or after the event a test waits for, so it
// is polled. The last comparison catches a change made during the final sleep.
bool EventuallyEquals(const std::atomic<int>& value, int wanted) {
  for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
    if (value.load() == wanted) return true;
    std::this_thread::sleep_for(5ms);
  }
  return value.load() == wanted;
}

class Gate : public ReaderTest {
 protected:
  // The base fixture is constructed first, so this transport replaces any that one has set.
  Gate() { CXmlReader::SetTransport(&m_gate); }
  GateTransport m_gate;
};

TEST_F(Gate, SixDownloadsConnectAtOnceAndTheSeventhWaits) {
  ASSERT_EQ(g_nActiveDownloads.load(), 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < 10; ++i) {
    // The index is captured by value: the thread may start after the loop has moved on.
    threads.emplace_back([i] {
      CXmlReader reader("host/page" + std::to_string(i) + ".html");
      reader.Load("", "");
    });
  }
  ASSERT_TRUE(m_gate.WaitEntered(6));
  // However long the others are given, none gets past the gate.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(m_gate.Entered(), 6);
  EXPECT_EQ(g_nActiveDownloads.load(), 6);

  // One answer opens: exactly one more download enters.
  m_gate.Release(1);
  // The permit lets one held request answer. Its download leaves the gate, the count drops from 6
  // to 5, and one of the four waiting downloads enters and brings it back to 6.
  ASSERT_TRUE(m_gate.WaitEntered(7));
  EXPECT_TRUE(EventuallyEquals(g_nActiveDownloads, 6));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(m_gate.Entered(), 7);

  // Six requests are still held and three more are to come; they need nine permits, and without
  // them the joins below would never return.
  m_gate.Release(100);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(m_gate.Entered(), 10);
  EXPECT_EQ(g_nActiveDownloads.load(), 0);
}

TEST_F(Gate, EveryWayADownloadEndsCountsItOutOnce) {
  // Permits are given in advance because each Load runs in this thread: a request that waited
  // would block the test itself.
  m_gate.Release(100);
  const struct {
    GateTransport::Mode mode;
    bool result;
  } cases[] = {{GateTransport::kAnswer, true}, {GateTransport::kNotFound, false}, {GateTransport::kFail, false}};
  for (const auto& c : cases) {
    m_gate.m_mode = c.mode;
    CXmlReader reader{std::string("host/p.html")};
    EXPECT_EQ(reader.Load("", ""), c.result) << c.mode;
    EXPECT_EQ(g_nActiveDownloads.load(), 0) << c.mode;
  }
  // Only the kAnswer case sets this value. With a single download, 0 means it was counted out when
  // the answer opened, not when the body ended.
  EXPECT_EQ(m_gate.m_countWhileReading, 0) << "the body is read after the download left the gate";

  m_gate.m_mode = GateTransport::kThrow;
  CXmlReader throwing{std::string("host/p.html")};
  // The exception passes through Load to the caller, and the download must be counted out on the
  // way; a count left behind would take one of the six places for good.
  EXPECT_THROW(throwing.Load("", ""), std::runtime_error);
  EXPECT_EQ(g_nActiveDownloads.load(), 0);

  // A method other than GET and POST opens nothing.
  std::size_t before = m_gate.m_requests.size();
  CHttpQuery odd("host/p.html", static_cast<CHttpQuery::Method>(7), YVDOC_HTML);
  CXmlReader oddReader(odd);
  EXPECT_FALSE(oddReader.Load("", ""));
  // An unchanged number of requests shows that the transport was never called, not merely that the
  // answer was bad.
  EXPECT_EQ(m_gate.m_requests.size(), before);
  EXPECT_EQ(g_nActiveDownloads.load(), 0);
}

TEST_F(Gate, RequestsAreMadeFromTheAddressAsItIs) {
  m_gate.Release(100);
  // The transport records a request before it fails, and here only the request matters.
  m_gate.m_mode = GateTransport::kFail;
  for (const char* address : {"host/a.html#part", "https://host/b.html", "HTTP://host/c", "relative/page.html"}) {
    CXmlReader reader{std::string(address)};
    reader.Load("", "");
  }
  CHttpQuery post("host/form", CHttpQuery::POST, YVDOC_HTML);
  post.AddParameter("q", "\xE9t\xE9 x");
  CXmlReader postReader(post);
  postReader.Load("", "");
  ASSERT_EQ(m_gate.m_requests.size(), 5u);
  EXPECT_EQ(m_gate.m_requests[0].strURL, "http://host/a.html");
  EXPECT_EQ(m_gate.m_requests[1].strURL, "https://host/b.html");
  EXPECT_EQ(m_gate.m_requests[2].strURL, "http://HTTP://host/c");
  EXPECT_EQ(m_gate.m_requests[3].strURL, "http://relative/page.html");
  EXPECT_TRUE(m_gate.m_requests[4].bPost);
  // The body is the query's parameter text, encoded byte by byte when it was added: \xE9 became
  // %E9 and the blank "+".
  EXPECT_EQ(m_gate.m_requests[4].strBody, "q=%E9t%E9+x");
}

// Local files -------------------------------------------------------------

class LocalFiles : public ReaderTest {};

TEST_F(LocalFiles, OnlyAbsolutePathsAreReadFromTheDisk) {
  TempDir dir;
  WriteFile(dir / "page.html", "<p>local</p>");
  CXmlReader absolute(dir / "page.html");
  ASSERT_TRUE(absolute.Load("", ""));
  EXPECT_EQ(absolute.m_strText, "<p>local</p>");

  // The same file named relative to the working folder is a web address.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The working folder is changed so that page.html does exist there and a relative lookup on disk
  // would find it.
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  CXmlReader relative{std::string("page.html")};
  bool loaded = relative.Load("", "");
  // The old folder is restored before the result is checked. It belongs to the whole process, and
  // the temporary folder is not meant to outlast this test.
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(relative.m_strText, "");
  ASSERT_EQ(m_offline.Requests().size(), 1u);
  EXPECT_EQ(m_offline.Requests()[0].strURL, "http://page.html");

  CXmlReader missing(dir / "missing.html");
  EXPECT_FALSE(missing.Load("", ""));
  CXmlReader folder(dir.Path());
  EXPECT_FALSE(folder.Load("", ""));
  // The count is still 1, so a missing file and a folder fail on the disk and are not tried as web
  // addresses.
  EXPECT_EQ(m_offline.Requests().size(), 1u);
}

TEST_F(LocalFiles, RealDocumentsConvertToLatin1AndTheUsersFileStays) {
  // Names in capitals, with a blank or ending in .out each lead to a different output name. In the
  // longer expected text the literal is split after \xE9, because the "e" that follows is a hex
  // digit.
  const struct {
    const char* fixture;
    const char* name;
    const char* expected;
  } cases[] = {
      {"le-chat.pdf", "le-chat.pdf", kSentence},
      {"le-chat.pdf", "LE-CHAT.PDF", kSentence},
      {"le-chat.pdf", "le-chat.out", kSentence},
      {"le-chat.rtf", "le-chat.rtf", kSentence},
      {"le-chat.doc", "le-chat.doc", kSentence},
      {"le-chat.doc", "Le Chat.DOC", "chemin\xE9" "e de la maison"},
      {"note.doc", "note.doc", "Une note br\xE8ve."},
  };
  for (const auto& c : cases) {
    // The user's folder is the cache folder too: converting must not delete the file.
    TempDir user;
    std::string path = user / c.name;
    WriteFile(path, ReadFile(DataFile(std::string("convert/") + c.fixture)));
    CXmlReader reader(path);
    ASSERT_TRUE(reader.Load("", user.Path())) << c.name;
    EXPECT_NE(reader.m_strText.find(c.expected), std::string::npos) << c.name << ": " << reader.m_strText;
    EXPECT_EQ(user.Names(), Strings{c.name}) << "nothing left but the user's file";
  }
}

// A stand-in converter: a script that records its arguments and working
// folder, then does what the test asks.
void WriteConverter(const TempDir& dir, const char* name, const std::string& action) {
  // The script finds its own folder through $0, so it can record its arguments and working folder
  // wherever it is started. Arguments go one to a line, and each run overwrites the records of the
  // one before.
  std::string script = "#!/bin/sh\n"
                       "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/argv\"\n"
                       "pwd > \"$(dirname \"$0\")/cwd\"\n" +
                       action + "\n";
  WriteFile(dir / name, script);
  // The converter is started as a program, which needs the execute permission on the script.
  chmod((dir / name).c_str(), 0755);
}

TEST_F(LocalFiles, ConvertersGetAnArgumentVectorAndADistinctOutput) {
  TempDir converters;
  // The output is the fifth argument here, behind "-q -enc UTF-8" and the input, and the fourth
  // for doc2txt, behind "-O -q" and the input.
  WriteConverter(converters, "pdftotext", "printf 'texte converti ' > \"$5\"");
  WriteConverter(converters, "doc2txt", "printf 'mot ' > \"$4\"");
  CXmlReader::SetConverterFolder(converters.Path());
  TempDir user;
  TempDir cache;
  // In a shell this name would run touch and leave a file called pwned. ${IFS} stands for a blank
  // there, so the first command would still work after CacheFileName has turned real blanks into
  // "_". As one element of an argument vector it is only a name.
  const std::string hostile = "$(touch${IFS}pwned)\";touch pwned;\".pdf";
  WriteFile(user / hostile, "%PDF-1.4");
  CXmlReader reader(user / hostile);
  ASSERT_TRUE(reader.Load("", cache.Path()));
  EXPECT_EQ(reader.m_strText, "texte converti ");

  Strings argv;
  std::string lines = ReadFile(converters / "argv");
  // Each recorded line ends with a line end, the last one included, so no argument is missed.
  for (std::size_t start = 0, end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1)
    argv.push_back(lines.substr(start, end - start));
  ASSERT_EQ(argv.size(), 5u);
  EXPECT_EQ(argv[0], "-q");
  EXPECT_EQ(argv[1], "-enc");
  EXPECT_EQ(argv[2], "UTF-8");
  // "/.yv-" has five characters: the converter reads a copy in a private folder made inside the
  // cache folder, not the user's file.
  EXPECT_EQ(argv[3].substr(0, cache.Path().size() + 5), cache.Path() + "/.yv-");
  EXPECT_EQ(argv[3].substr(argv[3].rfind('/') + 1), CXmlReader::CacheFileName(hostile));
  // If the two were equal, the converter would overwrite its input while reading it.
  EXPECT_NE(argv[4], argv[3]);
  EXPECT_EQ(ReadFile(converters / "cwd"), converters.Path() + "\n");
  for (const TempDir* d : {&converters, &user, &cache}) {
    for (const std::string& n : d->Names()) EXPECT_NE(n, "pwned");
  }
  EXPECT_EQ(cache.Names(), Strings{}) << "the private copy and the text are removed";

  // The reader is made before the file is written: its construction only looks at the name, and
  // the disk is read in Load.
  CXmlReader word(user / "lettre.doc");
  WriteFile(user / "lettre.doc", "x");
  ASSERT_TRUE(word.Load("", cache.Path()));
  EXPECT_EQ(word.m_strText, "mot ");
  lines = ReadFile(converters / "argv");
  // The seven characters cover both options and the first one of the input, which must be an
  // absolute path because the converter runs in another folder.
  EXPECT_EQ(lines.substr(0, 7), "-O\n-q\n/");
}

TEST_F(LocalFiles, AFailedOrMissingConverterGivesAnEmptyText) {
  TempDir converters;
  WriteConverter(converters, "pdftotext", "exit 1");
  CXmlReader::SetConverterFolder(converters.Path());
  TempDir user;
  WriteFile(user / "a.pdf", "%PDF");
  WriteFile(user / "b.doc", "x");
  // The two names fail in different ways: pdftotext starts and exits with 1, doc2txt cannot be
  // started at all. Load returns true in both, so an empty text is the only sign of the failure.
  for (const char* name : {"a.pdf", "b.doc"}) {  // no doc2txt in that folder
    CXmlReader reader(user / name);
    EXPECT_TRUE(reader.Load("", user.Path())) << name;
    EXPECT_EQ(reader.m_strText, "") << name;
  }
  EXPECT_EQ(user.Names(), (Strings{"a.pdf", "b.doc"}));
}

// Watches the process through Linux's /proc. An ended process that nobody has waited for stays
// listed in state Z and counts as gone too.
bool ProcessGone(pid_t pid) {
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The program's name stands in parentheses and may itself hold blanks or a ")", so the last
    // one is searched; the state letter is two characters further.
    std::size_t close = stat.rfind(')');
    if (stat.empty() || (close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST_F(LocalFiles, AConverterOverItsTimeLimitIsKilledWithWhatItStarted) {
  TempDir converters;
  // Writes half a text, then waits on a program of its own.
  WriteConverter(converters, "pdftotext",
                 "printf 'half ' > \"$5\"\nsleep 60 &\necho $! > \"$(dirname \"$0\")/child\"\nwait");
  CXmlReader::SetConverterFolder(converters.Path());
  CXmlReader::SetConverterTimeLimit(300ms);
  TempDir user;
  WriteFile(user / "slow.pdf", "%PDF");
  CXmlReader reader(user / "slow.pdf");
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(reader.Load("", user.Path()));
  // The helper sleeps for 60 s, so a Load that waited for it would miss this limit, while a slow
  // machine still has ample room above the 300 ms.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  // The half text written before the kill is dropped, not shown as if it were the whole document.
  EXPECT_EQ(reader.m_strText, "");
  pid_t child = static_cast<pid_t>(std::atoll(ReadFile(converters / "child").c_str()));
  // An empty record gives 0, which is no process to look for; this stops the test before it
  // reports a false success.
  ASSERT_GT(child, 0);
  // Ending only the script would leave its sleep running, so the children it started must be
  // killed as well.
  EXPECT_TRUE(ProcessGone(child));
  EXPECT_EQ(user.Names(), Strings{"slow.pdf"});
}

// A loopback server -------------------------------------------------------

class Loopback : public ReaderTest {
 protected:
  // FastSettings is static because it is called while the fixture is still being built, before
  // m_curl exists.
  Loopback() : m_curl(FastSettings()) { CXmlReader::SetTransport(&m_curl); }

  static CCurlTransport::Settings FastSettings() {
    CCurlTransport::Settings s;
    s.nConnectTimeoutMs = 5000;
    s.nRetryDelayMs = 0;
    return s;
  }

  // Text and kind are handed out after a failed load too, so that a test can check that nothing of
  // a refused answer is kept.
  bool Fetch(const std::string& address, std::string& text, int& kind, const std::string& cache = "") {
    CXmlReader reader(address);
    bool ok = reader.Load("", cache);
    text = reader.m_strText;
    kind = reader.m_nDocType;
    return ok;
  }

  LoopbackHttpServer m_server;
  CCurlTransport m_curl;
};

TEST_F(Loopback, AnswersByStatusAndContentType) {
  m_server.Serve("/page.html", {200, "text/html", "<p>page</p>", {}, false});
  m_server.Serve("/broken", {500, "text/html", "oops", {}, false});
  m_server.Serve("/moved", {302, "text/html", "see there", {"Location: /page.html"}, false});
  m_server.Serve("/empty.html", {200, "text/html", "", {}, false});
  m_server.Serve("/notes.html", {200, "text/plain", "un deux", {}, false});
  m_server.Serve("/report.PDF", {200, "text/html; charset=UTF-8", "<p>x</p>", {}, false});
  m_server.Serve("/picture", {200, "image/png", std::string("\x89PNG\0\0", 6), {}, false});
  m_server.Serve("/untyped", {200, "", std::string("a\0b", 3), {}, false});
  // The content type decides before the address: text/plain makes notes.html a text. HTML sent
  // under a .PDF name keeps the kind PDF, yet its text is taken as it is and not given to the
  // converter.
  const struct {
    const char* path;
    bool ok;
    const char* text;
    std::size_t length;
    int kind;
  } cases[] = {
      {"/page.html", true, "<p>page</p>", 11, YVDOC_HTML},
      {"/missing.html", false, "", 0, YVDOC_HTML},
      {"/broken", false, "", 0, YVDOC_HTML},
      {"/moved", true, "<p>page</p>", 11, YVDOC_HTML},
      {"/empty.html", true, "", 0, YVDOC_HTML},
      {"/notes.html", true, "un deux", 7, YVDOC_TEXT},
      {"/report.PDF", true, "<p>x</p>", 8, YVDOC_PDF},
      // Not text, by its content type or by its bytes: left unread.
      {"/picture", false, "", 0, YVDOC_IMAGE},
      {"/untyped", false, "", 0, YVDOC_HTML},
  };
  for (const auto& c : cases) {
    std::string text;
    int kind = 0;
    EXPECT_EQ(Fetch(m_server.Address(c.path), text, kind), c.ok) << c.path;
    // The length is given separately so that a text with a NUL in it would be compared to its end.
    EXPECT_EQ(text, std::string(c.text, c.length)) << c.path;
    EXPECT_EQ(kind, c.kind) << c.path;
  }
  EXPECT_EQ(g_nActiveDownloads.load(), 0);
}

TEST_F(Loopback, RequestsCarryNoFragmentAndPostsTheirForm) {
  m_server.Serve("/page.html", {200, "text/html", "<p>page</p>", {}, false});
  m_server.Serve("/form", {200, "text/html", "merci", {}, false});
  std::string text;
  int kind;
  ASSERT_TRUE(Fetch("http://" + m_server.Address("/page.html#section"), text, kind));

  // The parameters in the address stay in the request line, and only those added to the query go
  // into the body, so the server sees both sets apart.
  CHttpQuery post(m_server.Address("/form?from=x").c_str(), CHttpQuery::POST, YVDOC_HTML);
  post.AddParameter("q", "\xE9t\xE9 x");
  post.AddParameter("n", 10);
  CXmlReader reader(post);
  ASSERT_TRUE(reader.Load("", ""));
  EXPECT_EQ(reader.m_strText, "merci");

  std::vector<HttpSeen> seen = m_server.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/page.html");
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].target, "/form?from=x");
  EXPECT_EQ(seen[1].contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(seen[1].body, "q=%E9t%E9+x&n=10");
}

TEST_F(Loopback, BinaryAnswersAreConvertedFromTheCacheAndLeaveNothing) {
  // The address has no .pdf ending, so the kind can only come from the content type.
  m_server.Serve("/get", {200, "application/pdf", ReadFile(DataFile("convert/le-chat.pdf")), {}, false});
  m_server.Serve("/lettre.doc", {200, "application/msword", ReadFile(DataFile("convert/le-chat.doc")), {}, false});
  TempDir cache;
  std::string text;
  int kind;
  // "127.0.0.1_<port>_get?id=3": its converter output name is its own name.
  ASSERT_TRUE(Fetch(m_server.Address("/get?id=3"), text, kind, cache.Path()));
  EXPECT_EQ(kind, YVDOC_PDF);
  EXPECT_NE(text.find(kSentence), std::string::npos) << text;
  ASSERT_TRUE(Fetch(m_server.Address("/lettre.doc"), text, kind, cache.Path()));
  EXPECT_EQ(kind, YVDOC_WORD);
  EXPECT_NE(text.find(kSentence), std::string::npos) << text;
  EXPECT_EQ(cache.Names(), Strings{});

  // Without a cache folder the body is not kept and the text stays empty.
  ASSERT_TRUE(Fetch(m_server.Address("/get?id=3"), text, kind, cache / "missing"));
  EXPECT_EQ(text, "");
}

TEST_F(Loopback, ABodyIsCutAt32MB) {
  // One million bytes over the limit: the text is cut at the limit and the load counts as a
  // success, so a caller is not told that the end is missing.
  m_server.Serve("/huge.txt", {200, "text/plain", std::string(CXmlReader::kMaxDownloadBytes + 1000000, 'a'), {}, false});
  std::string text;
  int kind;
  ASSERT_TRUE(Fetch(m_server.Address("/huge.txt"), text, kind));
  EXPECT_EQ(text.size(), CXmlReader::kMaxDownloadBytes);
}

TEST_F(Loopback, ATransferThatStallsIsAbandoned) {
  CCurlTransport::Settings s = FastSettings();
  s.nLowSpeedSeconds = 1;  // 60 s in the program
  CCurlTransport impatient(s);
  CXmlReader::SetTransport(&impatient);
  // The last field makes the server stall before the body is complete. With nLowSpeedSeconds at 1
  // the transfer is given up after about a second.
  m_server.Serve("/slow.html", {200, "text/html", "<p>never all of it</p>", {}, true});
  std::string text;
  int kind;
  EXPECT_FALSE(Fetch(m_server.Address("/slow.html"), text, kind));
  EXPECT_EQ(g_nActiveDownloads.load(), 0);
}

TEST_F(Loopback, NoServerGivesFalse) {
  int port = m_server.Port();
  {
    LoopbackHttpServer other;  // a port that was free, then closed again
    // The second server is destroyed at the end of the block, which leaves a port where nothing
    // listens and a connection is refused.
    port = other.Port();
  }
  std::string text;
  int kind;
  EXPECT_FALSE(Fetch("127.0.0.1:" + std::to_string(port) + "/x.html", text, kind));
  EXPECT_EQ(g_nActiveDownloads.load(), 0);
}

TEST_F(Loopback, TheReachabilityProbeSaysWhyAnAddressGaveNoAnswer) {
  CCurlTransport::Settings s = FastSettings();
  s.nLowSpeedSeconds = 1;
  CCurlTransport impatient(s);
  CXmlReader::SetTransport(&impatient);
  m_server.Serve("/page.html", {200, "text/html", "<p>page</p>", {}, false});
  m_server.Serve("/slow.html", {200, "text/html", "<p>never all of it</p>", {}, true});
  int closed = 0;
  {
    LoopbackHttpServer other;
    closed = other.Port();
  }
  const struct {
    std::string address;
    bool answered;
    long status;
    EHttpFailure failure;
  } cases[] = {
      {m_server.Address("/page.html"), true, 200, EHttpFailure::kNone},
      {m_server.Address("/missing.html"), true, 404, EHttpFailure::kNone},
      {"127.0.0.1:" + std::to_string(closed) + "/x.html", false, 0, EHttpFailure::kRefused},
      {m_server.Address("/slow.html"), true, 200, EHttpFailure::kNone},  // the head is all it reads
      {"[::1", false, 0, EHttpFailure::kBadAddress},
  };
  CYVWorkSpace base;
  for (const auto& c : cases) {
    CYVDocument document(&base);
    document.SetURL(c.address.c_str());
    const CYVDocument::CReachability reach = document.ProbeInternetFile();
    EXPECT_EQ(reach.bAnswered, c.answered) << c.address;
    EXPECT_EQ(reach.nStatus, c.status) << c.address;
    EXPECT_EQ(reach.eFailure, c.failure) << c.address;
    // An answer alone is not enough: the 404 counts as answered, with no failure, and still makes
    // the address unreachable.
    EXPECT_EQ(reach.Reachable(), c.answered && c.status < 400) << c.address;
  }
  // A download that stalls ends as timed out.
  struct Why : CHttpAnswer {
    void Opened(long, const std::string&) override {}
    // Returning true keeps the transfer going, so it is the stall that ends it and not the
    // receiver.
    bool Body(const char*, std::size_t) override { return true; }
    void NoAnswer(EHttpFailure why) override { failure = why; }
    EHttpFailure failure = EHttpFailure::kNone;
  } why;
  CHttpRequest request;
  request.strURL = "http://" + m_server.Address("/slow.html");
  EXPECT_FALSE(impatient.Perform(request, why));
  // The probe above gave kNone for the same address because it stops at the head. A full transfer
  // waits for the body and runs into the time limit.
  EXPECT_EQ(why.failure, EHttpFailure::kTimedOut);
}

TEST_F(Loopback, HttpsIsRequestedAsItIsWithTheCertificateChecked) {
  LoopbackHttpServer tls(DataFile("tls/loopback-cert.pem"), DataFile("tls/loopback-key.pem"));
  tls.Serve("/page.html", {200, "text/html", "<p>secret</p>", {}, false});
  std::string address = "https://" + tls.Address("/page.html");
  std::string text;
  int kind;
  EXPECT_FALSE(Fetch(address, text, kind)) << "a certificate nobody vouches for is refused";

  CCurlTransport::Settings s = FastSettings();
  // The server's own certificate is named as the authority. The same request then succeeds, which
  // shows that the refusal above was about trust and not about the connection.
  s.strCAFile = DataFile("tls/loopback-cert.pem");
  CCurlTransport trusting(s);
  CXmlReader::SetTransport(&trusting);
  ASSERT_TRUE(Fetch(address, text, kind));
  EXPECT_EQ(text, "<p>secret</p>");
}

TEST_F(Loopback, TheFirstFrameAndARefreshTargetAreReadIntoTheSameSubscriber) {
  m_server.Serve("/frames.html", {200, "text/html",
                                  "<frameset><frame src=f1.html><frame src=f2.html><frame src=/f3.html></frameset>",
                                  {}, false});
  m_server.Serve("/f1.html", {200, "text/html", "<p>un</p><frame src=f4.html>", {}, false});
  m_server.Serve("/f2.html", {200, "text/html", "<p>deux</p>", {}, false});
  m_server.Serve("/f3.html", {200, "text/html", "<p>trois</p>", {}, false});
  m_server.Serve("/f4.html", {200, "text/html", "<p>quatre</p>", {}, false});
  m_server.Serve("/refresh.html", {200, "text/html",
                                   "<meta http-equiv=refresh content='0;URL=next.html'><p>avant</p>", {}, false});
  m_server.Serve("/next.html", {200, "text/html", "<title>Suite</title><p>apres</p><a href=z.html>z</a>", {}, false});

  CXmlNotify_HTML frames;
  CXmlReader reader(m_server.Address("/frames.html"));
  reader.setSubscriber(&frames);
  ASSERT_TRUE(reader.Load("", ""));
  ASSERT_TRUE(reader.Parse(0));
  // Parse(0) reads the page and takes its first frame at level 1. The frame inside f1.html would
  // be level 2, so f4.html is not even requested.
  EXPECT_EQ(frames.m_strContent, " un");
  // While a frame is read the subscriber works with another reader; afterwards it must point to
  // the outer one again, or later links would be resolved against the wrong page.
  EXPECT_EQ(frames.m_pReader, &reader);
  EXPECT_EQ(m_server.CountFor("/f1.html"), 1);
  EXPECT_EQ(m_server.CountFor("/f2.html") + m_server.CountFor("/f3.html") + m_server.CountFor("/f4.html"), 0);
  EXPECT_TRUE(frames.m_lstFollow.empty());

  CXmlNotify_HTML refresh;
  CXmlReader first(m_server.Address("/refresh.html"));
  first.setSubscriber(&refresh);
  ASSERT_TRUE(first.Load("", ""));
  ASSERT_TRUE(first.Parse(0));
  // Both pages add to one text, the refreshing page first and its target behind it.
  EXPECT_EQ(refresh.m_strContent, " avant Suite apres z");
  EXPECT_EQ(refresh.m_strTitle, "Suite");
  // The link stands in next.html and is resolved against that page's address, not against the one
  // first asked for.
  EXPECT_EQ(refresh.m_lstLinks, Strings{"http://" + m_server.Address("/z.html")});
}

TEST_F(ReaderTest, SaveParsedContentWritesTheTextIntoTheCache) {
  TempDir cache;
  CXmlReader reader{std::string("host/a b.html")};
  reader.m_strCachePath = cache.Path();
  // Without a subscriber there is no parsed text to write, hence false.
  EXPECT_FALSE(reader.SaveParsedContent());
  CXmlNotify_HTML html;
  reader.setSubscriber(&html);
  reader.m_strText = "<p>mots</p>";
  ASSERT_TRUE(reader.Parse(0));
  ASSERT_TRUE(reader.SaveParsedContent());
  // The file holds the subscriber's text without its tags, and is named by CacheFileName with
  // ".txt" added.
  EXPECT_EQ(ReadFile(cache / "host_a_b.html.txt"), " mots");
  reader.m_strCachePath = cache / "missing";
  // A missing cache folder is not created; the call just reports that it could not write.
  EXPECT_FALSE(reader.SaveParsedContent());
}

}  // namespace
}  // namespace yvtest
