// The settings registry: typed values and their conversions, the settings
// file (form, modes, atomic replacement, damaged files), threads and
// processes writing at once, the machine's install path.
#include "platform/CYVRegistry.h"
#include "platform/Process.h"
#include "tests/support/PrivateConfig.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Binary mode keeps each byte as stored, line ends included. A file that cannot be opened reads as
// an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates the parent folder first, since the private folder need not exist before a first write.
// The temporary stream closes at the end of its statement, so the bytes are in the file on return.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Keeps the permission bits and drops the file type. If stat fails, the zeroed struct gives 0,
// which matches none of the expected modes.
unsigned Mode(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// A new fixture is built for each test, so values do not carry over. m_config is declared before
// m_reg and so is built first and destroyed last.
class Registry : public ::testing::Test {
 protected:
  yvtest::PrivateConfig m_config;
  CYVRegistry m_reg;
};

}  // namespace

TEST_F(Registry, DWordOfEveryKindOfValue) {
  const DWORD def = 0x1234;
  EXPECT_EQ(m_reg.GetDWord("Options", "Language", def), def);  // no file yet
  // The results fit one minus being taken off, the rest read as a signed 32-bit number clamped to
  // its range, then negated. "-99999999999" clamps to 0x7FFFFFFF and negates to 0x80000001;
  // "--2147483648" leaves -2147483648, whose negation wraps back to 0x80000000.
  struct {
    const char* text;
    DWORD expected;
  } table[] = {
      {"-12", 0xFFFFFFF4u},
      {"abc", 0},
      {"  42x", 42},
      {"--5", 5},
      {"", 0},
      {"99999999999", 0x7FFFFFFFu},
      {"-99999999999", 0x80000001u},
      {"--2147483648", 0x80000000u},
      {"+7", 7},
      {"-", 0},
  };
  for (const auto& row : table) {
    // The value exists in each row, so text without digits must give 0 and not the default 0x1234.
    m_reg.SetString("Options", "Text", row.text);
    EXPECT_EQ(m_reg.GetDWord("Options", "Text", def), row.expected) << '"' << row.text << '"';
  }
  m_reg.SetDWord("Options", "Number", 0xDEADBEEFu);
  EXPECT_EQ(m_reg.GetDWord("Options", "Number", def), 0xDEADBEEFu);
  EXPECT_EQ(m_reg.GetDWord("Options", "Missing", def), def);
  EXPECT_EQ(m_reg.GetDWord("No Such Section", "Number", def), def);
}

TEST_F(Registry, StringOfEveryKindOfValue) {
  // A number read as a string gives its bytes, lowest first, up to the first zero byte and at most
  // four. 0x00434241 is 41 42 43 00, hence "ABC"; 0x41004242 stops after 42 42, hence "BB". A
  // stored 0 is an empty string, not the default.
  struct {
    DWORD value;
    const char* expected;
  } dwords[] = {{100, "d"}, {0, ""}, {0x00434241u, "ABC"}, {0x41004242u, "BB"}, {0x44434241u, "ABCD"}};
  for (const auto& row : dwords) {
    m_reg.SetDWord("", "Number", row.value);
    EXPECT_EQ(m_reg.GetString("", "Number", "default"), row.expected) << row.value;
  }
  // The explicit length carries the zero byte into SetString; what is read back ends before it.
  m_reg.SetString("P2P", "Nul", std::string("a\0b", 3));
  EXPECT_EQ(m_reg.GetString("P2P", "Nul", "default"), "a");
  m_reg.SetString("P2P", "Empty", "");
  EXPECT_EQ(m_reg.GetString("P2P", "Empty", "default"), "");
  EXPECT_EQ(m_reg.GetString("P2P", "Missing", "default"), "default");
  EXPECT_EQ(m_reg.GetString("InfoMap", "Nul", "default"), "default");  // missing section
}

