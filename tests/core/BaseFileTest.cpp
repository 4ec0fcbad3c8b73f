// The base file on disk: gzip streams that the system's programs read and
// write, saves that replace the file whole or leave it alone, loads that
// never touch it, the backup and the reader export, and what happens with
// names that are no base's, damaged files and their recovery.
#include "core/CYVBaseFile.h"
#include "tests/core/BaseFileFixture.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <random>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace yvtest {
namespace {

// A vocabulary text of lists nested that deep.
std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "a -1 # ";
  return text;
}

// Runs f with no file allowed to grow beyond bytes, as on a full disk: the
// writes past the limit fail.
void WithDiskRoomOf(rlim_t bytes, const std::function<void()>& f) {
  struct rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &small);
  f();
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
}

class BaseFileTest : public BaseFileFixture {
 protected:
  /// A small base: a root, a category, a document under both, a contact.
  void Build(CYVWorkSpace& base, const std::string& rootName = "Racine") {
    auto* root = new CYVCenterOfInterest(&base);
    root->m_strName = rootName;
    base.m_pRoot = root;
    base.AddItem(root);
    auto* sport = new CYVCenterOfInterest(&base);
    sport->m_strName = "Sport \xE9t\xE9";
    base.AddItem(sport);
    root->SonAttach(sport, true);
    auto* page = new CYVDocument(&base);
    page->m_strName = "V\xE9lo & co";
    page->m_strURL = "host/velo";
    std::string text = "le v\xE9lo";
    page->BuildProfile(text);
    base.AddItem(page);
    sport->SonAttach(page, true);
    root->SonAttach(page, true);
    auto* contact = new CYVContact(&base);
    contact->m_strName = "Ami";
    base.AddItem(contact);
    root->SonAttach(contact, true);
  }

  /// Saves a small base named rootName to path with a base of its own.
  void SaveBase(const std::string& path, const std::string& rootName) {
    CYVWorkSpace other;
    Build(other, rootName);
    ASSERT_EQ(other.Save(path, false), 1);
  }

  std::vector<std::string> Boxes() const { return m_boxes; }
  std::string Damaged(const std::string& path) { return "Base corrompue : " + path + "\nTentative de lecture du backup"; }
  static constexpr const char* kBackupDamaged = "Backup corrompu\nD\xE9marrage sur une base vide";
  static constexpr const char* kBackupDamagedKept = "Backup corrompu\nLa base ouverte reste ouverte";

  bool IsNewEmptyBase() {
    return m_base.m_arItems.size() == 1 && m_base.m_pRoot != nullptr &&
           m_base.m_pRoot->m_strName == "Nouvelle base de connaissance" && m_base.m_pRoot->m_nIdent == 0 &&
           m_base.m_pSelected == m_base.m_pRoot && !m_base.m_bModified;
  }
};

TEST_F(BaseFileTest, ZcatReadsWhatSaveWroteAndLoadReadsWhatGzipWrote) {
  Build(m_base);
  const std::string xml = XmlOf(m_base);
  ASSERT_EQ(m_base.Save(m_dir / "base.yvs", false), 1);
  EXPECT_EQ(Zcat(m_dir / "base.yvs"), xml);

  WriteFile(m_dir / "plain.xml", xml);
  WriteFile(m_dir / "system.yvs", Gzip(m_dir / "plain.xml"));
  CYVWorkSpace loaded;
  ASSERT_EQ(loaded.Load(m_dir / "system.yvs"), 1);
  EXPECT_EQ(MaskColours(XmlOf(loaded)), MaskColours(xml));
  ASSERT_EQ(loaded.m_arDocuments.size(), 1u);
  EXPECT_EQ(loaded.m_arDocuments[0]->m_strName, "V\xE9lo & co");
  EXPECT_EQ(loaded.m_arDocuments[0]->m_lstParents.size(), 2u);

  // Several members one after the other read as one stream, as gzip reads them.
  std::string half = xml.substr(0, xml.size() / 2), rest = xml.substr(xml.size() / 2);
  std::string first, second, inflated;
  ASSERT_TRUE(CYVBaseFile::Deflate(half, "a", 0, first));
  ASSERT_TRUE(CYVBaseFile::Deflate(rest, "b", 0, second));
  ASSERT_TRUE(CYVBaseFile::Inflate(first + second + std::string(8, '\0'), inflated));
  EXPECT_EQ(inflated, xml);
  EXPECT_FALSE(CYVBaseFile::Inflate(first.substr(0, first.size() - 6), inflated));  // cut short
  EXPECT_TRUE(inflated.empty());
}

