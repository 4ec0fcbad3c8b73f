/// @brief CYVWorkSpace: the base file: saving, the backup and the reader
/// export, loading with the XML and legacy readers, recovery from the
/// backup and the new empty base.
#include "core/CYVWorkSpace.h"

#include "core/CParallel.h"
#include "core/CYVBaseFile.h"
#include "core/CYVBinaryReader.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVItem.h"
#include "core/CYVLegacyBase.h"
#include "core/CYVQuery.h"
#include "core/CYVStringWriter.h"
#include "core/CYVXmlDocument.h"
#include "platform/Messages.h"
#include "platform/UiHooks.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace {

// Documents written per run of the save's threads: about a megabyte of text.
constexpr std::size_t kSavedPerRun = 512;

const char* const kRootName = "Nouvelle base de connaissance";
const char* const kMark = "YV017";
const char* const kBusyText = "Chargement impossible : un traitement est en cours sur la base";
const char* const kDamagedText = "Base corrompue : ";
const char* const kDamagedTail = "\nTentative de lecture du backup";
const char* const kBackupDamagedText = "Backup corrompu\nD\xE9marrage sur une base vide";
const char* const kBackupDamagedKeptText = "Backup corrompu\nLa base ouverte reste ouverte";
const char* const kNotABaseText = "Ce fichier n'est pas une base lisible : ";
const char* const kNotABaseTail = "\nLa base ouverte reste ouverte";
const char* const kNoBackupText = "Enregistrement impossible : ";
const char* const kNoBackupTail = "\nLa copie de secours n'a pas pu \xEAtre faite : ";

/// The window of a base read for another one: it passes on to the other
/// base's window what the reading needs of it, the new queries (the program
/// gives them its search plug-ins' records before their elements are read)
/// and the status texts, and nothing of the read items, which are not the
/// window's before they are swapped in. It serves the reading thread only;
/// what another thread would send it is dropped.
class CStagingWindow final : public yv::Dispatcher {
 public:
  explicit CStagingWindow(HWND target)
      : m_target(target),
        m_thread(std::this_thread::get_id()),
        m_handle(yv::RegisterReceiver(*this, [this](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
          if (msg != WM_YV_QUERY_CREATED && msg != WM_YV_STATUS_TEXT && msg != WM_YV_LOG_TEXT) return 0;
          return yv::SendMessage(m_target, msg, wParam, lParam);
        })) {}
  ~CStagingWindow() override { yv::UnregisterReceiver(m_handle); }
  CStagingWindow(const CStagingWindow&) = delete;
  CStagingWindow& operator=(const CStagingWindow&) = delete;

  HWND Handle() const { return m_handle; }
  bool IsDispatchThread() const override { return std::this_thread::get_id() == m_thread; }
  void Dispatch(std::function<void()>) override {}

 private:
  HWND m_target;
  std::thread::id m_thread;
  HWND m_handle;
};

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A base's name ends in "yvs", "yvb" or "yvr", compared with case: a name
// in capitals is no base.
bool HasBaseExtension(const std::string& path) {
  return EndsWith(path, "yvs") || EndsWith(path, "yvb") || EndsWith(path, "yvr");
}

// The path with its file name's extension from changed to to; empty when
// the file name does not end in from. Only the file name: a folder named
// like a base must not send the copy elsewhere.
std::string WithExtension(const std::string& path, std::string_view from, std::string_view to) {
  std::string name = CYVBaseFile::FileName(path);
  if (!EndsWith(name, from)) return std::string();
  return path.substr(0, path.size() - from.size()) + std::string(to);
}

// The file that the first save after a load copies the base to.
std::string BackupName(const std::string& path) {
  return WithExtension(path, ".yvs", ".yvb");
}

// The file read in the place of a damaged base or reader export; the path
// itself when it has neither extension (a backup has no backup).
std::string RecoveryName(const std::string& path) {
  std::string name = WithExtension(path, ".yvs", ".yvb");
  if (name.empty()) name = WithExtension(path, ".yvr", ".yvb");
  return name.empty() ? path : name;
}

