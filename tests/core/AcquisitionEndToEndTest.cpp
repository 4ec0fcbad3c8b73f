// The acquisition workers end to end: real downloads over HTTP from a
// server on the loopback, filing under the best categories, and a query's
// batch that stops it.
#include "core/CCurlTransport.h"
#include "core/CHttpQuery.h"
#include "core/CXmlNotify.h"
#include "tests/core/AcquisitionSupport.h"
#include "tests/core/LoopbackHttpServer.h"
#include "tests/core/ProfileWords.h"
#include "tests/core/TempFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace yvtest;

namespace {

// Fixture for tests that download for real. The constructor gives CXmlReader a pointer to m_curl,
// a static setting shared by the whole process, so the destructor has to withdraw it before the
// members go. A test first puts its pages on m_server, then starts a batch, then waits with
// WaitForWorkers; only after that may it read m_base, the query or the messages in m_receiver.
class EndToEnd : public BaseFixture {
 protected:
  EndToEnd() : m_server(400), m_curl(FastSettings()) { CXmlReader::SetTransport(&m_curl); }
  ~EndToEnd() override {
    // The wait comes before the transport is withdrawn, since a worker still running could be
    // downloading through m_curl. It is an EXPECT so that a failed wait still lets the next line
    // clear the pointer.
    EXPECT_TRUE(WaitForWorkers(m_base));
    CXmlReader::SetTransport(nullptr);
  }
  // Static because the constructor calls it while m_curl is still being built. Settings not named
  // here keep their defaults.
  static CCurlTransport::Settings FastSettings() {
    CCurlTransport::Settings s;
    s.nConnectTimeoutMs = 5000;
    s.nRetryDelayMs = 0;
    return s;
  }
  // Registers a page answered with status 200. Register it before the batch that asks for it
  // starts, as the workers download on their own.
  void Serve(const std::string& path, const std::string& body, const char* type = "text/html") {
    m_server.Serve(path, {200, type, body, {}, false});
  }
  // Compares pointers, so both items must belong to the same base; after a load, compare m_nIdent
  // instead.
  static bool IsSonOf(const CYVItem* son, const CYVItem* parent) {
    return std::find(parent->m_lstSons.begin(), parent->m_lstSons.end(), son) != parent->m_lstSons.end();
  }