TEST_F(BaseFileTest, ATextOfManyPiecesCompressedOnEveryCoreIsOneGzipMemberOfTheSameBytes) {
  // Pieces of every size around the compressor's own, some handed over
  // whole as another writer gave them, the last one cut short; text that
  // repeats across the pieces, as a base's does, and bytes of every value.
  std::string text;
  std::mt19937 random(3);
  auto chunk = [&](std::size_t size) {
    std::string part;
    while (part.size() < size) {
      if (random() % 3 == 0) part += "<value id=\"" + std::to_string(random() % 5000) + "\" f=\"12\"/>\r\n";
      else part.push_back(static_cast<char>(random() % 256));
    }
    part.resize(size);
    return part;
  };
  const std::string path = m_dir / "pieces.yvs";
  {
    CYVBaseFileWriter file(path);
    ASSERT_TRUE(file.IsOpen());
    for (std::size_t size : {std::size_t{7}, std::size_t{1} << 20, (std::size_t{1} << 20) + 1, std::size_t{300000},
                             std::size_t{3} << 20, std::size_t{65536}, std::size_t{1}}) {
      std::string part = chunk(size);
      text += part;
      if (size % 2 == 0) {
        ASSERT_TRUE(file.WriteWritten(std::move(part)));
      } else {
        // In small blocks, gathered into pieces by the writer.
        for (std::size_t at = 0; at < part.size(); at += 4096)
          ASSERT_TRUE(file.WriteWritten(std::string(std::string_view(part).substr(at, 4096))));
      }
    }
    ASSERT_TRUE(file.Commit());
  }
  const std::string bytes = ReadFile(path);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x1F\x8B\x08\x08", 4));
  EXPECT_EQ(bytes.substr(10, 11), std::string("pieces.yvs\0", 11));
  std::string inflated;
  ASSERT_TRUE(CYVBaseFile::Inflate(bytes, inflated));
  EXPECT_TRUE(inflated == text) << "inflated " << inflated.size() << " bytes of " << text.size();
  EXPECT_TRUE(Zcat(path) == text) << "the system's zcat";
  // One member: the size in its trailer is the whole text's.
  const auto* trailer = reinterpret_cast<const unsigned char*>(bytes.data() + bytes.size() - 4);
  EXPECT_EQ(trailer[0] | (trailer[1] << 8) | (trailer[2] << 16) | (static_cast<std::size_t>(trailer[3]) << 24),
            text.size());
  // Only a little larger than one stream of it.
  std::string one;
  ASSERT_TRUE(CYVBaseFile::Deflate(text, "pieces.yvs", 0, one));
  EXPECT_LT(bytes.size(), one.size() + one.size() / 50 + 64);

  // A writer abandoned midway leaves nothing beside the file.
  {
    CYVBaseFileWriter file(m_dir / "abandoned.yvs");
    ASSERT_TRUE(file.WriteWritten(chunk(std::size_t{5} << 20)));
  }
  EXPECT_FALSE(std::filesystem::exists(m_dir / "abandoned.yvs"));
  for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
    EXPECT_EQ(entry.path().filename().string().find("abandoned"), std::string::npos) << entry.path();
}

TEST_F(BaseFileTest, LoadLeavesTheFileAndItsFolderAsTheyWere) {
  Build(m_base);
  const std::string plain = XmlOf(m_base);
  WriteFile(m_dir / "plain.yvs", plain);
  ASSERT_EQ(m_base.Save(m_dir / "packed.yvs", false), 1);
  const std::string packed = ReadFile(m_dir / "packed.yvs");
  const auto names = m_dir.Names();
  for (const char* name : {"plain.yvs", "packed.yvs"}) {
    CYVWorkSpace loaded;
    EXPECT_EQ(loaded.Load(m_dir / name), 1) << name;
    EXPECT_EQ(loaded.m_arItems.size(), 4u) << name;
  }
  EXPECT_EQ(ReadFile(m_dir / "plain.yvs"), plain);  // an uncompressed base stays uncompressed
  EXPECT_EQ(ReadFile(m_dir / "packed.yvs"), packed);
  EXPECT_EQ(m_dir.Names(), names);  // nothing created beside them
}

