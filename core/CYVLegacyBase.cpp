/// @brief CYVLegacyBase: the binary base form read section by section and
/// record by record, with every count and length checked against the bytes
/// that are left.
#include "core/CYVLegacyBase.h"

#include "core/CYVBinaryReader.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVItem.h"
#include "core/CYVProfile.h"
#include "core/CYVQuery.h"
#include "core/CYVQueryPlugin.h"
#include "core/CYVTrie.h"
#include "core/CYVWorkSpace.h"
#include "platform/Messages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

constexpr std::size_t kMagicSize = 5;
/// The smallest record of an item: its item part with an empty profile and
/// empty texts (profile count, identifier, name length, date, private,
/// checked, colour, position, and either the ignored number of versions 6
/// to 9 or the comment's length). Section counts are checked against it.
constexpr std::size_t kMinItemRecord = 4 + 4 + 4 + 6 + 4 + 1 + 3 + 8 + 4;
/// Document kinds above the result-list kind are stored as it.
constexpr std::int32_t kLargestDocType = YVDOC_RESULTLIST;
/// Stored map positions beyond this, either way, are taken for damage and put back at the centre.
constexpr float kLargestPosition = 100000.0f;

/// The vocabulary's text form (the XML base file) separates its tokens with
/// blanks and has no escape, and XML cannot carry control bytes: a letter
/// of 0x20 or less read from an old file is stored as "_" so that the base
/// can be saved again.
char StorableLetter(std::uint8_t byte) {
  return byte <= 0x20 ? '_' : static_cast<char>(byte);
}

float StoredPosition(float value) {
  return std::fabs(value) <= kLargestPosition ? value : 0.0f;  // false for NaN too
}

void FreeIndex(CYVTrie& trie) {
  delete[] trie.m_ppIndex;
  trie.m_ppIndex = nullptr;
  trie.m_nIndexSize = 0;
}

}  // namespace

CYVLegacyBase::CYVLegacyBase(CYVWorkSpace& base, CYVBinaryReader& file, int version)
    : m_base(base), m_file(file), m_nVersion(version) {}

[[noreturn]] void CYVLegacyBase::Damaged(const char* what) {
  throw CYVFileError(std::string("damaged legacy base: ") + what);
}

int CYVLegacyBase::NameKind(const std::string& path) {
  if (path.size() < 3) return REFUSED;
  std::string_view end = std::string_view(path).substr(path.size() - 3);
  if (end == "yvs" || end == "yvb") return 0;
  if (end == "yvr") return 1;
  return REFUSED;
}

int CYVLegacyBase::Version(std::string_view bytes) {
  // "YV0" and two digits; a shorter file matches no version.
  if (bytes.size() < kMagicSize || bytes.substr(0, 3) != "YV0") return NOT_LEGACY;
  char tens = bytes[3];
  char units = bytes[4];
  if (tens < '0' || tens > '9' || units < '0' || units > '9') return NOT_LEGACY;
  int version = (tens - '0') * 10 + (units - '0');
  return version >= FIRST_VERSION && version <= LAST_VERSION ? version : NOT_LEGACY;
}

int CYVLegacyBase::Load(CYVWorkSpace& base, const std::string& path, std::string_view bytes) {
  int kind = NameKind(path);
  if (kind == REFUSED) {
    base.Clean();
    return REFUSED;
  }
  return Read(base, bytes, kind == 1);
}

int CYVLegacyBase::Read(CYVWorkSpace& base, std::string_view bytes, bool bReaderExport) {
  base.Clean();
  int version = Version(bytes);
  if (version == NOT_LEGACY) return NOT_LEGACY;
  CYVMemoryReader file(bytes);
  char magic[kMagicSize];
  file.Read(magic, sizeof magic);
  CYVLegacyBase reader(base, file, version);
  CYVWorkSpace::CLoadScope scope(base);
  try {
    return reader.ReadBase(bReaderExport);
  } catch (...) {
    // A damaged file leaves nothing of itself: the loader's recovery path
    // starts from an empty base.
    FreeIndex(base.m_trie);
    base.Clean();
    throw;
  }
}