// The file's bytes, inflated when they are a gzip stream; a stream that
// does not inflate counts as a file that cannot be read.
CYVBaseFile::EReadResult ReadBaseBytes(const std::string& path, std::string& bytes) {
  CYVBaseFile::EReadResult result = CYVBaseFile::ReadAll(path, bytes);
  if (result != CYVBaseFile::EReadResult::kRead || !CYVBaseFile::IsGzip(bytes)) return result;
  std::string inflated;
  bool ok = CYVBaseFile::Inflate(bytes, inflated);
  bytes.swap(inflated);
  return ok ? result : CYVBaseFile::EReadResult::kFailed;
}

// Whether the text can be an XML document at all: its first byte after an
// optional byte-order mark and blanks is "<". Anything else (a legacy base
// begins with its mark) is not parsed, and so not changed.
bool LooksLikeXml(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '<';
}

// Lets the vocabulary's identifier index and its progress window go, on
// every way out of the XML reader: they serve only while the sections are read.
class CIndexRelease {
 public:
  explicit CIndexRelease(CYVTrie& trie) : m_trie(trie) {}
  ~CIndexRelease() { Release(); }
  CIndexRelease(const CIndexRelease&) = delete;
  CIndexRelease& operator=(const CIndexRelease&) = delete;
  void Release() {
    delete[] m_trie.m_ppIndex;
    m_trie.m_ppIndex = nullptr;
    m_trie.m_nIndexSize = 0;
    m_trie.m_hWndProgress = 0;
  }

 private:
  CYVTrie& m_trie;
};

}  // namespace

// Saving ---------------------------------------------------------------------------------

int CYVWorkSpace::Save(const std::string& path, bool bReaderExport, const std::function<void()>& textTaken) {
  // What a save killed midway left beside the file goes with the next one.
  CYVBaseFile::RemoveLeftOvers(path);
  if (m_bBackup && !bReaderExport) {
    // The file as it was loaded, copied whole (replacing an older backup)
    // before the first save replaces it. Only once the copy is made: when
    // it cannot be (a full disk), the save is not made either, since that
    // version of the base would then be on disk nowhere, and the next save
    // tries the copy again. A file that is not there has nothing to keep.
    std::string backup = BackupName(path);
    if (!backup.empty()) {
      std::string bytes;
      CYVBaseFile::EReadResult state = CYVBaseFile::ReadAll(path, bytes);
      if (state == CYVBaseFile::EReadResult::kFailed ||
          (state == CYVBaseFile::EReadResult::kRead && !CYVBaseFile::WriteAtomically(backup, bytes, false))) {
        yv::ShowMessageBox(kNoBackupText + path + kNoBackupTail + backup, "Yolvane", MB_OK | MB_ICONEXCLAMATION);
        return 0;
      }
    }
    m_bBackup = false;
  }
  // The text is written under the base lock, so that the counts and the
  // sections agree, and the flag is cleared there, so that a change made
  // after the text is taken counts. The compression goes on beside it and
  // after the lock is released; the disk comes last.
  bool wasModified = false;
  try {
    CYVBaseFileWriter file(path);
    if (!file.IsOpen()) return 0;
    {
      std::lock_guard lock(m_hMutex);
      SaveXML(file, bReaderExport);
      if (!bReaderExport) {
        wasModified = m_bModified;
        m_bModified = false;
      }
    }
    if (textTaken) textTaken();
    if (file.Commit()) return 1;
  } catch (const std::exception&) {
    // Out of memory on the way: nothing was saved.
  }
  // Nothing was saved: the base is as modified as it was.
  if (wasModified) m_bModified = true;
  return 0;
}

bool CYVWorkSpace::ExportReader(const std::string& path) {
  return Save(path, true) == 1;
}

