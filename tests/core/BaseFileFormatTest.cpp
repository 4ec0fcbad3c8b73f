// The base file's text: the exact bytes of every template, a base saved and
// loaded again (what the file keeps and what a load recomputes), the rules
// by which the XML reader reads hand-written and damaged texts, and the
// vocabulary text.
#include "core/CYVXmlDocument.h"
#include "tests/core/BaseFileFixture.h"
#include "tests/core/PeerSlot.h"
#include "tests/core/XmlDump.h"

#include <clocale>
#include <random>
#include <sstream>

namespace yvtest {
namespace {

// A slot object of the database plug-in: it says which query it was given.
class DbSlot : public CYVQueryPlugin {
 public:
  void Save(CYVTextWriter& file, CYVQuery* query) override {
    m_pSavedWith = query;
    file.Write("<qpluginDB n=\"1\"></qpluginDB>\n");
  }
  void Save(CYVBinaryWriter&, CYVQuery*) override {}
  void Load(CYVBinaryReader&, int, CYVQuery*) override {}
  void LoadXML(const CYVXmlElement& element, CYVQuery* query) override {
    m_pLoadedWith = query;
    m_nRead = element.GetAttributeInt("n");
  }
  CYVQuery* m_pSavedWith = nullptr;
  CYVQuery* m_pLoadedWith = nullptr;
  int m_nRead = 0;
};

class BaseFileFormatTest : public BaseFileFixture {
 protected:
  ~BaseFileFormatTest() override {
    for (auto* slot : m_slots) delete slot;
  }

  template <class T>
  T* Add(T* item, const std::string& name, CYVItem* parent = nullptr, const Weights& words = {}) {
    item->m_strName = name;
    Fill(item->m_pProfile, words);  // before the attach, which adds it up the tree
    if (m_base.m_pRoot == nullptr) m_base.m_pRoot = dynamic_cast<CYVCenterOfInterest*>(item);
    m_base.AddItem(item);
    if (parent != nullptr) parent->SonAttach(item, true);
    return item;
  }
  template <class T>
  T* Slot(T* slot, bool active) {
    slot->m_bActive = active;
    m_slots.push_back(slot);
    return slot;
  }
  /// Every query made by the base from now on gets a peer slot (as the
  /// program's handler of WM_YV_QUERY_CREATED gives it), and a database
  /// slot too with withDb.
  void FillSlotsOnCreation(bool withDb) {
    m_main.OnMessage([this, withDb](UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
      if (msg != WM_YV_QUERY_CREATED) return 0;
      auto* query = reinterpret_cast<CYVQuery*>(wParam);
      query->m_pPluginPP = Slot(new PeerSlot, true);
      if (withDb) query->m_pPluginDB = Slot(new DbSlot, true);
      return 0;
    });
  }