TEST_F(BaseFileTest, AKilledSavesTemporaryFileGoesWithTheNextSaveOrLoad) {
  Build(m_base);
  const std::string path = m_dir / "base.yvs";
  ASSERT_EQ(m_base.Save(path, false), 1);
  // A process that has ended: its number names no process now.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child);
  const std::string mine = std::to_string(::getpid());
  for (const char* how : {"save", "load"}) {
    SCOPED_TRACE(how);
    const std::string killed = m_dir / (".base.yvs." + dead + "-3-123456.tmp");
    const std::string ours = m_dir / (".base.yvs." + mine + "-9-42.tmp");
    const std::string other = m_dir / (".other.yvs." + dead + "-3-1.tmp");
    const std::string unlike = m_dir / (".base.yvs." + dead + "-x-1.tmp");
    for (const std::string& file : {killed, ours, other, unlike}) WriteFile(file, "partial");
    if (std::string(how) == "save") {
      ASSERT_EQ(m_base.Save(path, false), 1);
    } else {
      CYVWorkSpace loaded;
      ASSERT_EQ(loaded.Load(path), 1);
    }
    EXPECT_FALSE(std::filesystem::exists(killed));
    // A write of this process may be under way; the others are not this base's.
    for (const std::string& kept : {ours, other, unlike}) {
      EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
      std::filesystem::remove(kept);
    }
  }
}

TEST_F(BaseFileTest, SaveReplacesTheFileWholeAndKeepsItsPermissionsAndLinks) {
  Build(m_base);
  const std::string path = m_dir / "base.yvs";
  WriteFile(path, "old");
  ::chmod(path.c_str(), 0640);
  struct stat before{};
  ::stat(path.c_str(), &before);
  m_base.m_bBackup = false;
  ASSERT_EQ(m_base.Save(path, false), 1);
  struct stat after{};
  ::stat(path.c_str(), &after);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file renamed over the old one
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(m_dir.Names(), (std::vector<std::string>{"base.yvs"}));

  // Through a link, the file it points to is replaced and the link stays.
  std::filesystem::create_directory(m_dir / "real");
  std::filesystem::create_symlink(m_dir / "real/target.yvs", m_dir / "link.yvs");
  ASSERT_EQ(m_base.Save(m_dir / "link.yvs", false), 1);
  EXPECT_TRUE(std::filesystem::is_symlink(m_dir / "link.yvs"));
  EXPECT_EQ(Zcat(m_dir / "real/target.yvs"), XmlOf(m_base));
}

TEST_F(BaseFileTest, FailedSaveLeavesTheFileAndTheModifiedFlag) {
  Build(m_base);
  const std::string path = m_dir / "base.yvs";
  WriteFile(path, "the old base");
  m_base.m_bBackup = false;
  m_base.m_bModified = true;

  // The disk fills up half-way (a file size limit makes the writes fail).
  int result = 0;
  bool exported = true;
  WithDiskRoomOf(64, [&] {
    result = m_base.Save(path, false);
    exported = m_base.ExportReader(m_dir / "base.yvr");
  });
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(exported);
  EXPECT_TRUE(m_base.m_bModified);
  EXPECT_EQ(ReadFile(path), "the old base");
  EXPECT_EQ(m_dir.Names(), (std::vector<std::string>{"base.yvs"}));  // no temporary file left

  // A folder that does not exist, a folder in the file's place.
  EXPECT_EQ(m_base.Save(m_dir / "missing/base.yvs", false), 0);
  std::filesystem::create_directory(m_dir / "folder.yvs");
  EXPECT_EQ(m_base.Save(m_dir / "folder.yvs", false), 0);
  EXPECT_FALSE(m_base.ExportReader(m_dir / "missing/base.yvr"));
  EXPECT_TRUE(m_base.m_bModified);
  EXPECT_EQ(m_dir.Names(), (std::vector<std::string>{"base.yvs", "folder.yvs"}));

  // Saved at last: no longer modified.
  ASSERT_EQ(m_base.Save(path, false), 1);
  EXPECT_FALSE(m_base.m_bModified);
}