void CYVWorkSpace::SaveXML(CYVTextWriter& file, bool bReaderExport) {
  file.Write("<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n<baseyv>\n");
  file.Printf("<header>%s</header>\n", kMark);
  std::lock_guard lock(m_hMutex);
  SaveRootWords(file);
  file.Printf("<documents ndocs=\"%d\" >\n", static_cast<int>(m_arDocuments.size()));
  SaveDocuments(file);
  file.Write("</documents>\n");
  file.Printf("<categories ncats=\"%d\" >\n", static_cast<int>(m_arCategories.size()));
  SaveCategories(file);
  file.Write("</categories>\n");
  if (!bReaderExport) {
    file.Printf("<queries  nqrys=\"%d\" >\n", static_cast<int>(m_arQueries.size()));
    SaveQueries(file);
    file.Write("</queries>\n");
    file.Printf("<contacts  nctcs=\"%d\" >\n", static_cast<int>(m_arContacts.size()));
    SaveContacts(file);
    file.Write("</contacts>\n");
  }
  file.Write("</baseyv>\n");
}

void CYVWorkSpace::SaveRootWords(CYVTextWriter& file) {
  // Under the vocabulary's flag (taken after the base lock, as the lock
  // order wants): a word added meanwhile would leave the count and the
  // text apart, or tear the list being walked.
  m_trie.Lock();
  file.Printf("<rootwords size=\"%d\">\n", m_trie.GetCount());
  file.Write("<![CDATA[");
  m_trie.Save(file, nullptr);
  m_trie.Unlock();
  file.Write("]]></rootwords>\n");
}

void CYVWorkSpace::SaveDocuments(CYVTextWriter& file) {
  std::lock_guard lock(m_hMutex);
  // The documents are most of the text, and it is written under the base
  // lock: runs of them are written on every core, each into a text of its
  // own, and the texts go to the file in the base's order.
  const std::size_t runs = (m_arDocuments.size() + kSavedPerRun - 1) / kSavedPerRun;
  const unsigned threads = std::min<std::size_t>(ScoringThreads(), runs);
  if (threads <= 1) {
    for (CYVDocument* document : m_arDocuments) document->Save(file);
    return;
  }
  std::vector<std::string> texts(runs);
  CParallel(runs, threads, 1).Run(
      [&](std::size_t run) {
        CYVItem::CBaseLockLent lent(this);
        CYVStringWriter out;
        const std::size_t end = std::min(m_arDocuments.size(), (run + 1) * kSavedPerRun);
        for (std::size_t i = run * kSavedPerRun; i < end; ++i) m_arDocuments[i]->Save(out);
        texts[run] = out.TakeText();
      },
      [](std::size_t) {});
  for (std::string& text : texts) file.WriteWritten(std::move(text));
}

void CYVWorkSpace::SaveCategories(CYVTextWriter& file) {
  std::lock_guard lock(m_hMutex);
  file.Printf("<nbc>%d</nbc>\n", static_cast<int>(m_arCategories.size()));
  for (CYVCenterOfInterest* category : m_arCategories) category->Save(file);
}

void CYVWorkSpace::SaveQueries(CYVTextWriter& file) {
  std::lock_guard lock(m_hMutex);
  file.Printf("<nbq>%d</nbq>\n", static_cast<int>(m_arQueries.size()));
  for (CYVQuery* query : m_arQueries) query->Save(file);
}

void CYVWorkSpace::SaveContacts(CYVTextWriter& file) {
  std::lock_guard lock(m_hMutex);
  file.Printf("<nbt>%d</nbt>\n", static_cast<int>(m_arContacts.size()));
  for (CYVContact* contact : m_arContacts) contact->Save(file);
}

// Loading ---------------------------------------------------------------------------------