int CYVLegacyBase::ReadBase(bool bReaderExport) {
  LoadRootWords();
  LoadDocuments();
  LoadCategories();
  // Without a category there is no root, which the profile pass and every
  // view rely on: such a file cannot be a base (as for the XML file).
  if (m_base.m_arCategories.empty()) Damaged("no category");
  if (!bReaderExport) {
    LoadQueries();
    LoadContacts();
  }
  FreeIndex(m_base.m_trie);
  {
    std::lock_guard lock(m_base.m_hMutex);
    auto& items = m_base.m_arItems;
    items.insert(items.end(), m_base.m_arDocuments.begin(), m_base.m_arDocuments.end());
    items.insert(items.end(), m_base.m_arCategories.begin(), m_base.m_arCategories.end());
    items.insert(items.end(), m_base.m_arContacts.begin(), m_base.m_arContacts.end());
    items.insert(items.end(), m_base.m_arQueries.begin(), m_base.m_arQueries.end());
    m_base.m_pRoot = m_base.m_arCategories.front();
  }
  yv::SendMessage(m_base.m_hWnd.load(), WM_YV_SON_ATTACHED, reinterpret_cast<WPARAM>(m_base.m_pRoot), 0);
  LoadSons();
  {
    std::lock_guard lock(m_base.m_hMutex);
    for (CYVItem* item : m_base.m_arItems) item->m_bDirty = true;
  }
  m_base.UpdateItemProfiles();
  m_base.m_bBackup = true;
  return m_nVersion;
}

// Sections ------------------------------------------------------------------------------

void CYVLegacyBase::LoadRootWords() {
  Log("Lecture du vocabulaire");
  std::int32_t slots = DEFAULT_SLOTS;
  if (m_nVersion >= 16) {
    slots = m_file.ReadInt32();
    if (slots < 0 || slots > CYVWorkSpace::kMaxIndexSlots) Damaged("identifier slot count");
  }
  yv::SendMessage(m_base.m_hWndLoad.load(), WM_YV_PROGRESS_RANGE, static_cast<WPARAM>(slots), 0);
  CYVTrie& trie = m_base.m_trie;
  FreeIndex(trie);
  trie.m_ppIndex = new _tagTIERDATA*[static_cast<std::size_t>(slots)]();
  trie.m_nIndexSize = slots;
  LoadTrie();
}

void CYVLegacyBase::LoadTrie() {
  // One open list per level: the node its entries hang under and the last
  // node read in it. Read with this stack rather than by recursion, so that
  // a file cannot exhaust the call stack.
  struct Level {
    _tagTIERDATA* parent;
    _tagTIERDATA* last;
  };
  CYVTrie& trie = m_base.m_trie;
  HWND progress = m_base.m_hWndLoad.load();
  std::vector<Level> open{{nullptr, nullptr}};
  while (!open.empty()) {
    std::uint8_t byte = m_file.ReadByte();
    if (byte == '$') {
      open.pop_back();
      continue;
    }
    Level& level = open.back();
    if (byte == '#') {
      // The children of the node just read; a writer never wrote a "#"
      // without one, nor two lists of children for one node.
      if (level.last == nullptr || level.last->child != nullptr) Damaged("vocabulary list without its node");
      if (open.size() > static_cast<std::size_t>(MAX_LIST_DEPTH)) Damaged("vocabulary nested too deep");
      _tagTIERDATA* parent = level.last;
      open.push_back({parent, nullptr});
      continue;
    }
    std::int32_t ident = m_file.ReadInt32();
    // Linked at once: the trie owns it from here, also when a later read fails.
    auto* node = new _tagTIERDATA{StorableLetter(byte), ident, nullptr, level.parent, nullptr};
    if (level.last != nullptr)
      level.last->next = node;
    else if (level.parent != nullptr)
      level.parent->child = node;
    else
      trie.m_pRoot = node;
    level.last = node;
    if (ident == -1) continue;
    ++trie.m_nCount;
    if (progress != 0) yv::SendMessage(progress, WM_YV_PROGRESS_STEP, 0, 0);
    if (ident >= 0 && ident < trie.m_nIndexSize) trie.m_ppIndex[ident] = node;
  }
}