TEST_F(Registry, EveryLatin1ByteRoundTripsThroughAnAsciiFile) {
  std::string text;
  // Starts at 1 because a zero byte would end the string on reading.
  for (int b = 1; b < 256; ++b) text += static_cast<char>(b);
  // Text that already looks like an escape must come back unchanged: the four characters \x41 must
  // not turn into "A".
  text += "\"quoted\" \\back\\slash\\\" \\x41";
  const std::string name = "Name \"with\" \\ and \xE9";
  m_reg.SetString("Section [\xE9] \"x\"", name, text);
  EXPECT_EQ(m_reg.GetString("Section [\xE9] \"x\"", name, ""), text);

  std::string file = ReadBytes(m_config.File());
  // The newline is the one control byte allowed in the file; quotes and backslashes are printable,
  // so only the round trip above checks those.
  for (char c : file) {
    unsigned char u = static_cast<unsigned char>(c);
    ASSERT_TRUE(c == '\n' || (u >= 0x20 && u < 0x7F)) << "byte " << unsigned(u);
  }
  EXPECT_EQ(file.rfind("YVREG 1\n", 0), 0u);
}

TEST_F(Registry, NamesMatchInAnyCaseAndKeepTheirFirstCase) {
  m_reg.SetDWord("Options", "Language", 1036);
  EXPECT_EQ(m_reg.GetDWord("OPTIONS", "language", 0), 1036u);
  m_reg.SetString("options", "LANGUAGE", "1033");  // same value, now a string
  EXPECT_EQ(m_reg.GetDWord("Options", "Language", 0), 1033u);
  m_reg.SetDWord("", "bHideIntro", 1);
  std::string file = ReadBytes(m_config.File());
  // The second write replaced both type and value in place, under the spelling of the first write.
  EXPECT_NE(file.find("[Options]\n\"Language\"=sz:\"1033\"\n"), std::string::npos) << file;
  EXPECT_EQ(file.find("LANGUAGE"), std::string::npos);
  EXPECT_NE(file.find("[]\n\"bHideIntro\"=dword:00000001\n"), std::string::npos) << file;
}

TEST_F(Registry, AHandWrittenFileInTheDocumentedForm) {
  WriteBytes(m_config.File(),
             "YVREG 1\n"
             "[]\n"
             "\"Current Base\"=sz:\"/home/jo/BasesYV/Exemple.yvs\"\n"
             "[User Login]\r\n"  // an editor's line end
             "\"Login\"=sz:\"Jos\\xe9\"\n"
             "\"UID\"=dword:0000BEEF\n");
  EXPECT_EQ(m_reg.GetString("", "Current Base", ""), "/home/jo/BasesYV/Exemple.yvs");
  EXPECT_EQ(m_reg.GetString("User Login", "Login", ""), "Jos\xE9");
  EXPECT_EQ(m_reg.GetDWord("User Login", "UID", 0), 0xBEEFu);
  EXPECT_FALSE(std::filesystem::exists(m_config.Folder() + "/user.reg.damaged"));
}

TEST_F(Registry, ThePrivateFileIsReplacedWholeAndLeavesNoTemporaryFile) {
  m_reg.SetString("Options", "A", "1");
  m_reg.SetDWord("Options", "B", 2);
  // Only the owner may enter the folder or read the file. The lock file stays beside it after a
  // write, so it belongs in the expected names.
  EXPECT_EQ(Mode(m_config.Folder()), 0700u);
  EXPECT_EQ(Mode(m_config.File()), 0600u);
  EXPECT_EQ(Names(m_config.Folder()), (std::set<std::string>{"user.reg", "user.reg.lock"}));
  // Each write is a new file renamed over the old one.
  struct stat before {
  }, after{};
  ::stat(m_config.File().c_str(), &before);
  m_reg.SetDWord("Options", "B", 3);
  ::stat(m_config.File().c_str(), &after);
  // The old file still exists while its replacement is written, so the two cannot share an inode
  // number.
  EXPECT_NE(before.st_ino, after.st_ino);
}