int CYVWorkSpace::Load(const std::string& path) {
  // Workers keep pointers to items, queries and words of the base.
  if (RunningWorkers() != 0) {
    yv::ShowMessageBox(kBusyText, "Yolvane", MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  bool open = false;
  {
    std::lock_guard lock(m_hMutex);
    open = m_pRoot != nullptr;
  }
  CLoadScope scope(*this);
  // The file is read into a base of its own and swapped in only once it was
  // read: a file that is no base, handed to a program that shows a base,
  // must not leave it with nothing.
  CStagingWindow window(m_hWnd.load());
  CYVWorkSpace read{CForReading{}};
  read.m_hWnd = window.Handle();
  read.m_hWndLoad = m_hWndLoad.load();
  CLoadScope readScope(read);
  CYVBaseFile::RemoveLeftOvers(path);
  bool damaged = false;
  bool found = false;
  int result = read.ReadBase(path, damaged, found);
  bool ownFile = result != -1;
  if (damaged) {
    // A base that cannot be read is never silently replaced by an empty
    // one: the user is told, and the backup is read in its place.
    yv::ShowMessageBox(kDamagedText + path + kDamagedTail, "Yolvane", MB_OK);
    std::string backup = RecoveryName(path);
    bool backupDamaged = false;
    bool backupFound = false;
    result = backup != path ? read.ReadBase(backup, backupDamaged, backupFound) : -1;
    if (result == -1) yv::ShowMessageBox(open ? kBackupDamagedKeptText : kBackupDamagedText, "Yolvane", MB_OK);
  }
  if (result == -1 && found && open) {
    // Nothing could be read where something is: the open base stays as it
    // was, with its file, its backup and its flags.
    if (!damaged) yv::ShowMessageBox(kNotABaseText + path + kNotABaseTail, "Yolvane", MB_OK);
    read.m_hWnd = 0;
    read.m_hWndLoad = 0;
    return 0;
  }
  m_bLoadFailed = result == -1 && found;
  if (result == -1) read.NewEmptyBase();
  read.m_hWnd = 0;
  read.m_hWndLoad = 0;
  TakeOver(read);
  // The backup keeps the file of the base as it was loaded, by either
  // reader. When the base came from elsewhere (the backup itself, or
  // nothing), the next save must not replace it with a file that could not
  // be read.
  m_bBackup = ownFile;
  m_bModified = false;
  // The window showed none of the read items: it builds its views again.
  Notify(WM_YV_BASE_RESET, 0, 0);
  return result;
}

void CYVWorkSpace::TakeOver(CYVWorkSpace& read) {
  Clean();
  std::scoped_lock lock(m_hMutex, read.m_hMutex);
  m_arDocuments.swap(read.m_arDocuments);
  m_arCategories.swap(read.m_arCategories);
  m_arQueries.swap(read.m_arQueries);
  m_arContacts.swap(read.m_arContacts);
  m_arItems.swap(read.m_arItems);
  m_lstDeleted.swap(read.m_lstDeleted);
  m_setDeleted.swap(read.m_setDeleted);
  m_pins.swap(read.m_pins);
  m_pIndex.swap(read.m_pIndex);
  m_trie.Swap(read.m_trie);
  std::swap(m_pRoot, read.m_pRoot);
  std::swap(m_pSelected, read.m_pSelected);
  std::swap(m_nNextIdent, read.m_nNextIdent);
  m_nMaxDocScore = read.m_nMaxDocScore;
  m_nMaxContactScore = read.m_nMaxContactScore;
  for (CYVItem* item : m_arItems) item->m_pWorkSpace = this;
  for (CYVItem* item : m_lstDeleted) item->m_pWorkSpace = this;
}

int CYVWorkSpace::ReadBase(const std::string& path, bool& damaged, bool& found) {
  damaged = false;
  std::string bytes;
  CYVBaseFile::EReadResult state = ReadBaseBytes(path, bytes);
  // No file, or an empty one, holds nothing to lose: the quiet way to a new base.
  bool nothing = state == CYVBaseFile::EReadResult::kMissing ||
                 (state == CYVBaseFile::EReadResult::kRead && bytes.empty());
  found = !nothing;
  int result = -1;
  try {
    result = LoadWorkSpaceXML(path, bytes);
    if (result == -1) {
      result = LoadWorkSpace(path, bytes);
      if (result == 0) result = -1;  // no known mark: the base is empty
    }
  } catch (...) {
    damaged = true;
    return -1;
  }
  damaged = result == -1 && !nothing && HasBaseExtension(path);
  return result;
}

void CYVWorkSpace::NewEmptyBase() {
  Clean();
  auto* root = new CYVCenterOfInterest(this);
  root->m_strName = kRootName;
  {
    std::lock_guard lock(m_hMutex);
    m_pRoot = root;
    m_pSelected = root;
  }
  Notify(WM_YV_BASE_RESET, 0, 0);
  AddItem(root);  // identifier 0, announced
}

int CYVWorkSpace::LoadWorkSpaceXML(const std::string& path) {
  std::string bytes;
  ReadBaseBytes(path, bytes);
  return LoadWorkSpaceXML(path, bytes);
}

int CYVWorkSpace::LoadWorkSpaceXML(const std::string& path, std::string& text) {
  LoadLog("Ouverture de la base");
  Clean();
  if (!HasBaseExtension(path) || !LooksLikeXml(text)) return -1;
  // The text is checked whole, then read item by item: the parser's nodes
  // for the whole text would take about six times its size.
  CYVXmlDocument document;
  if (!document.OpenInPlace(text, CYVXmlDocument::NodeBudget(text.size()))) return -1;
  {
    CIndexRelease index(m_trie);
    document.Root()->ForEachChild([this](const CYVXmlElement& section) {
      if (section.IsNamed("header")) return;  // the mark is not tested
      if (section.IsNamed("rootwords")) {
        LoadLog("Lecture du vocabulaire");
        LoadRootWordsXML(section);
      } else if (section.IsNamed("documents")) {
        LoadLog("Lecture des documents");
        LoadDocumentsXML(section);
      } else if (section.IsNamed("categories")) {
        LoadLog("Lecture des cat\xE9gories");
        LoadCategoriesXML(section);
      } else if (section.IsNamed("queries")) {
        LoadLog("Lecture des requetes");
        LoadQueriesXML(section);
      } else if (section.IsNamed("contacts")) {
        LoadLog("Lecture des contacts");
        LoadContactsXML(section);
      }
    });
  }
  // Linking and scoring need neither the parsed document nor its text.
  document.Release();
  std::string().swap(text);

  CYVCenterOfInterest* root;
  {
    std::lock_guard lock(m_hMutex);
    if (m_arCategories.empty()) throw CYVFileError("base without a category");
    root = m_arCategories.front();
    m_pRoot = root;
  }
  Notify(WM_YV_SON_ATTACHED, reinterpret_cast<WPARAM>(root), 0);

  // The tree, once every item exists: each item's sons in the file's order.
  // Attaching adds each son's profile up the tree and announces the link.
  std::vector<CYVItem*> items;
  {
    std::lock_guard lock(m_hMutex);
    items = m_arItems;
  }
  LoadLog("Lecture de l'arborescence");
  LoadProgressRange(static_cast<std::int64_t>(items.size()));
  // Attaching a son adds its profile to every accumulated profile above it,
  // and a base has as many links as documents. When only categories and
  // queries have sons (the bases the program writes), the links are made
  // first and each accumulated profile is summed once from its sons: the
  // same profiles, without adding each document to each ancestor.
  bool summed = std::all_of(items.begin(), items.end(), [](const CYVItem* item) {
    return item->m_lstSonIdents.empty() || item->m_nType == YVITEM_CATEGORY || item->m_nType == YVITEM_QUERY;
  });
  for (CYVItem* item : items) {
    for (std::int32_t ident : item->m_lstSonIdents)
      if (CYVItem* son = FindItemByIdent(ident)) item->SonAttach(son, !summed);
    std::vector<std::int32_t>().swap(item->m_lstSonIdents);
    LoadProgressStep();
  }
  if (summed) CYVItem::AccumulateSonsProfiles(this, items);
  InitData();
  m_bBackup = true;
  return 1;
}

int CYVWorkSpace::LoadWorkSpace(const std::string& path, std::string_view bytes) {
  return CYVLegacyBase::Load(*this, path, bytes);
}

void CYVWorkSpace::LoadRootWordsXML(const CYVXmlElement& element) {
  int size = element.GetAttributeInt("size");
  if (size < 0 || size > kMaxIndexSlots) throw CYVFileError("vocabulary index out of bounds");
  delete[] m_trie.m_ppIndex;
  m_trie.m_ppIndex = nullptr;
  m_trie.m_nIndexSize = 0;
  m_trie.m_ppIndex = new _tagTIERDATA*[static_cast<std::size_t>(size)]();
  m_trie.m_nIndexSize = size;
  LoadProgressRange(size);
  m_trie.m_hWndProgress = m_hWndLoad.load();
  // The CDATA section alone: the line break before it is no letter.
  std::string text = element.GetCDataText();
  const char* position = text.c_str();
  m_trie.LoadXML(position, nullptr);
}

template <class T>
void CYVWorkSpace::AppendLoaded(std::vector<T*>& array, T* item) {
  std::lock_guard lock(m_hMutex);
  array.push_back(item);
  try {
    m_arItems.push_back(item);
  } catch (...) {
    array.pop_back();  // in both arrays or in neither: the caller still owns it
    throw;
  }
}

template <class T, class Make>
void CYVWorkSpace::LoadSectionXML(const CYVXmlElement& element, const char* countName, const char* itemName,
                                  std::vector<T*>& array, Make make) {
  // The count only sizes the progress display.
  LoadProgressRange(element.GetAttributeInt(countName));
  element.ForEachChild([&](const CYVXmlElement& child) {
    if (!child.IsNamed(itemName)) return;
    // Not handed over with AddItem: the item keeps the file's identifier,
    // is not scored and is not announced. Until it is in the arrays it is
    // this reader's, so an error on the way frees it.
    std::unique_ptr<T> item(make());
    item->LoadXML(child);
    AppendLoaded(array, item.get());
    item.release();
    LoadProgressStep();
  });
}

void CYVWorkSpace::LoadDocumentsXML(const CYVXmlElement& element) {
  LoadSectionXML(element, "ndocs", "document", m_arDocuments, [this] { return new CYVDocument(this); });
}

void CYVWorkSpace::LoadCategoriesXML(const CYVXmlElement& element) {
  LoadSectionXML(element, "ncats", "category", m_arCategories, [this] { return new CYVCenterOfInterest(this); });
}

void CYVWorkSpace::LoadQueriesXML(const CYVXmlElement& element) {
  // Through NewQuery: its WM_YV_QUERY_CREATED lets the program fill the
  // slots with the loaded plug-ins' objects before the element is read.
  LoadSectionXML(element, "nqrys", "query", m_arQueries, [this] { return NewQuery(); });
}

void CYVWorkSpace::LoadContactsXML(const CYVXmlElement& element) {
  LoadSectionXML(element, "nctcs", "contact", m_arContacts, [this] { return new CYVContact(this); });
}

void CYVWorkSpace::LoadLog(const char* text) {
  HWND window = m_hWndLoad.load();
  if (window == 0) return;
  std::string line = text;
  yv::SendMessage(window, WM_YV_LOG_TEXT, reinterpret_cast<WPARAM>(&line), 0);
}

void CYVWorkSpace::LoadProgressRange(std::int64_t steps) {
  HWND window = m_hWndLoad.load();
  if (window != 0) yv::SendMessage(window, WM_YV_PROGRESS_RANGE, static_cast<WPARAM>(std::max<std::int64_t>(steps, 0)), 0);
}

void CYVWorkSpace::LoadProgressStep() {
  HWND window = m_hWndLoad.load();
  if (window != 0) yv::SendMessage(window, WM_YV_PROGRESS_STEP, 0, 0);
}