TEST_F(BaseFileTest, ADocumentFiledWhileTheSaveWritesIsLeftForTheNextSave) {
  // Once the save has taken the base's text, the base goes on: what is
  // filed then is not in the file, and the base stays modified for it.
  Build(m_base);
  const std::string path = m_dir / "base.yvs";
  m_base.m_bBackup = false;
  m_base.m_bModified = true;
  CYVDocument* late = nullptr;
  ASSERT_EQ(m_base.Save(path, false,
                        [&] {
                          late = new CYVDocument(&m_base);
                          late->m_strName = "Tard";
                          late->m_strURL = "host/tard";
                          m_base.AddItem(late);
                          m_base.m_pRoot->SonAttach(late, true);
                        }),
            1);
  EXPECT_TRUE(m_base.m_bModified);
  CYVWorkSpace loaded;
  ASSERT_EQ(loaded.Load(path), 1);
  ASSERT_EQ(loaded.m_arDocuments.size(), 1u);
  EXPECT_EQ(loaded.m_arDocuments[0]->m_strName, "V\xE9lo & co");

  ASSERT_EQ(m_base.Save(path, false), 1);
  EXPECT_FALSE(m_base.m_bModified);
  CYVWorkSpace again;
  ASSERT_EQ(again.Load(path), 1);
  EXPECT_EQ(again.m_arDocuments.size(), 2u);
}

TEST_F(BaseFileTest, FirstSaveAfterALoadKeepsTheFileAsLoadedInTheBackup) {
  const std::string path = m_dir / "base.yvs", backup = m_dir / "base.yvb";
  SaveBase(path, "Premier");
  const std::string loadedBytes = ReadFile(path);
  ASSERT_EQ(m_base.Load(path), 1);
  ASSERT_EQ(m_base.Save(path, false), 1);
  EXPECT_EQ(ReadFile(backup), loadedBytes);
  m_base.m_pRoot->m_strName = "Second";
  ASSERT_EQ(m_base.Save(path, false), 1);
  EXPECT_EQ(ReadFile(backup), loadedBytes);  // one backup per load

  // A reader export leaves the backup and the modified flag alone.
  const std::string secondBytes = ReadFile(path);
  ASSERT_EQ(m_base.Load(path), 1);
  m_base.m_bModified = true;
  EXPECT_TRUE(m_base.ExportReader(m_dir / "base.yvr"));
  EXPECT_TRUE(m_base.m_bModified);
  EXPECT_EQ(ReadFile(backup), loadedBytes);
  EXPECT_EQ(Zcat(m_dir / "base.yvr"), XmlOf(m_base, true));
  // The next load armed it again.
  ASSERT_EQ(m_base.Save(path, false), 1);
  EXPECT_EQ(ReadFile(backup), secondBytes);
}

TEST_F(BaseFileTest, FirstSaveAfterALoadFailsWhenItsBackupCannotBeMade) {
  // The loaded file is plain XML, far larger than the disk's room; the new
  // save, compressed, fits: only the backup copy fails.
  const std::string path = m_dir / "base.yvs", backup = m_dir / "base.yvb";
  {
    CYVWorkSpace other;
    Build(other, "Grand");
    other.m_pRoot->m_strComment = std::string(60000, 'x');
    WriteFile(path, XmlOf(other));
  }
  const std::string loaded = ReadFile(path);
  WriteFile(backup, "an older backup");
  ASSERT_EQ(m_base.Load(path), 1);
  m_base.m_bModified = true;
  m_boxes.clear();

  int result = 0;
  WithDiskRoomOf(16384, [&] { result = m_base.Save(path, false); });

  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadFile(path), loaded);
  EXPECT_EQ(ReadFile(backup), "an older backup");
  EXPECT_EQ(m_dir.Names(), (std::vector<std::string>{"base.yvb", "base.yvs"}));  // no temporary file left
  EXPECT_TRUE(m_base.m_bModified);
  EXPECT_TRUE(m_base.m_bBackup);
  EXPECT_EQ(m_boxes, std::vector<std::string>{"Enregistrement impossible : " + path +
                                              "\nLa copie de secours n'a pas pu \xEAtre faite : " + backup});

  // With room again, the next save makes the backup first.
  ASSERT_EQ(m_base.Save(path, false), 1);
  EXPECT_EQ(ReadFile(backup), loaded);
  EXPECT_FALSE(m_base.m_bBackup);
  EXPECT_FALSE(m_base.m_bModified);
  EXPECT_EQ(Zcat(path), XmlOf(m_base));
}