TEST_F(Registry, AChangeOnDiskIsReadAgain) {
  m_reg.SetString("Options", "Where", "here");
  // This read comes before the outside change, so a view kept in memory would show up as a stale
  // "here" below.
  EXPECT_EQ(m_reg.GetString("Options", "Where", ""), "here");
  // Another process rewrites the file (same length, so only the file's
  // identity tells).
  std::string file = ReadBytes(m_config.File());
  file.replace(file.find("\"here\"") + 1, 4, "Here");
  // The temporary file is in the same folder, so the rename stays within one file system and
  // replaces the target in one step.
  std::string temp = m_config.File() + ".other";
  WriteBytes(temp, file);
  std::filesystem::rename(temp, m_config.File());
  EXPECT_EQ(m_reg.GetString("Options", "Where", ""), "Here");
  std::filesystem::remove(m_config.File());
  EXPECT_EQ(m_reg.GetString("Options", "Where", "gone"), "gone");
}

TEST_F(Registry, ADamagedFileKeepsItsGoodValuesAndIsCopiedAsideBeforeTheFirstWrite) {
  // "Bad" has two hex digits where the sound numbers have eight, so it reads as missing and gives
  // the default 7. The section after the bad lines must still be read.
  const std::string damaged =
      "YVREG 1\n"
      "[Options]\n"
      "\"Good\"=dword:0000002a\n"
      "this line is garbage\n"
      "\"Bad\"=dword:12\n"
      "\"Text\"=sz:\"kept \\q\"\n"
      "[P2P]\n"
      "\"Server\"=sz:\"127.0.0.1:5467:tcp\"\n";
  WriteBytes(m_config.File(), damaged);
  EXPECT_EQ(m_reg.GetDWord("Options", "Good", 0), 42u);
  EXPECT_EQ(m_reg.GetDWord("Options", "Bad", 7), 7u);
  EXPECT_EQ(m_reg.GetString("P2P", "Server", ""), "127.0.0.1:5467:tcp");
  EXPECT_FALSE(std::filesystem::exists(m_config.Folder() + "/user.reg.damaged"));  // reads copy nothing

  testing::internal::CaptureStderr();
  m_reg.SetDWord("Options", "New", 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("user.reg.damaged"), std::string::npos) << err;
  // The copy holds the original bytes, bad lines included, because the rewritten file keeps only
  // what could be parsed.
  EXPECT_EQ(ReadBytes(m_config.Folder() + "/user.reg.damaged"), damaged);
  EXPECT_EQ(Mode(m_config.Folder() + "/user.reg.damaged"), 0600u);
  EXPECT_EQ(m_reg.GetDWord("Options", "Good", 0), 42u);
  EXPECT_EQ(m_reg.GetString("P2P", "Server", ""), "127.0.0.1:5467:tcp");
  EXPECT_EQ(m_reg.GetDWord("Options", "New", 0), 1u);
  EXPECT_EQ(ReadBytes(m_config.File()).find("garbage"), std::string::npos);

  testing::internal::CaptureStderr();
  m_reg.SetDWord("Options", "New", 2);  // the file is sound now: no second copy
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A reader thread shares this process's view of the file; a reader process
// sees each file the writes leave, so it would catch a half-written one.
TEST_F(Registry, ReadersNeverMissAValueWhileAnotherThreadWrites) {
  // Written before the fork and the thread start, so neither reader can count a miss just for
  // being early.
  m_reg.SetString("Options", "Steady", "still here");
  // No byte goes through the pipe: closing the parent's write end is the stop signal.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // Forked before the reader thread starts, since a child gets only the calling thread and a lock
  // held by another would stay locked in it.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[1]);
    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    CYVRegistry reg;
    // Returned as the exit status, of which the parent sees eight bits. Without the cap at 100,
    // 256 misses would read as 0.
    int misses = 0;
    char c;
    // The read end does not block: read gives -1 while the parent's write end is open and 0 once
    // it is closed. The child had to close its own copy first, or the end would never come.
    while (::read(pipeFds[0], &c, 1) != 0)  // until the writer closes its end
      if (reg.GetString("Options", "Steady", "") != "still here") ++misses;
    ::_exit(misses > 100 ? 100 : misses);
  }
  ::close(pipeFds[0]);
  std::atomic<bool> done{false};
  std::atomic<int> misses{0}, reads{0};
  std::thread reader([&] {
    CYVRegistry reg;
    while (!done) {
      if (reg.GetString("Options", "Steady", "") != "still here") ++misses;
      ++reads;
    }
  });
  for (DWORD i = 0; i < 1000; ++i) m_reg.SetDWord("Options", "Counter", i);
  done = true;
  reader.join();
  ::close(pipeFds[1]);
  // The write end must be closed before this wait, or the child would loop on and waitpid would
  // not return.
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "misses in the reader process";
  EXPECT_EQ(misses, 0);
  // Zero misses would prove nothing if the thread had never read.
  EXPECT_GT(reads, 0);
  EXPECT_EQ(m_reg.GetDWord("Options", "Counter", 0), 999u);
}