template <class T, class Make>
void CYVLegacyBase::LoadSection(const char* logLine, const char* statusText, std::vector<T*>& array, Make make,
                                void (CYVLegacyBase::*read)(T&)) {
  std::int32_t count = BeginSection(logLine, statusText);
  for (std::int32_t i = 0; i < count; ++i) {
    std::unique_ptr<T> item(make());
    (this->*read)(*item);
    {
      std::lock_guard lock(m_base.m_hMutex);
      array.push_back(item.release());
    }
    Step();
  }
}

void CYVLegacyBase::LoadDocuments() {
  LoadSection(
      "Lecture des documents", "Lecture des documents", m_base.m_arDocuments,
      [this] { return new CYVDocument(&m_base); }, &CYVLegacyBase::LoadDocument);
}

void CYVLegacyBase::LoadCategories() {
  LoadSection(
      "Lecture des categories", nullptr, m_base.m_arCategories, [this] { return new CYVCenterOfInterest(&m_base); },
      &CYVLegacyBase::LoadCategory);
}

void CYVLegacyBase::LoadQueries() {
  // Made by the base, so that the plug-ins have filled its slots before
  // their blocks are read.
  LoadSection(
      "Lecture des requetes", "Lecture des requ\xEAtes", m_base.m_arQueries, [this] { return m_base.NewQuery(); },
      &CYVLegacyBase::LoadQuery);
}

void CYVLegacyBase::LoadContacts() {
  LoadSection(
      "Lecture des contacts", "Lecture des contacts", m_base.m_arContacts, [this] { return new CYVContact(&m_base); },
      &CYVLegacyBase::LoadContact);
}

void CYVLegacyBase::LoadSons() {
  std::size_t records;
  {
    std::lock_guard lock(m_base.m_hMutex);
    records = m_base.m_arItems.size();
  }
  std::vector<std::int32_t> sons;
  for (std::size_t i = 0; i < records; ++i) {
    std::int32_t parentIdent = m_file.ReadInt32();
    sons.clear();
    ReadNumbers(sons);
    CYVItem* parent = m_base.FindItemByIdent(parentIdent);
    if (parent == nullptr) continue;
    for (std::int32_t ident : sons) {
      CYVItem* son = m_base.FindItemByIdent(ident);
      if (son != nullptr) parent->SonAttach(son, true);
    }
  }
}

// Records ---------------------------------------------------------------------------------

void CYVLegacyBase::LoadItem(CYVItem& item) {
  LoadProfile(*item.m_pProfile);
  item.m_nIdent = m_file.ReadInt32();
  item.m_strName = ReadText(true);
  item.m_strDay = ReadBytes(2);
  item.m_strMonth = ReadBytes(2);
  item.m_strYear = ReadBytes(2);
  item.m_bPrivate = m_file.ReadInt32();
  item.m_bChecked = m_file.ReadByte() != 0;
  if (m_nVersion <= 9) m_file.ReadInt32();
  item.m_color.r = m_file.ReadByte();
  item.m_color.g = m_file.ReadByte();
  item.m_color.b = m_file.ReadByte();
  item.m_fX = StoredPosition(m_file.ReadFloat());
  item.m_fY = StoredPosition(m_file.ReadFloat());
  if (m_nVersion >= 10) item.m_strComment = ReadText(true);
  m_base.RaiseNextIdentAbove(item.m_nIdent);
}

void CYVLegacyBase::LoadDocument(CYVDocument& document) {
  LoadItem(document);
  document.m_strURL = ReadText(true);
  document.m_strComment = ReadText(true);
  document.m_strFrom = ReadText(true);
  document.m_nDocType = std::min(m_file.ReadInt32(), kLargestDocType);
  document.m_nSharing = m_file.ReadInt32();
  ReadNumbers(document.m_lstShared);
  ReadNumbers(document.m_lstSentTo);
  ReadTexts(document.m_lstLinks, true);
  document.m_nLength = m_file.ReadInt32();
}