TEST_F(BaseFileTest, BackupNameChangesOnlyTheFileNameExtension) {
  Build(m_base);
  std::filesystem::create_directory(m_dir / "a.yvs.d");
  const std::string path = m_dir / "a.yvs.d/b.yvs";
  WriteFile(path, "before");
  ASSERT_EQ(m_base.Save(path, false), 1);
  EXPECT_EQ(ReadFile(m_dir / "a.yvs.d/b.yvb"), "before");
  EXPECT_EQ(m_dir.Names(), (std::vector<std::string>{"a.yvs.d"}));

  // A name without the extension has no backup, and is compressed all the same.
  CYVWorkSpace other;
  Build(other);
  WriteFile(m_dir / "notes.txt", "before");
  ASSERT_EQ(other.Save(m_dir / "notes.txt", false), 1);
  EXPECT_FALSE(other.m_bBackup);
  EXPECT_TRUE(CYVBaseFile::IsGzip(ReadFile(m_dir / "notes.txt")));
  EXPECT_EQ(m_dir.Names(), (std::vector<std::string>{"a.yvs.d", "notes.txt"}));
}

TEST_F(BaseFileTest, NoBaseToReadGivesTheNewEmptyBaseQuietly) {
  SaveBase(m_dir / "CAPS.YVS", "Racine");  // a good base, but named in capitals
  WriteFile(m_dir / "notes.txt", "not a base");
  WriteFile(m_dir / "empty.yvs", "");
  for (const char* name : {"missing.yvs", "CAPS.YVS", "notes.txt", "empty.yvs"}) {
    m_base.Clean();  // no base shown yet, as at start
    m_main.Clear();
    m_base.m_bModified = true;
    EXPECT_EQ(m_base.Load(m_dir / name), -1) << name;
    EXPECT_TRUE(IsNewEmptyBase()) << name;
    EXPECT_FALSE(m_base.m_bBackup) << name;
    // The window learns once that the base it shows is another one.
    EXPECT_EQ(m_main.Numbers(), (std::vector<UINT>{WM_YV_BASE_RESET})) << name;
  }
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(m_base.m_nNextIdent, 1);
}