  LoopbackHttpServer m_server;
  CCurlTransport m_curl;
};

// Four categories each know one word with weight 10, and page i holds the word of category i % 4
// twice. The words "texte commun" are on every page and so favour none of them.
TEST_F(EndToEnd, ABatchWithoutQueryFilesLinkedPagesUnderTheirBestCategories) {
  const char* themes[][2] = {{"Musique", "jazz"}, {"Sport", "football"}, {"Cuisine", "recette"}, {"Voyage", "plage"}};
  std::vector<CYVCenterOfInterest*> categories;
  for (const auto& theme : themes) {
    categories.push_back(Category(theme[0]));
    Fill(categories.back()->m_pProfile, {{theme[1], 10}});
  }
  constexpr int kPages = 200;
  std::vector<CYVDocument*> documents;
  // The pages form a ring of relative links: page 0 links to p1.html, and page 199, which holds
  // "plage", links back to p0.html because (199 + 1) % 200 is 0.
  for (int i = 0; i < kPages; ++i) {
    std::string path = "/p" + std::to_string(i) + ".html";
    std::string next = "p" + std::to_string((i + 1) % kPages) + ".html";
    Serve(path, "<html><title>Page " + std::to_string(i) + "</title><body>" + themes[i % 4][1] + " " +
                    themes[i % 4][1] + " texte commun <a href=\"" + next + "\">suite</a></body></html>");
    // The test never deletes these documents and does not use its own pointers again after the
    // batch: it finds each one in the base by address.
    auto* d = new CYVDocument(&m_base);
    d->SetURL(m_server.Address(path).c_str());
    documents.push_back(d);
  }
  CAddDocuments::GoAddDocuments(&documents, "e2e", &m_base, nullptr, nullptr);
  // An ASSERT, because reading the base below while workers still change it would be a data race.
  ASSERT_TRUE(WaitForWorkers(m_base));

  ASSERT_EQ(m_base.m_arDocuments.size(), static_cast<std::size_t>(kPages));
  for (int i = 0; i < kPages; ++i) {
    std::string path = "/p" + std::to_string(i) + ".html";
    CYVDocument* d = m_base.DocumentIsKnown(m_server.Address(path));
    ASSERT_NE(d, nullptr) << path;
    EXPECT_EQ(d->m_strName, "Page " + std::to_string(i));
    // Comparing whole lists also proves that the page has no second parent, not just that the
    // right category is among them.
    EXPECT_EQ(d->m_lstParents, std::vector<CYVItem*>{categories[i % 4]}) << path;
    EXPECT_EQ(d->m_lstLinks,
              std::vector<std::string>{"http://" + m_server.Address("/p" + std::to_string((i + 1) % kPages) + ".html")});
  }
  // One request per page: the links were recorded in m_lstLinks but not followed, and no page was
  // fetched twice.
  EXPECT_EQ(m_server.Requests().size(), static_cast<std::size_t>(kPages));
  EXPECT_EQ(g_nPendingBatches.load(), 0);
  EXPECT_EQ(m_receiver.Count(WM_YV_DOCUMENT_INSERTED), static_cast<std::size_t>(kPages));
  // The end of the update has to be the last message, after the 200 insertions, so that a receiver
  // can take it as final.
  EXPECT_EQ(m_receiver.Numbers().back(), WM_YV_UPDATE_DONE);

  // What the workers filed survives a save and a load into a new base.
  TempDir dir;
  ASSERT_EQ(m_base.Save(dir / "e2e.yvs", false), 1);
  CYVWorkSpace loaded;
  ASSERT_EQ(loaded.Load(dir / "e2e.yvs"), 1);
  ASSERT_EQ(loaded.m_arDocuments.size(), m_base.m_arDocuments.size());
  // The two bases share no objects, so documents are matched by address and parents by m_nIdent.
  // Profiles are read through the trie of their own base, which turns them into words and weights
  // that can be compared.
  for (CYVDocument* d : m_base.m_arDocuments) {
    CYVDocument* back = loaded.DocumentIsKnown(d->m_strURL);
    ASSERT_NE(back, nullptr) << d->m_strURL;
    EXPECT_EQ(back->m_nIdent, d->m_nIdent);
    EXPECT_EQ(back->m_strName, d->m_strName);
    EXPECT_EQ(back->m_lstLinks, d->m_lstLinks);
    EXPECT_EQ(ReadProfile(loaded.m_trie, back->m_pProfile), ReadProfile(m_base.m_trie, d->m_pProfile));
    // Checked with ASSERT first, since the next line takes element 0.
    ASSERT_EQ(back->m_lstParents.size(), 1u);
    EXPECT_EQ(back->m_lstParents[0]->m_nIdent, d->m_lstParents[0]->m_nIdent);
  }
}

// The list offers eight pages that all match, and the query accepts five. The batch must therefore
// stop early because of the maximum, not because it ran out of results.
TEST_F(EndToEnd, AQuerysBatchStopsItAtItsMaximumWithItsCounters) {
  CYVCenterOfInterest* animals = Category("Animaux");
  Fill(animals->m_pProfile, {{"chat", 10}});
  m_base.m_bAutoInsert = true;
  CYVQuery* q = Query("Chats", m_root);
  q->m_strEquation = "chat";
  q->m_nMaxDocs = 5;
  std::string list = "<results>";
  for (int i = 0; i < 8; ++i) {
    std::string path = "/chat" + std::to_string(i) + ".html";
    Serve(path, "<body>un chat numero " + std::to_string(i) + "</body>");
    // CDATA lets the address stand in the XML without escaping.
    list += "<record><url><![CDATA[http://" + m_server.Address(path) + "]]></url><cost>0</cost></record>";
  }
  Serve("/results.xml", list + "</results>", "text/xml");

  q->Launch("Moteur");
  // The test starts the request itself, so it counts it as pending by hand; the batch must bring
  // the count back to 0.
  q->m_nPending = 1;
  CHttpQuery request(m_server.Address("/results.xml").c_str(), CHttpQuery::GET, YVDOC_RESULTLIST);
  CAddDocuments::GoGetContent(request, q, "Moteur");
  ASSERT_TRUE(WaitForWorkers(m_base));

  EXPECT_EQ(q->m_nDocsRead, 5);
  EXPECT_EQ(q->m_nDocsInserted, 5);
  EXPECT_EQ(q->m_nDocsKnown + q->m_nDocsNotFound + q->m_nDocsIrrelevant, 0);
  EXPECT_EQ(q->m_nStatus, YVQUERY_STOPPED);
  EXPECT_EQ(q->m_nPending, 0);
  EXPECT_EQ(m_receiver.Count(WM_YV_QUERY_STOPPED), 1u);
  ASSERT_EQ(q->m_lstSons.size(), 5u);
  // An inserted page has two parents: the query that found it and the category whose profile holds
  // "chat".
  for (CYVItem* son : q->m_lstSons) EXPECT_TRUE(IsSonOf(son, animals)) << son->m_strName;
  std::vector<std::string> logs = m_receiver.Texts(WM_YV_LOG_TEXT);
  // The log gives the eight results listed, not the five taken.
  EXPECT_NE(std::find(logs.begin(), logs.end(), "8 Resultats sur : Moteur"), logs.end());
  EXPECT_EQ(m_server.CountFor("/results.xml"), 1);
  EXPECT_EQ(m_server.Requests().size(), 6u) << "the list and the five pages taken";
}

// A Latin-1 text as a title or a vocabulary holds it.
std::string Filtered(std::string text) {
  // Filter changes its argument in place; the text came by value, so the caller's string stays as
  // it was.
  CXmlNotify::Filter(text);
  return text;
}

std::string Utf16(const std::string& latin1) {
  // The byte order mark of little-endian UTF-16. Latin-1 codes equal the first 256 of Unicode, so
  // each byte just gains a zero high byte: E9 becomes E9 00. Bytes 80 to 9F of windows-1252 would
  // come out wrong.
  std::string out = "\xFF\xFE";
  for (char c : latin1) {
    out += c;
    out += '\0';
  }
  return out;
}

// A UTF-8 sequence read as Latin-1 leaves an A with a tilde or a circumflex
// before a byte of the upper half, which the filter then makes a blank.
bool ReadsUtf8AsLatin1(const std::string& text) {
  // Written as i + 1 < size() because size() - 1 would wrap round on an empty text.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    // Plain char may be signed, and a negative value would never equal 0xC3.
    auto a = static_cast<unsigned char>(text[i]);
    auto b = static_cast<unsigned char>(text[i + 1]);
    // The lower-case forms E3 and E2 count too: an e acute in UTF-8 is C3 A9, and putting the
    // misread text in lower case turns C3 into E3.
    bool tilde = a == 0xC3 || a == 0xC2 || a == 0xE3 || a == 0xE2;
    if (tilde && (b >= 0x80 || b == ' ')) return true;
  }
  // The loop never takes the last byte as the first of a pair, so a sequence whose second byte was
  // lost at the end is caught here. An empty text gives 0 and so false. A genuine Latin-1 text
  // ending in one of these letters also counts as misread, so use this on filtered text.
  auto last = text.empty() ? 0 : static_cast<unsigned char>(text.back());
  return last == 0xC3 || last == 0xC2 || last == 0xE3 || last == 0xE2;
}