  std::vector<CYVQueryPlugin*> m_slots;
};

TEST_F(BaseFileFormatTest, NewEmptyBaseIsWrittenAsTheSkeletonWithItsRoot) {
  EXPECT_EQ(m_base.Load(m_dir / "missing.yvs"), -1);
  const std::string expected = CrLf(
      "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n"
      "<baseyv>\n"
      "<header>YV017</header>\n"
      "<rootwords size=\"0\">\n"
      "<![CDATA[$ ]]></rootwords>\n"
      "<documents ndocs=\"0\" >\n"
      "</documents>\n"
      "<categories ncats=\"1\" >\n"
      "<nbc>1</nbc>\n"
      "<category adv=\"1\" path=\"\">\n"
      "<item name=\"Nouvelle base de connaissance\" id=\"0\" year=\"24\" month=\"06\" day=\"15\" private=\"0\" "
      "checked=\"0\" r=\"R\" g=\"G\" b=\"B\" x=\"0.000000\" y=\"0.000000\">\n"
      "<profile>\n"
      "</profile>\n"
      "<comment></comment>\n"
      "</item>\n"
      "</category>\n"
      "\n"
      "</categories>\n"
      "<queries  nqrys=\"0\" >\n"
      "<nbq>0</nbq>\n"
      "</queries>\n"
      "<contacts  nctcs=\"0\" >\n"
      "<nbt>0</nbt>\n"
      "</contacts>\n"
      "</baseyv>\n");
  ASSERT_EQ(m_base.Save(m_dir / "empty.yvs", false), 1);
  std::string file = ReadFile(m_dir / "empty.yvs");
  // A gzip member with the stored file name, as the gzip program writes it.
  ASSERT_GT(file.size(), 20u);
  EXPECT_EQ(file.substr(0, 4), std::string("\x1F\x8B\x08\x08", 4));
  EXPECT_EQ(file.substr(10, 10), std::string("empty.yvs\0", 10));
  EXPECT_NE(file.substr(4, 4), std::string(4, '\0'));  // the time
  EXPECT_EQ(MaskColours(Zcat(m_dir / "empty.yvs")), expected);

  // The reader export of it has no queries and no contacts.
  std::string reader = MaskColours(XmlOf(m_base, true));
  std::size_t cut = expected.find("<queries");
  EXPECT_EQ(reader, expected.substr(0, cut) + "</baseyv>\r\n");
}

TEST_F(BaseFileFormatTest, EveryTemplateIsWrittenAsItStands) {
  // Numbers in the C locale whatever the user's.
  const char* previous = std::setlocale(LC_ALL, "fr_FR.UTF-8");
  std::string restore = previous != nullptr ? previous : "C";
  auto* root = Add(new CYVCenterOfInterest(&m_base), "Tom's \"best\" <a&b>");
  auto* page = Add(new CYVDocument(&m_base), "Page \xE9t\xE9", root);
  auto* query = Add(m_base.NewQuery(), "Q", root);
  auto* friendly = Add(new CYVContact(&m_base), "Ami", root);
  query->SonAttach(page, true);

  root->m_nAdv = 3;
  root->m_strPath = "/home/u/a&b/";
  root->m_bPrivate = 1;
  root->m_lstRootWords = {"\xE9t\xE9", "mer"};
  root->m_lstHistory = {CYVHistory{"02", "01", "20", 3}};
  root->m_lstUIDBack = {7, -2};
  page->m_strURL = "host/a?b=1&c=2";
  page->m_strFrom = "recherche";
  page->m_nDocType = YVDOC_PDF;
  page->m_nSharing = YVSHARE_LISTED;
  page->m_nLength = 42;
  page->m_lstShared = {5};
  page->m_lstSentTo = {6, 7};
  page->m_lstLinks = {"host/x&y"};
  page->m_bChecked = true;
  page->m_strComment = "ligne\x0B" "deux\x01";  // control bytes XML does not allow
  page->m_fX = 12.5f;
  page->m_fY = -0.25f;
  page->m_strDay = page->m_strMonth = page->m_strYear = "00";
  Fill(page->m_pProfile, {{"chat", 3}});
  query->m_strEquation = "+chat -chien";
  query->m_nForce = 1;
  query->m_bPeriodic = true;
  query->m_nPeriod = 1;
  query->m_nPeriods = 3;
  query->m_bURL = false;
  query->m_bResume = false;
  query->m_bPDF = true;
  query->m_pPluginSE = Slot(new PeerSlot, false);  // not active: not written
  auto* peer = Slot(new PeerSlot, true);
  peer->m_bDocuments = 0;
  peer->m_bQueries = 1;
  query->m_pPluginPP = peer;
  auto* db = Slot(new DbSlot, true);
  query->m_pPluginDB = db;
  friendly->m_strLabel = "Ami";
  friendly->m_nUID = 0xFFFFFFFFu;
  friendly->m_bAnonymous = 0;
  friendly->m_nIP = 16777343;
  friendly->m_nCIID = 4000000000u;
  friendly->m_strEmail = "a@b";
  friendly->m_strPseudo = "p\xEA" "che";
  friendly->m_strResume = "r";
  for (CYVItem* item : m_base.m_arItems) item->m_color = cRgbColor{1, 2, 3};

  const std::string text = XmlOf(m_base);
  std::setlocale(LC_ALL, restore.c_str());
  const std::string item = "<profile>\n</profile>\n<comment></comment>\n";
  EXPECT_EQ(text,
            CrLf("<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n<baseyv>\n<header>YV017</header>\n"
                 "<rootwords size=\"1\">\n"
                 "<![CDATA[c -1 # h -1 # a -1 # t 0 $ $ $ $ ]]></rootwords>\n"
                 "<documents ndocs=\"1\" >\n"
                 "<document href=\"host/a?b=1&amp;c=2\" from=\"recherche\" type=\"8\" sharing=\"2\" length=\"42\">\n"
                 "<item name=\"Page \xE9t\xE9\" id=\"1\" year=\"24\" month=\"06\" day=\"15\" private=\"0\" checked=\"1\" "
                 "r=\"1\" g=\"2\" b=\"3\" x=\"12.500000\" y=\"-0.250000\">\n"
                 "<profile>\n<value id=\"0\" f=\"3\"/>\n</profile>\n"
                 "<comment>ligne deux </comment>\n"
                 "</item>\n"
                 "<shared id=\"5\"></shared>\n"
                 "<sentto id=\"6\"></sentto>\n<sentto id=\"7\"></sentto>\n"
                 "<link href=\"host/x&amp;y\"></link>\n"
                 "</document>\n"
                 "</documents>\n"
                 "<categories ncats=\"1\" >\n<nbc>1</nbc>\n"
                 "<category adv=\"3\" path=\"/home/u/a&amp;b/\">\n"
                 "<item name=\"Tom&apos;s &quot;best&quot; &lt;a&amp;b&gt;\" id=\"0\" year=\"24\" month=\"06\" "
                 "day=\"15\" private=\"1\" checked=\"0\" r=\"1\" g=\"2\" b=\"3\" x=\"0.000000\" y=\"0.000000\">\n" +
                 item +
                 "<son id=\"1\"></son>\n<son id=\"2\"></son>\n<son id=\"3\"></son>\n"
                 "</item>\n"
                 "<rword>\xE9t\xE9</rword><rword>mer</rword><hist year=\"20\" month=\"01\" day=\"02\">3</hist>\n"
                 "<uidback >7</uidback><uidback >-2</uidback></category>\n"
                 "\n"
                 "</categories>\n"
                 "<queries  nqrys=\"1\" >\n<nbq>1</nbq>\n"
                 "<query equation=\"+chat -chien\" force=\"1\" status=\"2\" bper=\"1\" per=\"1\" nper=\"3\" btitle=\"1\" "
                 "burl=\"0\" bcontent=\"1\" bresume=\"0\" bpdf=\"1\" bdoc=\"0\" bhtm=\"1\" both=\"0\" >\n"
                 "<item name=\"Q\" id=\"2\" year=\"24\" month=\"06\" day=\"15\" private=\"0\" checked=\"0\" r=\"1\" "
                 "g=\"2\" b=\"3\" x=\"0.000000\" y=\"0.000000\">\n" +
                 item +
                 "<son id=\"1\"></son>\n"
                 "</item>\n"
                 "<qpluginPP bctc=\"1\" bdoc=\"0\" bqry=\"1\"></qpluginPP>\n"
                 "<qpluginDB n=\"1\"></qpluginDB>\n"
                 "</query>\n"
                 "</queries>\n"
                 "<contacts  nctcs=\"1\" >\n<nbt>1</nbt>\n"
                 "<contact label=\"Ami\" uid=\"-1\" anon=\"0\" ip=\"16777343\" ciid=\"-294967296\" email=\"a@b\" "
                 "pseudo=\"p\xEA" "che\" resume=\"r\">\n"
                 "<item name=\"Ami\" id=\"3\" year=\"24\" month=\"06\" day=\"15\" private=\"0\" checked=\"0\" r=\"1\" "
                 "g=\"2\" b=\"3\" x=\"0.000000\" y=\"0.000000\">\n" +
                 item +
                 "</item>\n"
                 "</contact>\n"
                 "</contacts>\n"
                 "</baseyv>\n"));
  // The date given to an undated item stays in memory; the slot that gets
  // the query when writing is the database's alone.
  EXPECT_EQ(page->m_strDay + page->m_strMonth + page->m_strYear, "150624");
  EXPECT_EQ(db->m_pSavedWith, query);
}

// Every field an item keeps in the file, item by item of each array.
std::string Kept(CYVWorkSpace& base) {
  std::ostringstream out;
  auto common = [&](CYVItem* item) {
    out << item->m_nType << ' ' << item->m_nIdent << " [" << item->m_strName << "] " << item->m_strDay << '/'
        << item->m_strMonth << '/' << item->m_strYear << " private " << item->m_bPrivate << " checked "
        << item->m_bChecked << " at " << item->m_fX << ',' << item->m_fY << " [" << item->m_strComment << "] {";
    for (const auto& [word, weight] : ReadProfile(base.m_trie, item->m_pProfile)) out << word << ':' << weight << ' ';
    out << "} sons";
    for (CYVItem* son : item->m_lstSons) out << ' ' << son->m_nIdent;
  };
  auto category = [&](CYVCenterOfInterest* c) {
    common(c);
    out << " colour " << int(c->m_color.r) << ',' << int(c->m_color.g) << ',' << int(c->m_color.b) << " adv "
        << c->m_nAdv << " [" << c->m_strPath << "] words";
    for (const std::string& w : c->m_lstRootWords) out << " [" << w << ']';
    out << " history";
    for (const CYVHistory& h : c->m_lstHistory) out << ' ' << h.strDay << h.strMonth << h.strYear << '=' << h.nCount;
    out << " back";
    for (std::int32_t uid : c->m_lstUIDBack) out << ' ' << uid;
  };
  for (CYVDocument* d : base.m_arDocuments) {
    common(d);
    out << " [" << d->m_strURL << "] [" << d->m_strFrom << "] " << d->m_nDocType << ' ' << d->m_nSharing << ' '
        << d->m_nLength << " shared";
    for (std::int32_t uid : d->m_lstShared) out << ' ' << uid;
    out << " sent";
    for (std::int32_t uid : d->m_lstSentTo) out << ' ' << uid;
    for (const std::string& link : d->m_lstLinks) out << " [" << link << ']';
    out << '\n';
  }
  for (CYVCenterOfInterest* c : base.m_arCategories) {
    category(c);
    out << '\n';
  }
  for (CYVQuery* q : base.m_arQueries) {
    common(q);
    out << " colour " << int(q->m_color.r) << ',' << int(q->m_color.g) << ',' << int(q->m_color.b) << " ["
        << q->m_strEquation << "] " << q->m_nForce << ' ' << q->m_nStatus << ' ' << q->m_bPeriodic << ' '
        << q->m_nPeriod << ' ' << q->m_nPeriods << " flags " << q->m_bTitle << q->m_bURL << q->m_bContent
        << q->m_bResume << q->m_bPDF << q->m_bDOC << q->m_bHTM << q->m_bOther << '\n';
  }
  for (CYVContact* c : base.m_arContacts) {
    common(c);
    out << " [" << c->m_strLabel << "] " << c->m_nUID << ' ' << c->m_bAnonymous << ' ' << c->m_nIP << ' '
        << c->m_nCIID << " [" << c->m_strEmail << "] [" << c->m_strPseudo << "] [" << c->m_strResume << "]\n";
  }
  return out.str();
}

std::vector<std::int32_t> ParentIdents(CYVItem* item) {
  std::vector<std::int32_t> idents;
  for (CYVItem* parent : item->m_lstParents) idents.push_back(parent->m_nIdent);
  return idents;
}

TEST_F(BaseFileFormatTest, SavedBaseLoadsBackWithWhatTheFileKeepsAndWhatALoadRecomputes) {
  auto* root = Add(new CYVCenterOfInterest(&m_base), "Racine");
  auto* sport = Add(new CYVCenterOfInterest(&m_base), "Sport & \"loisirs\"", root, {{"v\xE9lo", 7}});
  auto* music = Add(new CYVCenterOfInterest(&m_base), "Musique \xE9t\xE9", root, {{"piano", 9}});
  auto* both = Add(new CYVCenterOfInterest(&m_base), "Les deux", music);
  sport->SonAttach(both, true);  // parents: music, then sport
  auto* velo = Add(new CYVDocument(&m_base), "V\xE9lo <1>", sport, {{"v\xE9lo", 4}, {"route", 2}});
  music->SonAttach(velo, true);
  auto* piano = Add(new CYVDocument(&m_base), "Piano", both, {{"piano", 3}, {"route", 1}});
  auto* query = Add(m_base.NewQuery(), "Cherche", sport);
  query->SonAttach(piano, true);
  auto* friendly = Add(new CYVContact(&m_base), "Ami", music, {{"piano", 1}});

  sport->m_bPrivate = 1;
  sport->m_nAdv = 5;
  sport->m_strPath = "/tmp/sport&co/";
  sport->m_lstRootWords = {"v\xE9lo", "a<b"};
  sport->m_lstHistory.insert(sport->m_lstHistory.begin(), CYVHistory{"01", "02", "21", 9});
  sport->m_lstUIDBack = {12, -5};
  sport->m_color = cRgbColor{10, 20, 30};
  music->m_color = cRgbColor{200, 100, 0};
  both->m_fX = 12.5f;
  both->m_fY = -7.25f;
  both->m_strComment = "Deux lignes\nl'une & l'autre ";
  velo->m_strURL = "host/velo?a=1&b=2";
  velo->m_strFrom = "Recherche \"v\xE9lo\"";
  velo->m_nDocType = YVDOC_PDF;
  velo->m_nSharing = YVSHARE_LISTED;
  velo->m_nLength = 321;
  velo->m_lstShared = {3, 4};
  velo->m_lstSentTo = {5};
  velo->m_lstLinks = {"host/a", "host/b&c"};
  velo->m_bChecked = true;
  query->m_strEquation = "+v\xE9lo -\"moto\"";
  query->m_nForce = 2;
  query->m_nStatus = YVQUERY_STOPPING;
  query->m_bPeriodic = true;
  query->m_nPeriod = 1;
  query->m_nPeriods = 4;
  query->m_bResume = false;  // the summary off and the PDF filter on, two members
  query->m_bPDF = true;
  auto* peer = Slot(new PeerSlot, true);
  peer->m_bContacts = 0;
  peer->m_bQueries = 1;
  query->m_pPluginPP = peer;
  friendly->m_strLabel = "Ami de \xE9t\xE9";
  friendly->m_nUID = 0xFFFFFFF0u;
  friendly->m_bAnonymous = 0;
  friendly->m_nIP = -1062731775;
  friendly->m_nCIID = 3000000000u;
  friendly->m_strEmail = "ami@example.org";
  friendly->m_strPseudo = "p'tit";
  friendly->m_strResume = "<r\xE9sum\xE9>";
  // What the file does not keep.
  for (CYVItem* item : m_base.m_arItems) {
    item->m_bExpanded = 1;
    item->m_bNew = true;
    item->m_bSelected = 1;
    item->m_nOriginID = 77;
    item->m_nOriginUID = 88;
  }
  query->m_bAlert = 1;
  query->m_nMinCommon = 3;
  query->m_nMaxDocs = 9;
  friendly->m_bOnline = 1;
  friendly->m_strInfo[0] = "Jean";
  friendly->m_nLegacyFlag = 0;
  m_base.InitData();  // the colours of documents and contacts, as a load computes them

  const std::string path = m_dir / "base.yvs";
  ASSERT_EQ(m_base.Save(path, false), 1);

  CYVWorkSpace loaded;
  Attach(loaded);
  FillSlotsOnCreation(false);
  m_main.Clear();
  ASSERT_EQ(loaded.Load(path), 1);
  EXPECT_EQ(Kept(loaded), Kept(m_base));

  // The plug-in block went into the slot that the program filled.
  auto* readPeer = dynamic_cast<PeerSlot*>(loaded.m_arQueries.at(0)->m_pPluginPP);
  ASSERT_NE(readPeer, nullptr);
  EXPECT_TRUE(readPeer->m_bActive);
  EXPECT_EQ(readPeer->m_bContacts, 0);
  EXPECT_EQ(readPeer->m_bQueries, 1);

  // Parents follow from the sons in linking order: the items as read
  // (documents, then categories, queries, contacts), each with its sons.
  auto* lBoth = Named(loaded.m_arCategories, "Les deux");
  auto* lVelo = Named(loaded.m_arDocuments, "V\xE9lo <1>");
  auto* lPiano = Named(loaded.m_arDocuments, "Piano");
  ASSERT_TRUE(lBoth && lVelo && lPiano);
  EXPECT_EQ(loaded.m_pRoot, loaded.m_arCategories.front());
  EXPECT_EQ(loaded.m_pSelected, nullptr);
  EXPECT_EQ(ParentIdents(lBoth), (std::vector<std::int32_t>{sport->m_nIdent, music->m_nIdent}));
  EXPECT_EQ(ParentIdents(lVelo), (std::vector<std::int32_t>{sport->m_nIdent, music->m_nIdent}));
  EXPECT_EQ(ParentIdents(lPiano), (std::vector<std::int32_t>{both->m_nIdent, query->m_nIdent}));
  EXPECT_TRUE(lPiano->m_lstSonIdents.empty());

  // Recomputed: the accumulated profiles (by linking), the colours and
  // scores of documents and contacts (InitData); the identifier counter.
  EXPECT_EQ(ReadProfile(loaded.m_trie, loaded.m_pRoot->m_pSonsProfile), Read(root->m_pSonsProfile));
  for (std::size_t i = 0; i < m_base.m_arDocuments.size(); ++i) {
    const cRgbColor& a = m_base.m_arDocuments[i]->m_color;
    const cRgbColor& b = loaded.m_arDocuments[i]->m_color;
    EXPECT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << i;
    EXPECT_EQ(loaded.m_arDocuments[i]->m_lstScores.size(), m_base.m_arCategories.size() - 1);
  }
  EXPECT_EQ(loaded.m_nMaxDocScore, m_base.m_nMaxDocScore);
  EXPECT_EQ(loaded.m_nNextIdent, m_base.m_nNextIdent);
  EXPECT_EQ(loaded.m_trie.GetCount(), m_base.m_trie.GetCount());

  // Not kept: construction values.
  for (CYVItem* item : loaded.m_arItems) {
    EXPECT_EQ(item->m_bExpanded, 0);
    EXPECT_FALSE(item->m_bNew);
    EXPECT_EQ(item->m_bSelected, 0);
    EXPECT_EQ(item->m_nOriginID, 0u);
    EXPECT_EQ(item->m_nOriginUID, 0u);
    EXPECT_EQ(item->m_bVisible, item->m_nType == YVITEM_CATEGORY ? 1 : 0);
  }
  CYVQuery* lQuery = loaded.m_arQueries.at(0);
  EXPECT_EQ(lQuery->m_bAlert, 0);
  EXPECT_EQ(lQuery->m_nMinCommon, 0);
  EXPECT_EQ(lQuery->m_nMaxDocs, 25);
  CYVContact* lFriend = loaded.m_arContacts.at(0);
  EXPECT_EQ(lFriend->m_bOnline, 0);
  EXPECT_TRUE(lFriend->m_strInfo[0].empty());
  EXPECT_EQ(lFriend->m_nLegacyFlag, 1);
  EXPECT_FALSE(loaded.m_bModified);  // although it read a query through NewQuery
  loaded.m_hWnd = 0;
  loaded.m_hWndLoad = 0;
}

TEST_F(BaseFileFormatTest, LoadSendsItsStagesToTheLoadWindowAndTheNewBaseToTheMainWindow) {
  std::vector<std::string> order;  // both windows in one sequence
  auto record = [&order](const char* who, UINT msg, WPARAM w, LPARAM l) {
    std::string line = who;
    line += ' ';
    switch (msg) {
      case WM_YV_LOG_TEXT: line += *reinterpret_cast<const std::string*>(w); break;
      case WM_YV_PROGRESS_RANGE: line += "range " + std::to_string(w); break;
      case WM_YV_PROGRESS_STEP: line += "step"; break;
      case WM_YV_QUERY_CREATED: line += "query created"; break;
      case WM_YV_SON_ATTACHED:
        line += "attached " + reinterpret_cast<CYVItem*>(w)->m_strName + " to " +
                (l != 0 ? reinterpret_cast<CYVItem*>(l)->m_strName : std::string("none"));
        break;
      default: line += std::to_string(msg);
    }
    order.push_back(line);
  };
  m_load.OnMessage([&](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    record("load", msg, w, l);
    return 0;
  });
  m_main.OnMessage([&](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    if (msg == WM_YV_QUERY_CREATED) reinterpret_cast<CYVQuery*>(w)->m_pPluginPP = Slot(new PeerSlot, false);
    record("main", msg, w, l);
    return 0;
  });
  const std::string text = BaseText(
      "<rootwords size=\"1\">\n<![CDATA[a 0 $ ]]></rootwords>\n"
      "<documents ndocs=\"1\" ><document href=\"h\">" + ItemText(5, "d") + "</document></documents>\n"
      "<categories ncats=\"1\" ><nbc>1</nbc>" + CategoryText(0, "R", "<son id=\"5\"></son><son id=\"6\"></son>") +
      "</categories>\n"
      "<queries  nqrys=\"1\" ><nbq>1</nbq><query><qpluginPP bctc=\"0\" bdoc=\"0\" bqry=\"1\"></qpluginPP>" +
      ItemText(6, "q") + "</query></queries>\n"
      "<contacts  nctcs=\"0\" ><nbt>0</nbt></contacts>\n");
  ASSERT_EQ(LoadText("order.yvs", text), 1);
  EXPECT_EQ(order, (std::vector<std::string>{
                       "load Ouverture de la base",
                       "load Lecture du vocabulaire", "load range 1", "load step",
                       "load Lecture des documents", "load range 1", "load step",
                       "load Lecture des cat\xE9gories", "load range 1", "load step",
                       "load Lecture des requetes", "load range 1", "main query created", "load step",
                       "load Lecture des contacts", "load range 0",
                       "load Lecture de l'arborescence", "load range 3",
                       "load step", "load step", "load step",
                       "load Calcul des profils", "load range 1", "load step",
                       // The window shows none of the items until they are
                       // the base's: then it builds its views from the root.
                       "main " + std::to_string(WM_YV_BASE_RESET)}));
  // The query's block was read into the slot made on WM_YV_QUERY_CREATED.
  auto* slot = dynamic_cast<PeerSlot*>(m_base.m_arQueries.at(0)->m_pPluginPP);
  ASSERT_NE(slot, nullptr);
  EXPECT_TRUE(slot->m_bActive);
  EXPECT_EQ(slot->m_bQueries, 1);
}

TEST_F(BaseFileFormatTest, ReaderTakesTheFileAsItFindsIt) {
  FillSlotsOnCreation(true);
  // Sections in another order, a foreign header mark, extra elements and
  // names in capitals; a profile read before the vocabulary finds no word.
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n<BASEYV>\n<header>XX999</header><extra a=\"1\"/>\n"
      "<Categories ncats=\"9\" ><nbc>9</nbc><CATEGORY adv=\"2\" path=\"p\">" +
      ItemText(57, "R",
               "<profile><value id=\"0\" f=\"5\"/></profile>"
               "<son id=\"9\"></son><son id=\"1234\"></son><son id=\"8\"></son><son id=\"0\"></son>",
               " r=\"300\" g=\"-1\" b=\"12x\" x=\"1.5\" y=\"-2\" private=\"7\"") +
      "<note/></CATEGORY><category>" + ItemText(-1, "negative") + "</category></Categories>\n"
      "<rootwords size=\"3\">\n  <![CDATA[a 0 b 1 c 2 $ ]]>\n</rootwords>\n"
      "<documents><document>" +
      ItemText(9, "first", "<profile><value id=\"1\" f=\"4\"/><value id=\"1\" f=\"8\"/><value id=\"7\" f=\"1\"/>"
                           "<value id=\"-1\" f=\"1\"/><value id=\"2\" f=\"6\"/></profile>") +
      "</document><other/><document>" + ItemText(8, "second &#233;&#x263A;&amp;&nbsp;") + "</document></documents>\n"
      "<queries><query bresume=\"0\" bpdf=\"1\"><qpluginDB n=\"4\"/><qpluginWS/>" + ItemText(3, "q") +
      "</query></queries>\n</BASEYV>\n";
  ASSERT_EQ(LoadText("order.yvs", text), 1);
  ASSERT_EQ(m_base.m_arCategories.size(), 2u);
  CYVCenterOfInterest* root = m_base.m_pRoot;
  EXPECT_EQ(root->m_strName, "R");
  EXPECT_EQ(root->m_nAdv, 2);
  EXPECT_TRUE(Read(root->m_pProfile).empty());  // read before the vocabulary
  EXPECT_EQ(root->m_color.r, 44);               // 300, its low 8 bits
  EXPECT_EQ(root->m_color.g, 255);
  EXPECT_EQ(root->m_color.b, 12);
  EXPECT_EQ(root->m_fX, 1.5f);
  EXPECT_EQ(root->m_fY, -2.0f);
  EXPECT_EQ(root->m_bPrivate, 1);
  // Sons in the order of the file; an unknown identifier is dropped, and
  // identifier 0 names the root itself, which cannot be its own son.
  ASSERT_EQ(root->m_lstSons.size(), 2u);
  EXPECT_EQ(root->m_lstSons[0]->m_strName, "first");
  EXPECT_EQ(root->m_lstSons[1]->m_strName, "second \xE9?&&nbsp;");
  // The highest identifier raises the counter; a negative one is ignored.
  EXPECT_EQ(m_base.m_nNextIdent, 58);
  // The first value for a word wins; identifiers outside the index are dropped.
  EXPECT_EQ(Read(m_base.m_arDocuments[0]->m_pProfile), (Weights{{"b", 4}, {"c", 6}}));
  EXPECT_EQ(m_base.m_trie.GetCount(), 3);
  EXPECT_EQ(m_base.m_trie.m_ppIndex, nullptr);  // the index lives only during the read
  CYVQuery* query = m_base.m_arQueries.at(0);
  EXPECT_FALSE(query->m_bResume);
  EXPECT_TRUE(query->m_bPDF);
  auto* db = dynamic_cast<DbSlot*>(query->m_pPluginDB);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->m_nRead, 4);
  EXPECT_EQ(db->m_pLoadedWith, query);
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(BaseFileFormatTest, BlockOfAnAbsentPluginIsDroppedAndTheQueryReadOn) {
  // No handler fills the slots: the plug-ins are not loaded.
  const std::string text = BaseText(
      "<categories>" + CategoryText(0, "R", "<son id=\"4\"></son>") + "</categories>"
      "<queries><query equation=\"e\"><qpluginDB n=\"4\"></qpluginDB><qpluginPP bctc=\"1\"/>" + ItemText(4, "q") +
      "</query></queries>");
  ASSERT_EQ(LoadText("absent.yvs", text), 1);
  CYVQuery* query = m_base.m_arQueries.at(0);
  EXPECT_EQ(query->m_strEquation, "e");
  EXPECT_EQ(query->m_strName, "q");
  EXPECT_EQ(query->m_pPluginDB, nullptr);
  EXPECT_EQ(m_base.m_pRoot->m_lstSons.at(0), query);
}

TEST_F(BaseFileFormatTest, VocabularyTextSharesBeginningsAndReadsBackItsIdentifiers) {
  CYVTrie trie;
  for (const char* w : {"le", "la", "a"}) trie.AddWord(w);
  CYVStringWriter out;
  trie.Save(out);
  EXPECT_EQ(out.GetText(), "l -1 # e 0 a 1 $ a 2 $ ");
  CYVStringWriter empty;
  CYVTrie().Save(empty);
  EXPECT_EQ(empty.GetText(), "$ ");

  CYVTrie read;
  read.m_nIndexSize = 2;  // the word with identifier 2 lies outside the index
  read.m_ppIndex = new _tagTIERDATA*[2]();
  const char* text = out.GetText().c_str();
  read.LoadXML(text, nullptr);
  EXPECT_EQ(*text, '\0');
  EXPECT_EQ(read.GetCount(), 3);
  EXPECT_EQ(read.GetAt(1), "la");
  EXPECT_EQ(read.m_ppIndex[0], read.FindWord("le"));
  CYVStringWriter again;
  read.Save(again);
  EXPECT_EQ(again.GetText(), out.GetText());

  // Missing markers end with the text; a node's children given twice are
  // both kept.
  CYVTrie cut;
  const char* open = "x 4 # y -1 # z 5";
  cut.LoadXML(open, nullptr);
  EXPECT_EQ(cut.GetCount(), 2);
  EXPECT_EQ(cut.FindWord("xyz")->ident, 5);
  CYVTrie twice;
  const char* repeated = "x -1 # a 0 $ # b 1 $ $ ";
  twice.LoadXML(repeated, nullptr);
  EXPECT_EQ(twice.FindWord("xb")->ident, 1);
  EXPECT_EQ(twice.FindWord("xa")->ident, 0);
}

TEST_F(BaseFileFormatTest, DamagedTextsRaiseAnError) {
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "a -1 # ";
    return text + "a 0 ";
  };
  {
    CYVTrie trie;  // a word of 65 letters is the deepest the reader takes
    std::string deepest = nested(CYVTrie::MAX_LIST_DEPTH);
    const char* text = deepest.c_str();
    trie.LoadXML(text, nullptr);
    EXPECT_EQ(trie.GetCount(), 1);
  }
  {
    CYVTrie trie;
    std::string deeper = nested(CYVTrie::MAX_LIST_DEPTH + 1);
    const char* text = deeper.c_str();
    EXPECT_THROW(trie.LoadXML(text, nullptr), CYVFileError);
    const char* orphan = "# a 0 $ ";
    EXPECT_THROW(CYVTrie().LoadXML(orphan, nullptr), CYVFileError);
  }
  const std::string category = "<categories>" + CategoryText(0, "R") + "</categories>";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"no category", BaseText("<documents><document>" + ItemText(1, "d") + "</document></documents>")},
      {"another document element", "<html><body/></html>"},
      {"negative size", BaseText("<rootwords size=\"-1\"><![CDATA[$ ]]></rootwords>" + category)},
      {"size too large", BaseText("<rootwords size=\"16777217\"><![CDATA[$ ]]></rootwords>" + category)},
      {"nested too deep", BaseText("<rootwords size=\"1\"><![CDATA[" + nested(200) + "]]></rootwords>" + category)},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_THROW(m_base.LoadWorkSpaceXML("damaged.yvs", text), CYVFileError) << c.what;
    EXPECT_EQ(m_base.m_trie.m_ppIndex, nullptr) << c.what;
  }
  std::string largest = BaseText("<rootwords size=\"16777216\"><![CDATA[$ ]]></rootwords>" + category);
  EXPECT_EQ(m_base.LoadWorkSpaceXML("largest.yvs", largest), 1);
}