TEST_F(BaseFileTest, AnOpenBaseStaysWhenWhatIsThereCannotBeRead) {
  SaveBase(m_dir / "CAPS.YVS", "Racine");
  WriteFile(m_dir / "notes.txt", "not a base");
  WriteFile(m_dir / "junk.yvs", "<baseyv><categories>");
  WriteFile(m_dir / "junk.yvb", "YV017 an old base the reader does not take");
  WriteFile(m_dir / "lone.yvr", "\x01\x02");
  const std::string notABase = "\nLa base ouverte reste ouverte";
  const struct {
    const char* name;
    std::vector<std::string> boxes;
  } cases[] = {
      {"CAPS.YVS", {"Ce fichier n'est pas une base lisible : " + (m_dir / "CAPS.YVS") + notABase}},
      {"notes.txt", {"Ce fichier n'est pas une base lisible : " + (m_dir / "notes.txt") + notABase}},
      {"junk.yvs", {Damaged(m_dir / "junk.yvs"), kBackupDamagedKept}},
      {"lone.yvr", {Damaged(m_dir / "lone.yvr"), kBackupDamagedKept}},
  };
  Build(m_base, "Ouverte");
  CYVCenterOfInterest* root = m_base.m_pRoot;
  const std::vector<CYVItem*> items = m_base.m_arItems;
  const int words = m_base.m_trie.GetCount();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_boxes.clear();
    m_main.Clear();
    m_base.m_bModified = true;
    m_base.m_bBackup = false;
    EXPECT_EQ(m_base.Load(m_dir / c.name), 0);
    EXPECT_EQ(Boxes(), c.boxes);
    // Nothing of the base changed, and the window was told nothing.
    EXPECT_EQ(m_base.m_pRoot, root);
    EXPECT_EQ(m_base.m_pRoot->m_strName, "Ouverte");
    EXPECT_EQ(m_base.m_arItems, items);
    EXPECT_EQ(m_base.m_trie.GetCount(), words);
    EXPECT_EQ(m_base.FindItemByIdent(items.back()->m_nIdent), items.back());
    EXPECT_TRUE(m_base.m_bModified);
    EXPECT_FALSE(m_base.m_bBackup);
    EXPECT_FALSE(m_base.LoadFailed());
    EXPECT_EQ(m_main.Count(WM_YV_BASE_RESET) + m_main.Count(WM_YV_SON_ATTACHED) + m_main.Count(WM_YV_ITEM_ADDED), 0u);
  }
  EXPECT_EQ(ReadFile(m_dir / "notes.txt"), "not a base");
  // A good base takes its place, its items now this base's, its words too.
  SaveBase(m_dir / "good.yvs", "Lue");
  m_main.Clear();
  EXPECT_EQ(m_base.Load(m_dir / "good.yvs"), 1);
  ASSERT_NE(m_base.m_pRoot, nullptr);
  EXPECT_EQ(m_base.m_pRoot->m_strName, "Lue");
  for (CYVItem* item : m_base.m_arItems) EXPECT_EQ(item->m_pWorkSpace, &m_base);
  EXPECT_EQ(m_base.m_trie.GetCount(), words);
  // The profiles' words are found in this base's vocabulary.
  std::string profile;
  ASSERT_FALSE(m_base.m_arDocuments.empty());
  m_base.m_arDocuments.front()->BuildProfileString(profile);
  EXPECT_NE(profile.find("v\xE9lo"), std::string::npos) << profile;
  EXPECT_EQ(m_main.Numbers(), (std::vector<UINT>{WM_YV_BASE_RESET}));
  // Nothing where the file would be: the new empty base, whose file it is.
  EXPECT_EQ(m_base.Load(m_dir / "missing.yvs"), -1);
  EXPECT_TRUE(IsNewEmptyBase());
}

TEST_F(BaseFileTest, DamagedBaseIsReadFromItsBackupWhichTheNextSaveKeeps) {
  const std::string good = BaseText("<categories>" + CategoryText(3, "Sauvegarde") + "</categories>");
  std::string packed;
  ASSERT_TRUE(CYVBaseFile::Deflate(good, "base.yvs", 0, packed));
  const std::string cutXml = good.substr(0, good.size() / 2);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"truncated gzip stream", packed.substr(0, packed.size() / 2)},
      {"XML cut short", cutXml},
      {"not a base at all", "\x01\x02 garbage"},
      {"no category", BaseText("")},
      {"vocabulary nested too deep", BaseText("<rootwords size=\"1\"><![CDATA[" + Nested(3000) + "]]></rootwords>")},
      {"identifier index too large", BaseText("<rootwords size=\"2000000000\"></rootwords>")},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir / "base.yvs", backup = dir / "base.yvb";
    WriteFile(path, c.bytes);
    WriteFile(backup, packed);
    m_boxes.clear();
    EXPECT_EQ(m_base.Load(path), 1) << c.what;
    EXPECT_EQ(Boxes(), (std::vector<std::string>{Damaged(path)})) << c.what;
    ASSERT_NE(m_base.m_pRoot, nullptr) << c.what;
    EXPECT_EQ(m_base.m_pRoot->m_strName, "Sauvegarde") << c.what;
    EXPECT_FALSE(m_base.m_bModified) << c.what;
    EXPECT_EQ(ReadFile(path), c.bytes) << c.what;  // both files as they were
    EXPECT_EQ(ReadFile(backup), packed) << c.what;
    // The backup is the good copy: saving the base in the damaged file's place leaves it.
    ASSERT_EQ(m_base.Save(path, false), 1) << c.what;
    EXPECT_EQ(ReadFile(backup), packed) << c.what;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"base.yvb", "base.yvs"})) << c.what;
  }
}