TEST_F(EndToEnd, PagesComeInWithTheirTitlesAndWordsWholeWhateverTheirCharacterSet) {
  const std::string words = "Le r\xE9seau, un \xE9v\xE8nement na\xEFve";
  // The rows differ in where the character set can be learned: a meta tag, the byte order mark, or
  // only the bytes themselves. Titles expect plain quotes, a hyphen and "oe" where Latin-1 has no
  // such character.
  const struct {
    const char* path;
    const char* charset;  // in the answer's Content-Type, for the first of its two addresses
    std::string body;
    std::string title;  // Latin-1, as the page means it
  } pages[] = {
      {"/utf8-meta", "utf-8",
       "<html><head><meta charset=\"utf-8\"><title>Configuration du r\xC3\xA9seau</title></head><body>Le r\xC3\xA9seau, "
       "un \xC3\xA9v\xC3\xA8nement na\xC3\xAFve </body></html>",
       "Configuration du r\xE9seau"},
      {"/utf8-bare", "UTF-8",
       "<title>Configuration du r\xC3\xA9seau</title><p>Le r\xC3\xA9seau, un \xC3\xA9v\xC3\xA8nement na\xC3\xAFve </p>",
       "Configuration du r\xE9seau"},
      {"/latin1", "ISO-8859-1",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\"><title>Le r\xE9seau</title><p>" +
           words + " </p>",
       "Le r\xE9seau"},
      {"/cp1252", "windows-1252",
       "<title>\x93R\xE9seau\x94 \x97 l\x92\xE9v\xE8nement</title><p>" + words + " </p>",
       "\"R\xE9seau\" - l'\xE9v\xE8nement"},
      {"/utf16", "UTF-16", Utf16("<title>Le r\xE9seau</title><p>" + words + " </p>"), "Le r\xE9seau"},
      {"/references", "us-ascii",
       "<title>R&eacute;seau &#8212; &oelig;uvre &amp; na&#xEF;ve</title><meta name=keywords "
       "content=\"r&eacute;seau,&#x153;uvre\"><a href=\"next.html?a=1&amp;b=2#part\">x</a><p>" +
           words + " </p>",
       "R\xE9seau - oeuvre & na\xEFve"},
  };
  std::vector<CYVDocument*> documents;
  for (const auto& page : pages) {
    for (const char* way : {"-header", "-none"}) {
      std::string path = std::string(page.path) + way;
      // The second letter tells "-header" from "-none", so each body is served twice, as
      // /latin1-header and /latin1-none for example. The second answer names no charset, which
      // leaves the reader with the body alone.
      std::string type = std::string("text/html") + (way[1] == 'h' ? std::string("; charset=") + page.charset : "");
      Serve(path, page.body, type.c_str());
      auto* d = new CYVDocument(&m_base);
      d->SetURL(m_server.Address(path).c_str());
      documents.push_back(d);
    }
  }
  CAddDocuments::GoAddDocuments(&documents, "e2e", &m_base, nullptr, nullptr);
  ASSERT_TRUE(WaitForWorkers(m_base));

  for (const auto& page : pages) {
    for (const char* way : {"-header", "-none"}) {
      std::string path = std::string(page.path) + way;
      CYVDocument* d = m_base.DocumentIsKnown(m_server.Address(path));
      ASSERT_NE(d, nullptr) << path;
      // The expected title goes through the same filter, so the table can keep its accents.
      EXPECT_EQ(d->m_strName, Filtered(page.title)) << path;
      Weights profile = ReadProfile(m_base.m_trie, d->m_pProfile);
      for (const char* word : {"reseau", "evenement", "naive"}) EXPECT_EQ(profile.count(word), 1u) << path << ": " << word;
      for (const auto& [word, weight] : profile) EXPECT_FALSE(ReadsUtf8AsLatin1(word)) << path << ": " << word;
    }
  }
  // References are decoded in attributes too: keywords, and a link's address
  // (without its fragment).
  CYVDocument* referenced = m_base.DocumentIsKnown(m_server.Address("/references-none"));
  ASSERT_NE(referenced, nullptr);
  Weights profile = ReadProfile(m_base.m_trie, referenced->m_pProfile);
  EXPECT_EQ(profile.count("oeuvre"), 1u);
  EXPECT_EQ(referenced->m_lstLinks, std::vector<std::string>{"http://" + m_server.Address("/references-none/next.html?a=1&b=2")});
}