TEST_F(BaseFileFormatTest, TextIsNotAnXmlBaseWithoutABaseNameOrWhenIllFormed) {
  const std::string good = BaseText("<categories>" + CategoryText(0, "R") + "</categories>");
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"BASE.YVS", good},                         // the name compared with case
      {"notes.txt", good},
      {"cut.yvs", good.substr(0, good.size() - 12)},  // cut short
      {"legacy.yvs", "YV017\x01\x02\x03"},
      {"empty.yvs", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(m_base.LoadWorkSpaceXML(c.name, text), -1) << c.name;
    EXPECT_EQ(m_base.m_pRoot, nullptr) << c.name;  // emptied first
  }
  for (const char* name : {"b.yvs", "b.yvb", "b.yvr", "byvs"}) {
    std::string text = good;
    EXPECT_EQ(m_base.LoadWorkSpaceXML(name, text), 1) << name;
    EXPECT_TRUE(text.empty());  // used up once read
  }
}

TEST(XmlDocumentTest, EntitiesAndCharacterReferencesGiveTheirByte) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a&amp;b&lt;c&gt;d&apos;e&quot;", "a&b<c>d'e\""},
      {"&#233;t&#xE9;&#xe9;", "\xE9t\xE9\xE9"},
      {"&#256;&#x263A;&#0;", "???"},
      {"&nbsp; & &#; &#x; &#12a; &amp", "&nbsp; & &#; &#x; &#12a; &amp"},
      {"&#65;&#0000066;", "AB"},
  };
  for (const auto& c : cases) EXPECT_EQ(CYVXmlDocument::Unescape(c.in), c.out) << c.in;

  // Bytes above 127 come back unchanged whatever the declared encoding says.
  std::string text = "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?><a b=\"\xE9\x80\">\xE8<![CDATA[\xFF&amp;]]></a>";
  CYVXmlDocument document;
  ASSERT_TRUE(document.ParseInPlace(text));
  std::string value;
  ASSERT_TRUE(document.Root()->GetAttribute("b", value));
  EXPECT_EQ(value, "\xE9\x80");
  EXPECT_EQ(document.Root()->GetText(), "\xE8\xFF&amp;");
  EXPECT_EQ(document.Root()->GetCDataText(), "\xFF&amp;");

  // No entity of a document type is expanded, and nothing is fetched.
  std::string typed =
      "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\"><!ENTITY f \"x\">]><a>&e;&f;</a>";
  ASSERT_TRUE(document.ParseInPlace(typed));
  EXPECT_EQ(document.Root()->GetText(), "&e;&f;");
}

