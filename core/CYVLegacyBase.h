/// @brief CYVLegacyBase: the reader of bases saved in the binary form that
/// came before the XML base file, marks "YV001" to "YV017".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CYVBinaryReader;
class CYVCenterOfInterest;
class CYVContact;
class CYVDocument;
class CYVItem;
class CYVProfile;
class CYVQuery;
class CYVWorkSpace;

/// Nothing writes this form any more; the base file loader falls back to it
/// for a file that is not XML. The whole form is read here, the sections of
/// the base and the record of each item class, so that the live classes
/// carry nothing of it.
///
/// Outcomes: -1 when the file is refused (its name), 0 when its first bytes
/// name no version (the base then stays empty), else the version read. A
/// damaged file raises CYVFileError, after the base has been emptied again:
/// the loader then takes its recovery path. Bytes the file cannot hold
/// (a count or a length beyond what is left, a list nested too deep) are
/// found before anything is allocated for them.
class CYVLegacyBase {
 public:
  static constexpr int REFUSED = -1;
  static constexpr int NOT_LEGACY = 0;
  static constexpr int FIRST_VERSION = 1;
  static constexpr int LAST_VERSION = 17;
  /// Identifier slots of the vocabulary when the file does not store their number.
  static constexpr std::int32_t DEFAULT_SLOTS = 200000;
  /// Deepest "#" nesting of the vocabulary: words were cut to 20 letters,
  /// and the lists are read without recursion anyway.
  static constexpr int MAX_LIST_DEPTH = 64;
  /// Texts that the format limits: their reader never took more.
  static constexpr std::int32_t MAX_LIMITED_TEXT = 3000;

  /// The whole load from the file's bytes (decompressed when the file was
  /// compressed): the base is emptied, the name's last three characters
  /// must be exactly "yvs", "yvb" or "yvr" ("yvr", a reader export, has no
  /// queries and no contacts), then the bytes are read.
  static int Load(CYVWorkSpace& base, const std::string& path, std::string_view bytes);
  /// The same without the name test, for bytes of a base or of a reader export.
  static int Read(CYVWorkSpace& base, std::string_view bytes, bool bReaderExport);
  /// The version named by the first five bytes, 0 for none.
  static int Version(std::string_view bytes);
  /// -1 for a refused name, 0 for a base, 1 for a reader export.
  static int NameKind(const std::string& path);

 private:
  CYVLegacyBase(CYVWorkSpace& base, CYVBinaryReader& file, int version);

  int ReadBase(bool bReaderExport);

  // Sections.
  void LoadRootWords();
  void LoadTrie();
  void LoadDocuments();
  void LoadCategories();
  void LoadQueries();
  void LoadContacts();
  void LoadSons();
  /// A section of items: its count, then each record read into an item
  /// made for it, appended to the section's array.
  template <class T, class Make>
  void LoadSection(const char* logLine, const char* statusText, std::vector<T*>& array, Make make,
                   void (CYVLegacyBase::*read)(T&));

  // Records.
  void LoadItem(CYVItem& item);
  void LoadDocument(CYVDocument& document);
  void LoadCategory(CYVCenterOfInterest& category);
  void LoadContact(CYVContact& contact);
  void LoadQuery(CYVQuery& query);
  void LoadProfile(CYVProfile& profile);
  void SkipProfile();

  // Fields.
  std::string ReadText(bool bLimited);
  std::string ReadBytes(std::size_t size);
  /// A stored count whose entries take at least entryBytes each.
  std::int32_t ReadCount(std::size_t entryBytes);
  void ReadNumbers(std::vector<std::int32_t>& out);
  void ReadTexts(std::vector<std::string>& out, bool bLimited);
  /// The section's count, after the log line, the status text and the progress range.
  std::int32_t BeginSection(const char* logLine, const char* statusText);
  void Log(const char* line);
  void Status(const char* text);
  void Step();

  [[noreturn]] static void Damaged(const char* what);

  CYVWorkSpace& m_base;
  CYVBinaryReader& m_file;
  int m_nVersion;
};