TEST_F(EndToEnd, ContentThatIsNotTextIsLeftUnreadAndCountedAsNotFound) {
  // The length is given because the data holds zero bytes: without it the string would end after
  // the 8 bytes of the signature instead of 20.
  const std::string png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10", 20);
  Serve("/image.png", png, "image/png");
  // The same bytes under a text type, so only the content can give them away; the log then says
  // "contenu binaire" in place of a type.
  Serve("/image-as-page.html", png, "text/html");
  Serve("/archive", "PK\x03\x04", "application/zip");
  Serve("/page.html", "<title>Un chat</title><p>un chat noir </p>");
  CYVQuery* q = Query("Chats", m_root);
  q->m_strEquation = "chat";
  q->Launch("test");
  q->m_nPending = 1;
  std::vector<CYVDocument*> documents;
  for (const char* path : {"/image.png", "/image-as-page.html", "/archive", "/page.html"}) {
    auto* d = new CYVDocument(&m_base);
    d->SetURL(m_server.Address(path).c_str());
    documents.push_back(d);
  }
  CAddDocuments::GoAddDocuments(&documents, "e2e", &m_base, q, q);
  ASSERT_TRUE(WaitForWorkers(m_base));

  EXPECT_EQ(q->m_nDocsRead, 4);
  // Three refused and one inserted make up the four read: an unreadable document still counts as
  // read, and it does not stay in the base.
  EXPECT_EQ(q->m_nDocsNotFound, 3);
  EXPECT_EQ(q->m_nDocsInserted, 1);
  EXPECT_EQ(m_base.m_arDocuments.size(), 1u);
  std::vector<std::string> logs = m_receiver.Texts(WM_YV_LOG_TEXT);
  for (const std::string& line :
       {"Document non lu, ce n'est pas du texte : " + m_server.Address("/image.png") + " (image/png)",
        "Document non lu, ce n'est pas du texte : " + m_server.Address("/image-as-page.html") + " (contenu binaire)",
        "Document non lu, ce n'est pas du texte : " + m_server.Address("/archive") + " (application/zip)"}) {
    EXPECT_NE(std::find(logs.begin(), logs.end(), line), logs.end()) << line;
  }
}