void CYVLegacyBase::LoadCategory(CYVCenterOfInterest& category) {
  LoadItem(category);
  category.m_nAdv = m_file.ReadInt32();
  ReadTexts(category.m_lstRootWords, false);
  if (m_nVersion <= 10) {
    SkipProfile();  // the sons' profile, recomputed from the sons
    category.m_pSonsProfile->ClearProfile();
    category.m_pProfile->ClearProfile();
    return;
  }
  if (m_nVersion == 11) return;
  std::int32_t days = ReadCount(10);
  for (std::int32_t i = 0; i < days; ++i) {
    CYVHistory day;
    day.strDay = ReadBytes(2);
    day.strMonth = ReadBytes(2);
    day.strYear = ReadBytes(2);
    day.nCount = m_file.ReadInt32();
    category.m_lstHistory.push_back(std::move(day));
  }
  category.m_pSonsProfile->ClearProfile();
  if (m_nVersion >= 13) ReadNumbers(category.m_lstUIDBack);
  if (m_nVersion >= 15) category.m_strPath = ReadText(false);
}

void CYVLegacyBase::LoadContact(CYVContact& contact) {
  LoadItem(contact);
  contact.m_pProfile->SetOne();
  if (m_nVersion <= 13) {
    std::vector<std::string> texts;
    ReadTexts(texts, false);
    std::vector<std::int32_t> numbers;
    ReadNumbers(numbers);
  }
  contact.m_strLabel = ReadText(false);
  contact.m_nUID = static_cast<std::uint32_t>(m_file.ReadInt32());
  contact.m_bAnonymous = m_file.ReadInt32();
  m_file.ReadInt32();
  contact.m_nLegacyFlag = m_file.ReadInt32();
  contact.m_nIP = m_file.ReadInt32();
  contact.m_nCIID = static_cast<std::uint32_t>(m_file.ReadInt32());
  contact.m_strEmail = ReadText(false);
  contact.m_strPseudo = ReadText(false);
  contact.m_strResume = ReadText(false);
}

void CYVLegacyBase::LoadQuery(CYVQuery& query) {
  LoadItem(query);
  if (m_nVersion <= 7) {
    std::vector<std::string> words;
    ReadTexts(words, false);
    query.m_strEquation.clear();
    for (const std::string& word : words) query.m_strEquation += word + " ";
    query.m_nForce = m_file.ReadInt32();
    m_file.ReadInt32();
  } else {
    query.m_strEquation = ReadText(false);
    query.m_nForce = m_file.ReadInt32();
  }
  m_file.ReadInt32();  // the status it had: no query runs once the base is loaded
  query.m_nStatus = YVQUERY_STOPPED;
  if (m_nVersion == 6) return;
  query.m_bPeriodic = m_file.ReadByte() != 0;
  query.m_nPeriods = m_file.ReadInt32();
  query.m_nPeriod = m_file.ReadInt32();
  if (m_nVersion >= 9) {
    for (bool* flag : {&query.m_bTitle, &query.m_bURL, &query.m_bContent, &query.m_bResume, &query.m_bPDF,
                       &query.m_bDOC, &query.m_bHTM, &query.m_bOther})
      *flag = m_file.ReadByte() != 0;
  }
  CYVQueryPlugin* const slots[] = {query.m_pPluginSE, query.m_pPluginPP, query.m_pPluginDB, query.m_pPluginWS,
                                   query.m_pPluginWP};
  for (int slot = YVPLUGIN_SE; slot <= YVPLUGIN_WP; ++slot) {
    if (slots[slot] == nullptr) continue;  // the plug-in is not loaded: its block was not written here
    bool givenQuery = m_nVersion >= 9 && (slot == YVPLUGIN_DB || slot == YVPLUGIN_WP);
    slots[slot]->Load(m_file, m_nVersion, givenQuery ? &query : nullptr);
  }
}

