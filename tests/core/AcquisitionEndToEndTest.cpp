// The acquisition workers end to end: real downloads over HTTP from a
// server on the loopback, filing under the best categories, and a query's
// batch that stops it.
#include "core/CCurlTransport.h"
#include "core/CHttpQuery.h"
#include "tests/core/AcquisitionSupport.h"
#include "tests/core/LoopbackHttpServer.h"
#include "tests/core/ProfileWords.h"
#include "tests/core/TempFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace yvtest;

namespace {

class EndToEnd : public BaseFixture {
 protected:
  EndToEnd() : m_server(400), m_curl(FastSettings()) { CXmlReader::SetTransport(&m_curl); }
  ~EndToEnd() override {
    EXPECT_TRUE(WaitForWorkers(m_base));
    CXmlReader::SetTransport(nullptr);
  }
  static CCurlTransport::Settings FastSettings() {
    CCurlTransport::Settings s;
    s.nConnectTimeoutMs = 5000;
    s.nRetryDelayMs = 0;
    return s;
  }
  void Serve(const std::string& path, const std::string& body, const char* type = "text/html") {
    m_server.Serve(path, {200, type, body, {}, false});
  }
  static bool IsSonOf(const CYVItem* son, const CYVItem* parent) {
    return std::find(parent->m_lstSons.begin(), parent->m_lstSons.end(), son) != parent->m_lstSons.end();
  }

  LoopbackHttpServer m_server;
  CCurlTransport m_curl;
};

TEST_F(EndToEnd, ABatchWithoutQueryFilesLinkedPagesUnderTheirBestCategories) {
  const char* themes[][2] = {{"Musique", "jazz"}, {"Sport", "football"}, {"Cuisine", "recette"}, {"Voyage", "plage"}};
  std::vector<CYVCenterOfInterest*> categories;
  for (const auto& theme : themes) {
    categories.push_back(Category(theme[0]));
    Fill(categories.back()->m_pProfile, {{theme[1], 10}});
  }
  constexpr int kPages = 200;
  std::vector<CYVDocument*> documents;
  for (int i = 0; i < kPages; ++i) {
    std::string path = "/p" + std::to_string(i) + ".html";
    std::string next = "p" + std::to_string((i + 1) % kPages) + ".html";
    Serve(path, "<html><title>Page " + std::to_string(i) + "</title><body>" + themes[i % 4][1] + " " +
                    themes[i % 4][1] + " texte commun <a href=\"" + next + "\">suite</a></body></html>");
    auto* d = new CYVDocument(&m_base);
    d->SetURL(m_server.Address(path).c_str());
    documents.push_back(d);
  }
  CAddDocuments::GoAddDocuments(&documents, "e2e", &m_base, nullptr, nullptr);
  ASSERT_TRUE(WaitForWorkers(m_base));

  ASSERT_EQ(m_base.m_arDocuments.size(), static_cast<std::size_t>(kPages));
  for (int i = 0; i < kPages; ++i) {
    std::string path = "/p" + std::to_string(i) + ".html";
    CYVDocument* d = m_base.DocumentIsKnown(m_server.Address(path));
    ASSERT_NE(d, nullptr) << path;
    EXPECT_EQ(d->m_strName, "Page " + std::to_string(i));
    EXPECT_EQ(d->m_lstParents, std::vector<CYVItem*>{categories[i % 4]}) << path;
    EXPECT_EQ(d->m_lstLinks,
              std::vector<std::string>{"http://" + m_server.Address("/p" + std::to_string((i + 1) % kPages) + ".html")});
  }
  EXPECT_EQ(m_server.Requests().size(), static_cast<std::size_t>(kPages));
  EXPECT_EQ(g_nPendingBatches.load(), 0);
  EXPECT_EQ(m_receiver.Count(WM_YV_DOCUMENT_INSERTED), static_cast<std::size_t>(kPages));
  EXPECT_EQ(m_receiver.Numbers().back(), WM_YV_UPDATE_DONE);

  // What the workers filed survives a save and a load into a new base.
  TempDir dir;
  ASSERT_EQ(m_base.Save(dir / "e2e.yvs", false), 1);
  CYVWorkSpace loaded;
  ASSERT_EQ(loaded.Load(dir / "e2e.yvs"), 1);
  ASSERT_EQ(loaded.m_arDocuments.size(), m_base.m_arDocuments.size());
  for (CYVDocument* d : m_base.m_arDocuments) {
    CYVDocument* back = loaded.DocumentIsKnown(d->m_strURL);
    ASSERT_NE(back, nullptr) << d->m_strURL;
    EXPECT_EQ(back->m_nIdent, d->m_nIdent);
    EXPECT_EQ(back->m_strName, d->m_strName);
    EXPECT_EQ(back->m_lstLinks, d->m_lstLinks);
    EXPECT_EQ(ReadProfile(loaded.m_trie, back->m_pProfile), ReadProfile(m_base.m_trie, d->m_pProfile));
    ASSERT_EQ(back->m_lstParents.size(), 1u);
    EXPECT_EQ(back->m_lstParents[0]->m_nIdent, d->m_lstParents[0]->m_nIdent);
  }
}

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
    list += "<record><url><![CDATA[http://" + m_server.Address(path) + "]]></url><cost>0</cost></record>";
  }
  Serve("/results.xml", list + "</results>", "text/xml");

  q->Launch("Moteur");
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
  for (CYVItem* son : q->m_lstSons) EXPECT_TRUE(IsSonOf(son, animals)) << son->m_strName;
  std::vector<std::string> logs = m_receiver.Texts(WM_YV_LOG_TEXT);
  EXPECT_NE(std::find(logs.begin(), logs.end(), "8 Resultats sur : Moteur"), logs.end());
  EXPECT_EQ(m_server.CountFor("/results.xml"), 1);
  EXPECT_EQ(m_server.Requests().size(), 6u) << "the list and the five pages taken";
}

}  // namespace