TEST_F(Registry, WritersInThreadsAndInAnotherProcessKeepEveryValue) {
  constexpr int kWrites = 50;
  // The other process writes its own names, under the file lock.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CYVRegistry reg;
    // Each write replaces the whole file, so writers starting from the same old content would lose
    // each other's names. All 50 values here and the 200 from the threads must survive.
    for (int i = 0; i < kWrites; ++i) reg.SetDWord("Process", "Value " + std::to_string(i), DWORD(i));
    ::_exit(0);
  }
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([t] {
      // Each thread has its own object, so the writers cannot rely on a lock held per object.
      CYVRegistry reg;
      for (int i = 0; i < kWrites; ++i)
        reg.SetString("Thread " + std::to_string(t), "Value " + std::to_string(i), std::to_string(t * 1000 + i));
    });
  for (auto& w : writers) w.join();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int i = 0; i < kWrites; ++i) {
    for (int t = 0; t < 4; ++t)
      EXPECT_EQ(m_reg.GetString("Thread " + std::to_string(t), "Value " + std::to_string(i), ""),
                std::to_string(t * 1000 + i));
    // The default 9999 lies outside the written range 0 to 49, so a lost value cannot pass as a
    // stored one.
    EXPECT_EQ(m_reg.GetDWord("Process", "Value " + std::to_string(i), 9999), DWORD(i));
  }
}

TEST_F(Registry, TheMachineGivesOnlyTheInstallPrefixAndTakesNothing) {
  CYVRegistry machine(HKEY_LOCAL_MACHINE);
  std::string program = yv::ProgramFolder();  // <prefix>/bin
  std::string prefix = machine.GetString("", "Install Path", "none");
  // With the program in /opt/yv/bin the prefix must be /opt/yv: adding the last folder name back
  // gives the program folder again.
  EXPECT_EQ(prefix + "/" + std::filesystem::path(program).filename().string(), program);
  EXPECT_NE(prefix.back(), '/');
  EXPECT_EQ(machine.GetString("", "install path", "none"), prefix);
  // The install path is found only in the unnamed section.
  EXPECT_EQ(machine.GetString("Options", "Install Path", "none"), "none");
  EXPECT_EQ(machine.GetDWord("", "Other", 5), 5u);
  // Writes to the machine root are dropped without an error; the next read still gives the real
  // prefix.
  machine.SetString("", "Install Path", "/elsewhere");
  machine.SetDWord("Options", "Language", 1033);
  EXPECT_EQ(machine.GetString("", "Install Path", "none"), prefix);
  EXPECT_FALSE(std::filesystem::exists(m_config.Folder()));  // nothing written anywhere

  // Copying and assigning carry the root along, so a copy of the machine registry does not fall
  // back to the user's, which is the default.
  CYVRegistry copy(machine);
  CYVRegistry assigned;
  assigned = machine;
  EXPECT_EQ(copy.m_hRoot, HKEY_LOCAL_MACHINE);
  EXPECT_EQ(assigned.m_hRoot, HKEY_LOCAL_MACHINE);
  EXPECT_EQ(CYVRegistry().m_hRoot, HKEY_CURRENT_USER);
}