void CYVLegacyBase::LoadProfile(CYVProfile& profile) {
  std::int32_t count = ReadCount(8);
  const CYVTrie& trie = m_base.m_trie;
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t ident = m_file.ReadInt32();
    std::int32_t weight = CYVItem::ReceivedWeight(m_file.ReadFloat());  // toward zero; NaN 0
    if (ident < 0 || ident >= trie.m_nIndexSize) continue;
    _tagTIERDATA* word = trie.m_ppIndex[ident];
    std::int32_t first;
    if (word == nullptr || profile.m_map.Lookup(word, first)) continue;
    profile.m_map.SetAt(word, weight);
  }
}

void CYVLegacyBase::SkipProfile() {
  std::int32_t count = ReadCount(8);
  ReadBytes(static_cast<std::size_t>(count) * 8);
}

// Fields --------------------------------------------------------------------------------------

std::string CYVLegacyBase::ReadText(bool bLimited) {
  std::int32_t length = m_file.ReadInt32();
  if (length < 0) Damaged("negative text length");
  if (bLimited && length > MAX_LIMITED_TEXT) Damaged("text over 3000 bytes");
  return ReadBytes(static_cast<std::size_t>(length));
}

std::string CYVLegacyBase::ReadBytes(std::size_t size) {
  if (size > m_file.GetRemaining()) Damaged("text beyond the end of the file");
  std::string text(size, '\0');
  if (size != 0) m_file.Read(text.data(), size);
  text.resize(std::strlen(text.c_str()));  // a NUL byte ends the text
  return text;
}

std::int32_t CYVLegacyBase::ReadCount(std::size_t entryBytes) {
  std::int32_t count = m_file.ReadInt32();
  if (count < 0) Damaged("negative count");
  if (static_cast<std::uint64_t>(count) * entryBytes > m_file.GetRemaining())
    Damaged("count beyond the end of the file");
  return count;
}

void CYVLegacyBase::ReadNumbers(std::vector<std::int32_t>& out) {
  std::int32_t count = ReadCount(4);
  out.reserve(out.size() + static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) out.push_back(m_file.ReadInt32());
}

void CYVLegacyBase::ReadTexts(std::vector<std::string>& out, bool bLimited) {
  std::int32_t count = ReadCount(4);
  for (std::int32_t i = 0; i < count; ++i) out.push_back(ReadText(bLimited));
}

std::int32_t CYVLegacyBase::BeginSection(const char* logLine, const char* statusText) {
  Log(logLine);
  if (statusText != nullptr) Status(statusText);
  std::int32_t count = m_file.ReadInt32();
  if (count < 0) Damaged("negative section count");
  // Records of versions 1 to 5 are not in this form: reading on would
  // take their bytes for what follows.
  if (count > 0 && m_nVersion < 6) Damaged("items in a version without item records");
  if (static_cast<std::uint64_t>(count) * kMinItemRecord > m_file.GetRemaining())
    Damaged("section count beyond the end of the file");
  yv::SendMessage(m_base.m_hWndLoad.load(), WM_YV_PROGRESS_RANGE, static_cast<WPARAM>(count), 0);
  return count;
}

void CYVLegacyBase::Log(const char* line) {
  HWND window = m_base.m_hWndLoad.load();
  if (window == 0) return;
  std::string text = line;
  yv::SendMessage(window, WM_YV_LOG_TEXT, reinterpret_cast<WPARAM>(&text), 0);
}

void CYVLegacyBase::Status(const char* text) {
  std::string status = text;
  yv::SendMessage(m_base.m_hWnd.load(), WM_YV_STATUS_TEXT, reinterpret_cast<WPARAM>(&status), 0);
}

void CYVLegacyBase::Step() {
  HWND window = m_base.m_hWndLoad.load();
  if (window != 0) yv::SendMessage(window, WM_YV_PROGRESS_STEP, 0, 0);
}