TEST(XmlDocumentTest, OpenedInPlaceItTakesAndReadsExactlyWhatTheWholeParseDoes) {
  // Small texts of every construct, and random damage to them: the check
  // must refuse what the parser refuses, and what it takes must read the
  // same, element by element, value by value.
  const std::vector<std::string> seeds = {
      BaseText("<rootwords size=\"3\">\r\n<![CDATA[a 0 # b 1 $ c 2 $ ]]></rootwords>\r\n<documents ndocs=\"1\" >\r\n"
               "<document href=\"h&amp;x\" type=\"1\">\r\n" +
               ItemText(1, "D\xE9j\xE0 &lt;", "<profile>\r\n<value id=\"0\" f=\"3\"/>\r\n<value id=\"2\" f=\"-1\"/>\r\n"
                                               "</profile>\r\n<comment>l'un\r\n&amp; l'autre </comment>\r\n") +
               "<link href=\"a\"></link>\r\n</document>\r\n</documents>\r\n<categories ncats=\"1\" >\r\n<nbc>1</nbc>\r\n" +
               CategoryText(0, "R") + "</categories>\r\n"),
      "\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- a -- b --><a x:y='1\r\n2\t3' b = \"&#233;>\"><b id=\"7\"/>t<![CDATA[]]]]>"
      "</a >after<c/><!--end-->",
      "<!DOCTYPE a [<!ENTITY e \"<x>\"><!ELEMENT a (#PCDATA)><![ IGNORE [ <![ x ]]> ]]><?p ?><!-- > -->]><a><b>&e;</b></a>",
      "<a><b><c id=\"1\"> </c><c>  <d/> </c><c><![CDATA[x\r\ny\rz]]>q\r\nr</c></b>\r\n<b/></a>",
      "<a>\n<b a=\"1\" a=\"2\"><?pi x?></b>\n</a>\n<a/>",
  };
  static const char kBytes[] = "<>/\"'!?-[]= \r\n\t\0a&;DCEx:.1";
  std::mt19937 rng(77);
  auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  int taken = 0, refused = 0;
  for (const std::string& seed : seeds) {
    for (int round = 0; round < 2500; ++round) {
      std::string text = seed;
      for (std::size_t n = round == 0 ? 0 : 1 + pick(3); n > 0; --n) {
        std::size_t at = pick(text.size() + 1);
        char byte = kBytes[pick(sizeof kBytes - 1)];
        switch (pick(5)) {
          case 0: if (at < text.size()) text[at] = byte; break;
          case 1: text.insert(at, 1, byte); break;
          case 2: if (at < text.size()) text.erase(at, 1 + pick(4)); break;
          case 3: text.resize(at); break;
          default: text.insert(at, text.substr(pick(text.size() + 1), pick(12))); break;
        }
      }
      std::string whole = text, opened = text;
      CYVXmlDocument parsed, standing;
      bool parses = parsed.ParseInPlace(whole);
      bool opens = standing.OpenInPlace(opened, std::size_t{1} << 30);
      ASSERT_EQ(opens, parses) << testing::PrintToString(text);
      if (!opens) {
        EXPECT_EQ(opened, text);  // a text refused is left as it was
        ++refused;
        continue;
      }
      ++taken;
      std::string a, b;
      DumpXml(*parsed.Root(), 0, a);
      DumpXml(*standing.Root(), 0, b);
      ASSERT_EQ(b, a) << testing::PrintToString(text);
    }
  }
  EXPECT_GT(taken, 1000);
  EXPECT_GT(refused, 1000);
}