namespace {

// A field of /proc/self/status in bytes.
std::size_t StatusBytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string word;
  std::size_t kb = 0;
  while (status >> word)
    if (word == key && status >> kb) break;
  return kb * 1024;
}

struct BombLoad {
  int result = 0;
  std::size_t peak = 0;  // above the resident size before the load
  char root[32] = {};
  int boxes = 0;
};

// Loads path in a child process of its own, so that the peak of its
// resident size is the load's, and reports what came of it.
BombLoad LoadInAChild(const std::string& path) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    BombLoad out;
    int boxes = 0;
    yv::SetMessageBoxHook([&boxes](const std::string&, const std::string&, UINT) {
      ++boxes;
      return IDOK;
    });
    {
      CYVWorkSpace base;
      ::malloc_trim(0);  // memory the parent freed is no room for the load
      std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
      std::size_t before = StatusBytes("VmRSS:");
      out.result = base.Load(path);
      out.peak = StatusBytes("VmHWM:") - before;
      if (base.m_pRoot != nullptr) std::snprintf(out.root, sizeof out.root, "%s", base.m_pRoot->m_strName.c_str());
      out.boxes = boxes;
    }
    ssize_t written = ::write(fds[1], &out, sizeof out);
    ::_exit(written == sizeof out ? 0 : 1);
  }
  ::close(fds[1]);
  BombLoad in;
  ssize_t got = ::read(fds[0], &in, sizeof in);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (got != sizeof in || !WIFEXITED(status) || WEXITSTATUS(status) != 0) in.result = -99;
  return in;
}

}  // namespace

TEST_F(BaseFileTest, BombsAreDamagedBasesWhoseLoadStaysWithinItsText) {
  // Small files that inflate to 24 MiB: elements that a whole parse would
  // make some 400 MB of nodes of, and text. Each is refused as damaged and
  // its backup read in its place, without the load's memory growing
  // beyond a few times the inflated text; the file stays as it was.
  constexpr std::size_t kText = std::size_t{24} << 20;
  auto elements = [] {
    std::string text;
    text.reserve(kText);
    while (text.size() < kText) text += "<a/>";
    return text;
  };
  const std::string category = "<categories>" + CategoryText(0, "R") + "</categories>";
  const struct {
    const char* what;
    std::function<std::string()> text;
  } bombs[] = {
      {"elements in a document",
       [&] { return BaseText("<documents><document>" + elements() + "</document></documents>" + category); }},
      {"elements beside the sections", [&] { return BaseText(elements()); }},
      {"text", [] { return BaseText("<header>" + std::string(kText, 'x')); }},
  };
  std::string good;
  ASSERT_TRUE(CYVBaseFile::Deflate(BaseText("<categories>" + CategoryText(0, "Secours") + "</categories>"), "b", 0, good));
  for (const auto& bomb : bombs) {
    SCOPED_TRACE(bomb.what);
    const std::string path = m_dir / "bomb.yvs";
    std::string packed;
    ASSERT_TRUE(CYVBaseFile::Deflate(bomb.text(), "bomb.yvs", 0, packed));
    ASSERT_LT(packed.size(), kText / 100);
    WriteFile(path, packed);
    WriteFile(m_dir / "bomb.yvb", good);
    BombLoad load = LoadInAChild(path);
    EXPECT_EQ(load.result, 1);
    EXPECT_STREQ(load.root, "Secours");
    EXPECT_EQ(load.boxes, 1);  // "Base corrompue"
    // The text, and at worst an outline of twice its size (elements of four
    // bytes, eight for each one's place).
    EXPECT_LT(load.peak, 4 * kText) << load.peak / 1000000 << " MB";
    EXPECT_EQ(ReadFile(path), packed);
  }
}