// Real pages no one here wrote, in French and English, as a web server
// gives them (no charset in the answer: the pages declare UTF-8).
TEST_F(EndToEnd, RealPagesInUtf8ComeInWithNoNameOrWordReadAsLatin1) {
  namespace fs = std::filesystem;
  const fs::path handbook = "/usr/share/doc/debian-handbook/html";
  // A missing package fails the test rather than skipping it.
  ASSERT_TRUE(fs::is_directory(handbook)) << "the package debian-handbook (tools/install-deps.sh installs it)";
  const struct {
    const char* page;
    // Null where only the check for misread characters applies.
    const char* name;
  } pages[] = {
      {"fr-FR/sect.network-config.html", "8 2  Configuration du reseau"},
      {"fr-FR/sect.hostname-name-service.html", nullptr},
      {"fr-FR/sect.user-group-databases.html", nullptr},
      {"fr-FR/basic-configuration.html", nullptr},
      {"en-US/sect.network-config.html", nullptr},
      {"en-US/sect.hostname-name-service.html", nullptr},
  };
  std::vector<CYVDocument*> documents;
  for (const auto& p : pages) {
    std::ifstream in(handbook / p.page, std::ios::binary);
    ASSERT_TRUE(in) << p.page;
    std::string body{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Serve(std::string("/") + p.page, body);
    auto* d = new CYVDocument(&m_base);
    d->SetURL(m_server.Address(std::string("/") + p.page).c_str());
    documents.push_back(d);
  }
  CAddDocuments::GoAddDocuments(&documents, "e2e", &m_base, nullptr, nullptr);
  ASSERT_TRUE(WaitForWorkers(m_base));

  ASSERT_EQ(m_base.m_arDocuments.size(), std::size(pages));
  for (const auto& p : pages) {
    CYVDocument* d = m_base.DocumentIsKnown(m_server.Address(std::string("/") + p.page));
    ASSERT_NE(d, nullptr) << p.page;
    if (p.name != nullptr) EXPECT_EQ(d->m_strName, p.name);
    EXPECT_FALSE(ReadsUtf8AsLatin1(d->m_strName)) << d->m_strName;
    EXPECT_FALSE(ReadsUtf8AsLatin1(d->m_strComment)) << d->m_strComment;
  }
  std::vector<_tagTIERDATA*> nodes;
  // Going through the words of the trie covers the whole vocabulary, not only the names and
  // comments checked above.
  m_base.m_trie.GetAllNodesBelow(&nodes);
  std::size_t words = 0;
  for (_tagTIERDATA* node : nodes) {
    std::string word;
    m_base.m_trie.GetAt(node, word);
    ++words;
    EXPECT_FALSE(ReadsUtf8AsLatin1(word)) << word;
  }
  // Guards the loop above, which would pass without checking anything if the trie were empty.
  EXPECT_GT(words, 500u);
  EXPECT_NE(m_base.m_trie.FindWord("reseau"), nullptr);
  EXPECT_NE(m_base.m_trie.FindWord("utilisateurs"), nullptr);
}

}  // namespace