TEST(XmlDocumentTest, AnElementBeyondTheNodeBudgetIsADamagedText) {
  // An item (below a section) parsed whole: 20,000 nodes, 1.3 MB for 80 kB.
  std::string bomb = "<base><section><item>";
  for (int i = 0; i < 20000; ++i) bomb += "<x/>";
  bomb += "</item><next/></section></base>";
  CYVXmlDocument document;
  std::string text = bomb;
  ASSERT_TRUE(document.OpenInPlace(text, text.size() * 8));
  std::vector<std::string> names;
  EXPECT_THROW(document.Root()->ForEachChild([&](const CYVXmlElement& section) {
    section.ForEachChild([&](const CYVXmlElement& item) {
      names.push_back(item.GetTagName());
      item.ForEachChild([](const CYVXmlElement&) {});
    });
  }),
               CYVFileError);
  EXPECT_EQ(names, std::vector<std::string>{"item"});
  // The same text within a larger budget.
  text = bomb;
  ASSERT_TRUE(document.OpenInPlace(text, text.size() * 30));
  std::size_t nodes = 0;
  document.Root()->ForEachChild([&](const CYVXmlElement& section) {
    section.ForEachChild([&](const CYVXmlElement& item) {
      item.ForEachChild([&](const CYVXmlElement&) { ++nodes; });
    });
  });
  EXPECT_EQ(nodes, 20000u);
  // Nesting beyond the budget is refused by the check itself.
  std::string deep(30000, ' ');
  for (std::size_t i = 0; i < deep.size(); i += 3) deep.replace(i, 3, "<a>");
  EXPECT_THROW(document.OpenInPlace(deep, deep.size()), CYVFileError);
}

}  // namespace
}  // namespace yvtest