TEST_F(BaseFileTest, DamagedBaseWithoutAGoodBackupEndsInTheEmptyBaseAndKeepsBoth) {
  const std::string path = m_dir / "base.yvs", backup = m_dir / "base.yvb";
  WriteFile(path, "<baseyv><categories>");
  WriteFile(backup, "YV017 an old base the reader does not take");
  EXPECT_EQ(m_base.Load(path), -1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Damaged(path), kBackupDamaged}));
  EXPECT_TRUE(IsNewEmptyBase());
  ASSERT_EQ(m_base.Save(path, false), 1);
  EXPECT_EQ(ReadFile(backup), "YV017 an old base the reader does not take");

  // No backup at all: the same two messages.
  m_boxes.clear();
  m_base.Clean();
  const std::string reader = m_dir / "export.yvr";
  WriteFile(reader, "<baseyv>");
  EXPECT_EQ(m_base.Load(reader), -1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Damaged(reader), kBackupDamaged}));
  EXPECT_FALSE(std::filesystem::exists(m_dir / "export.yvb"));
}

TEST_F(BaseFileTest, RecoveryNeverReadsTheDamagedFileAgainAsItsOwnBackup) {
  const std::string path = m_dir / "base.yvb";
  WriteFile(path, "<baseyv><categories>");
  m_load.Clear();
  EXPECT_EQ(m_base.Load(path), -1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Damaged(path), kBackupDamaged}));
  EXPECT_EQ(m_load.Texts(WM_YV_LOG_TEXT), (std::vector<std::string>{"Ouverture de la base"}));  // read once

  // A reader export's backup is the ".yvb" of the same name.
  m_boxes.clear();
  SaveBase(m_dir / "export.yvb", "De secours");
  WriteFile(m_dir / "export.yvr", "<baseyv><categories>");
  EXPECT_EQ(m_base.Load(m_dir / "export.yvr"), 1);
  EXPECT_EQ(m_base.m_pRoot->m_strName, "De secours");
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Damaged(m_dir / "export.yvr")}));
}

TEST_F(BaseFileTest, LoadIsRefusedWhileAWorkerUsesTheBase) {
  Build(m_base);
  CYVCenterOfInterest* root = m_base.m_pRoot;
  {
    CYVWorkSpace::CWorkerToken worker(&m_base);
    EXPECT_EQ(m_base.Load(m_dir / "missing.yvs"), 0);
  }
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(m_base.m_pRoot, root);
  EXPECT_EQ(m_base.m_arItems.size(), 4u);
  EXPECT_EQ(m_base.Load(m_dir / "missing.yvs"), -1);
}

TEST_F(BaseFileTest, ControlBytesBecomeBlanksExceptInTheVocabulary) {
  Build(m_base);
  m_base.m_pRoot->m_strName = "a\x01" "b\x1F" "c\td";
  m_base.m_pRoot->m_strComment = "x\x0By\x0C" "z\r\n";
  m_base.m_arContacts[0]->m_strPseudo = std::string("p\0q", 3);
  m_base.m_trie.AddWord("mot\x02");  // as only the unfiltered form lets it in
  const std::string path = m_dir / "control.yvs";
  ASSERT_EQ(m_base.Save(path, false), 1);
  const std::string xml = Zcat(path);
  EXPECT_NE(xml.find("name=\"a b c\td\""), std::string::npos);
  EXPECT_NE(xml.find("<comment>x y z\r\r\n</comment>"), std::string::npos);
  EXPECT_NE(xml.find("pseudo=\"p q\""), std::string::npos);
  EXPECT_NE(xml.find("\x02 "), std::string::npos);

  CYVWorkSpace loaded;
  ASSERT_EQ(loaded.Load(path), 1);
  EXPECT_EQ(loaded.m_pRoot->m_strName, "a b c d");  // XML reads a tab in a value as a blank
  EXPECT_EQ(loaded.m_pRoot->m_strComment, "x y z\n\n");
  EXPECT_NE(loaded.m_trie.FindWord("mot\x02"), nullptr);
  EXPECT_EQ(loaded.m_trie.GetCount(), m_base.m_trie.GetCount());
}

}  // namespace
}  // namespace yvtest
