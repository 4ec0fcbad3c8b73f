/// @brief Web queries: encoding, parameters, preparing a GET, extracting
/// and filtering result links.
#include "core/CHttpQuery.h"
#include "core/CYVDocument.h"

#include <gtest/gtest.h>

namespace {

// Each byte is encoded by itself: a blank becomes "+", and a byte above 0x7F goes out as its
// Latin-1 value, so \xE9 gives %E9 and not the two bytes of UTF-8. The tilde is encoded too,
// though RFC 3986 leaves it as it is.
TEST(CHttpQuery, UrlEncodeKeepsLettersDigitsAndFourMarks) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"\xE9t\xE9 \xE0 5%", "%E9t%E9+%E0+5%25"},
      {"a-b_c.d*e f", "a-b_c.d*e+f"},
      {"/", "%2F"},
      {"~", "%7E"},
      {"", ""},
      {"\xFF\x01", "%FF%01"},
  };
  for (const auto& c : cases) EXPECT_EQ(CHttpQuery::UrlEncode(c.in), c.out) << c.in;
}

TEST(CHttpQuery, AddParameterJoinsEncodedPairs) {
  CHttpQuery q("host/s", CHttpQuery::GET, YVDOC_HTML);
  q.AddParameter("q", "x y");
  EXPECT_EQ(q.m_strParams, "q=x+y");
  q.AddParameter("n", 10);
  EXPECT_EQ(q.m_strParams, "q=x+y&n=10");
  // The one-argument form appends text that is already encoded: %41 stays, where encoding it again
  // would give %2541.
  q.AddParameter("raw=%41");
  EXPECT_EQ(q.m_strParams, "q=x+y&n=10&raw=%41");
}

TEST(CHttpQuery, PrepareForQueryingMovesGetParametersIntoTheAddress) {
  const struct {
    const char* url;
    const char* prepared;
  } cases[] = {{"host/s", "host/s?q=a"}, {"host/s?", "host/s?q=a"}, {"host/s?x=1", "host/s?x=1&q=a"}};
  // The joining mark depends on the address: "?" when it has none, nothing when it ends in one,
  // "&" when parameters are there already.
  for (const auto& c : cases) {
    CHttpQuery q(c.url, CHttpQuery::GET, YVDOC_HTML);
    q.AddParameter("q=a");
    q.PrepareForQuerying();
    EXPECT_EQ(q.m_strURL, c.prepared);
    EXPECT_EQ(q.m_strParams, "");
    // The first call emptied m_strParams, so nothing is left to append twice.
    q.PrepareForQuerying();
    EXPECT_EQ(q.m_strURL, c.prepared) << "a second call does nothing";
  }
  CHttpQuery post("host/s", CHttpQuery::POST, YVDOC_HTML);
  post.AddParameter("q=a");
  post.PrepareForQuerying();
  EXPECT_EQ(post.m_strURL, "host/s");
  EXPECT_EQ(post.m_strParams, "q=a");
}

TEST(CHttpQuery, ExtractUrlByMode) {
  const struct {
    int mode;
    const char* param;
    const char* marker;
    const char* replace;
    const char* link;
    const char* result;
  } cases[] = {
      {0, "", "", "", "host/a", "host/a"},
      {1, "URL", "", "", "host/r?sa=t&url=http%3A%2F%2Ft", "http%3A%2F%2Ft"},
      {1, "URL", "", "", "host/r?url=&u=x&url=y", "y"},
      {1, "URL", "", "", "host/r?url=z", "z"},
      {1, "URL", "", "", "host/r?u=x", ""},
      {1, "URL", "", "", "url=first&x=1", "first"},
      {1, "", "", "", "host/r?=x", ""},
      {2, "", "http://", "", "host/redirect?to=http://t/p", "http://t/p"},
      {2, "", "*", "http://", "go*t/p", "http://t/p"},
      {2, "", "*", "", "no marker", ""},
      {3, "", "", "", "host/a", ""},
      // Result links come from web pages: none may name a file of this machine.
      {1, "u", "", "", "host/r?u=/etc/passwd", ""},
      {2, "", "*", "http://", "go*/etc/passwd", ""},
      {0, "", "", "", "/etc/passwd", ""},
  };
  for (const auto& c : cases) {
    CHttpQuery::UrlExtractor e;
    e.m_nMode = c.mode;
    e.m_strParam = c.param;
    e.m_strMarker = c.marker;
    e.m_strReplace = c.replace;
    EXPECT_EQ(e.ExtractUrl(c.link), c.result) << c.mode << " " << c.link;
  }
}

TEST(CHttpQuery, ResultLinkFilterLowerCasesTheLink) {
  CHttpQuery q("host", CHttpQuery::GET, YVDOC_RESULTLIST);
  EXPECT_TRUE(q.AcceptsLink("anything"));
  q.AddRejectedWords("ads");
  EXPECT_FALSE(q.AcceptsLink("host/ADS/x"));
  EXPECT_TRUE(q.AcceptsLink("host/news"));
  std::vector<std::string> accepted = {"ski", "neige"};
  // Once there are accepted words, a link must contain one of them; one is enough, as "ski" alone
  // lets host/Ski/alpes through.
  q.AddAcceptedWords(&accepted);
  EXPECT_TRUE(q.AcceptsLink("host/Ski/alpes"));
  EXPECT_FALSE(q.AcceptsLink("host/news"));
  CHttpQuery copy = q;
  EXPECT_EQ(copy.m_lstAccepted, accepted);
  EXPECT_EQ(copy.m_lstRejected, std::vector<std::string>{"ads"});
}

TEST(CHttpQuery, OnlyAbsolutePathsAreLocal) {
  EXPECT_TRUE(CHttpQuery::IsLocalAddress("/home/u/a.html"));
  EXPECT_TRUE(CHttpQuery::IsLocalAddress("http:///etc/passwd"));
  EXPECT_FALSE(CHttpQuery::IsLocalAddress(".ssh/id_rsa"));
  EXPECT_FALSE(CHttpQuery::IsLocalAddress("host/a.html"));
  EXPECT_FALSE(CHttpQuery::IsLocalAddress("https:///x"));
  EXPECT_FALSE(CHttpQuery::IsLocalAddress(""));
}

}  // namespace
