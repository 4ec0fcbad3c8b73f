/// @brief The markup subscribers: tokenisers, attribute parsers, Filter,
/// link resolution, each subscriber's handlers, and hostile input.
#include "core/CXmlNotify_DLG.h"
#include "core/CXmlNotify_HTML.h"
#include "core/CXmlNotify_KPX.h"
#include "core/CXmlNotify_RES.h"
#include "core/CXmlNotify_TXT.h"
#include "core/CXmlNotify_WPM.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"
#include "tests/core/GeneratedPages.h"
#include "tests/core/ReaderTestSupport.h"

#include <algorithm>
#include <random>
#include <set>
#include <utility>

namespace yvtest {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Strings = std::vector<std::string>;

// Records the attributes the quoting parser reports.
class QuotedProbe : public CXmlNotify_HTML {
 public:
  // The override does not call the base handler, so the pairs are what the parser gives, before
  // any link or meta tag is made of them.
  void OnAttribute(std::string& name, std::string& value) override { m_pairs.emplace_back(name, value); }
  Pairs m_pairs;
};

// Records every event the change-message tokeniser (plain attributes) gives.
class PlainProbe : public CXmlNotify_KPX {
 public:
  // All events go into one list, so a comparison checks their order as well as their text. The
  // added signs tell the kinds apart: "<" for a start, "/" for an end, quotes for text, "=" for an
  // attribute.
  void OnElementStart(std::string& name) override { m_events.push_back("<" + name); }
  void OnAttribute(std::string& name, std::string& value) override { m_events.push_back(name + "=" + value); }
  void OnElementValue(std::string& text) override { m_events.push_back("'" + text + "'"); }
  void OnElementEnd(std::string& name) override { m_events.push_back("/" + name); }
  Strings m_events;
};

// The using declaration makes ResolveURL callable from the test, which can then try one link at a
// time without parsing a page.
class LinkProbe : public CXmlNotify_HTML {
 public:
  using CXmlNotify::ResolveURL;
};

class Parsers : public ReaderTest {};

// Filter works in place and leaves words parted by blanks. In "l&#39;&Icirc;le" the first
// reference gives an apostrophe, which becomes a blank, and the second gives a small accented i,
// which folds: "l ile".
TEST_F(Parsers, FilterReplacesReferencesFoldsSmallAccentsAndBlanksTheRest) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"A &amp; B", "A   B"},
      // A reference gives its character as a page's byte would: small
      // accents fold, capitals stay, punctuation is a blank; the whole HTML
      // set and numbers beyond Latin-1 are known, each read once. The four
      // capitals of the table give their small letters, which fold.
      {"&eacute;t&Eacute; &#224; l&#39;&Icirc;le", "ete a l ile"},
      {"&Eacute;cole &#201;cole &#xC9;cole &Egrave;&#200; &Ecirc;&#202; &Icirc;&#206;", "ecole ecole ecole ee ee ii"},
      {"&Agrave;&Ocirc;&#192;", "\xC0\xD4\xC0"},
      {"&AMP;&rsquo;x&#8212;&#x2014;&mdash;y", "  x   y"},
      {"&oelig;uvre &#x142;&#243;d&#378; &amp;eacute; &bogus; &#;", "oeuvre l\xF3" "dz  eacute   bogus     "},
      {"\xE9\xE8\xEA\xEB\xE0\xE2\xE4\xF9\xFC\xEE\xEC\xEF\xF4\xF6\xE7", "eeeeaaauuiiiooc"},
      // Capitals and \xFB are not folded and stay letters; signs of 0x80-0xBF,
      // the multiplication and division signs become blanks.
      {"s\xFBr, \xC9T\xC9 \xABx\xBB \xDF\xFF", "s\xFBr  \xC9T\xC9  x  \xDF\xFF"},
      {"\xAA\xB5\xBA\xD7\xF7\xA9\x80", "       "},
      {"5%-x_y", "5  x y"},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    CXmlNotify::Filter(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
  // The length is given because the text holds a NUL, at which a plain literal would end. The
  // literal is split before the "c" because that letter is a hex digit and would join the escape.
  std::string withNul("a\0b\x0B" "c", 5);
  CXmlNotify::Filter(withNul);
  EXPECT_EQ(withNul, "a b c");
}

// A name without a value is reported with the text "NULL". Only double quotes hold a value
// together: the single-quoted one ends at its first blank, and its rest becomes a name of its own.
// A double quote that is never closed gives an empty value, and the word behind it is read as a
// name.
TEST_F(Parsers, QuotingAttributeParser) {
  const struct {
    const char* attributes;
    Pairs pairs;
  } cases[] = {
      {"type=checkbox checked name=x", {{"type", "checkbox"}, {"checked", "NULL"}, {"name", "x"}}},
      {"a=1 b=\"x y\" c", {{"a", "1"}, {"b", "x y"}, {"c", "NULL"}}},
      {"href = \"v\"  ", {{"href", "v"}}},
      {"href=\"unclosed", {{"href", ""}, {"unclosed", "NULL"}}},
      {"x=", {{"x", "NULL"}}},
      {"content='\xE9t\xE9, ski'", {{"content", "'\xE9t\xE9,"}, {"ski'", "NULL"}}},
  };
  for (const auto& c : cases) {
    QuotedProbe probe;
    ParseText(probe, "host/p.html", std::string("<p ") + c.attributes + ">");
    EXPECT_EQ(probe.m_pairs, c.pairs) << c.attributes;
  }
}

TEST_F(Parsers, PlainTokeniserCutsAttributesAtBlanksAndSkipsEmptyTags) {
  PlainProbe probe;
  ParseText(probe, DataFile("pages/change.kpx"), ReadFile(DataFile("pages/change.kpx")));
  Strings expected = {"<workspace", "<category", "type=add", "<id", "'12'", "/id", "<name", "'Sport'", "/name",
                      "<document", "type=add", "kind='x'", "<id", "'40'", "/id", "<name", "'Match'", "/name",
                      "<content", "'score final'", "/content", "/document", "/category", "/workspace"};
  EXPECT_EQ(probe.m_events, expected);

  PlainProbe quotes;
  // The double quotes that QuotingAttributeParser shows holding "x y" together do nothing here:
  // the value ends at the blank, and y with its closing quote becomes a name without a value.
  ParseText(quotes, "host/p", "<a b=\"x y\" c>");
  EXPECT_EQ(quotes.m_events, (Strings{"<a", "b=x", "y\"=NULL", "c=NULL"}));
}

TEST_F(Parsers, HtmlTitleMetaAndScript) {
  CXmlNotify_HTML html;
  ASSERT_TRUE(ParseText(html, "host/dir/index.html", ReadFile(DataFile("pages/index.html"))));
  EXPECT_EQ(html.m_strTitle, "A   B");
  // Only a meta whose name comes before its content counts.
  EXPECT_EQ(html.m_strKeywords, "ete ski");
  EXPECT_EQ(html.m_strDescription, "Un beau site");
  EXPECT_EQ(html.m_strContent.find("ignored"), std::string::npos);
  EXPECT_EQ(html.m_strContent.find("non"), std::string::npos) << "script skipped";
  EXPECT_EQ(html.m_strContent.find("color"), std::string::npos) << "style skipped";
  EXPECT_NE(html.m_strContent.find("Premier paragraphe"), std::string::npos);
  EXPECT_NE(html.m_strContent.find("ete ski"), std::string::npos);
  // Links are listed in page order and repeats are kept, as page.html shows; whoever uses the list
  // must expect duplicates.
  EXPECT_EQ(html.m_lstLinks, (Strings{"http://host/dir/page.html", "http://host/x", "http://host/dir/",
                                      "http://host/dir/index.html", "http://host/dir/page.html"}));

  CXmlNotify_HTML quoted;
  // The single quotes do not protect the blank, so the value ends behind the comma. Filter then
  // folds the accents and blanks the comma, and "ski" never reaches the keywords.
  ParseText(quoted, "host/p", "<meta name=keywords content='\xE9t\xE9, ski'>");
  EXPECT_EQ(quoted.m_strKeywords, "ete ");
}

TEST_F(Parsers, PagesGiveWhatTheirTextWithLineEndsAndTabsAsBlanksGives) {
  // The reader makes every line end and tab a blank before it reads a tag:
  // the pages read as the same pages with those bytes replaced beforehand
  // one by one, whatever the markup (here damaged at random).
  GeneratedPages pages(12, 99);
  // The fixed seed repeats the same damage on each run of a build, so a failure can be reproduced.
  std::mt19937 rng(3);
  static const char kBytes[] = "\n\t\r <>\"'=/&;";
  for (std::string page : pages.Pages()) {
    // The "- 1" leaves out the literal's closing NUL, so only the listed bytes are inserted. The
    // position is taken modulo the current size, which grows with each insertion; a page must
    // therefore not be empty.
    for (int n = 0; n < 200; ++n) page.insert(rng() % page.size(), 1, kBytes[rng() % (sizeof kBytes - 1)]);
    std::string plain = page;
    for (char from : {'\n', '\t', '\r'}) std::replace(plain.begin(), plain.end(), from, ' ');
    // Each text needs a subscriber of its own, because content and links add up in the subscriber
    // and a shared one would mix the two results.
    CXmlNotify_HTML a, b;
    ASSERT_TRUE(ParseText(a, "host/dir/page.html", page));
    ASSERT_TRUE(ParseText(b, "host/dir/page.html", plain));
    EXPECT_EQ(a.m_strContent, b.m_strContent);
    EXPECT_EQ(a.m_strTitle, b.m_strTitle);
    EXPECT_EQ(a.m_strKeywords, b.m_strKeywords);
    EXPECT_EQ(a.m_strDescription, b.m_strDescription);
    EXPECT_EQ(a.m_lstLinks, b.m_lstLinks);
  }
}

// The same text goes through four subscribers. For a page or a result list the empty tag ends the
// reading, so "deux" and "trois" are lost; the dialog and change-message readers step over it. In
// these two "fin" is still missing, as text is reported only when a tag follows it.
TEST_F(Parsers, EmptyTagEndsHtmlAndResultListsButNotTheOthers) {
  const std::string text = "<b>un</b><>deux<i>trois</i>fin";
  CXmlNotify_HTML html;
  ParseText(html, "host/p", text);
  EXPECT_EQ(html.m_strContent, " un");
  CXmlNotify_RES res;
  ParseText(res, "host/p", text);
  EXPECT_EQ(res.m_strContent, " un");
  CXmlNotify_DLG dlg;
  ParseText(dlg, "host/p", text);
  EXPECT_EQ(dlg.m_strContent, " un deux trois") << "and text after the last tag is never reported";
  PlainProbe kpx;
  ParseText(kpx, "host/p", text);
  EXPECT_EQ(kpx.m_events, (Strings{"<b", "'un'", "/b", "'deux'", "<i", "'trois'", "/i"}));
}

// A word is reported when the blank behind it is read, so "three" at the very end is lost. A line
// end counts as such a blank, and two blanks in a row make no empty word.
TEST_F(Parsers, WordTokeniserLosesALastWordWithoutBlank) {
  CXmlNotify_TXT txt;
  ParseText(txt, "a.txt", "one two three");
  EXPECT_EQ(txt.m_strContent, " one two");
  CXmlNotify_TXT withBreak;
  ParseText(withBreak, "a.txt", "one  two three\n");
  EXPECT_EQ(withBreak.m_strContent, " one two three");
}

TEST_F(Parsers, LinkResolution) {
  const struct {
    const char* document;
    const char* link;
    const char* result;  // "" when dropped
  } cases[] = {
      {"host/dir/index.html", "page.html", "http://host/dir/page.html"},
      {"host/dir/index.html", " /x ", "http://host/x"},
      {"host/dir/index.html", "#top", "http://host/dir/"},
      {"host/dir/index.html", "sub/p.html#s2", "http://host/dir/sub/p.html"},
      {"host/dir/index.html", "host/dir/index.html", ""},
      {"host/dir/index.html", "caf\xE9.html", ""},
      {"host/dir/index.html", "a\x01.html", ""},
      {"host/dir/index.html", "", ""},
      {"host/dir/index.html", "http://other/y#f", "http://other/y"},
      {"host/dir/index.html", "https://other/z", "https://other/z"},
      {"host", "a.html", "http://host/a.html"},
      {"host", "/a.html", "http://host/a.html"},
      // An https page keeps its scheme and host for its relative links.
      {"https://host/dir/index.html", "page.html", "https://host/dir/page.html"},
      {"https://host/dir/index.html", "/x", "https://host/x"},
      {"https://host.org", "a.html", "https://host.org/a.html"},
      {"https://host.org", "/x", "https://host.org/x"},
      {"https://host/dir/index.html", "http://o/p", "http://o/p"},
      // A web page never names a file of this machine.
      {"host/dir/index.html", "http:///etc/passwd", ""},
      {"", "etc/passwd", ""},
      // A local page's links are paths: relative ones joined to its folder.
      {"/home/u/dir/index.html", "page.html", "/home/u/dir/page.html"},
      {"/home/u/dir/index.html", "/srv/x.html", "/srv/x.html"},
      {"/home/u/dir/index.html", "#top", "/home/u/dir/"},
      {"/home/u/dir/index.html", "http://host/p", "http://host/p"},
  };
  for (const auto& c : cases) {
    CXmlReader reader{std::string(c.document)};
    LinkProbe probe;
    // ResolveURL takes the document's address from the reader, so the subscriber must be attached
    // before the call.
    reader.setSubscriber(&probe);
    std::string link = c.link;
    // The link is rewritten in place and the return value says whether to keep it. After false the
    // text left in it means nothing, hence the empty string in the comparison.
    bool kept = probe.ResolveURL(link);
    EXPECT_EQ(kept ? link : std::string(), c.result) << c.document << " + " << c.link;
  }
}

TEST_F(Parsers, DialogCollectsTheLabelOfEachCheckedRow) {
  CXmlNotify_DLG dlg;
  ParseText(dlg, "host/form.html", ReadFile(DataFile("pages/dialog.html")));
  EXPECT_EQ(dlg.m_lstChecks, (Strings{" : Option A", " : Option B : suite"}));
  EXPECT_EQ(dlg.m_strTitle, "Choix");
  EXPECT_NE(dlg.m_strContent.find("fin"), std::string::npos) << "a dialog page skips an empty tag";
}

TEST_F(Parsers, ResultListTakesUrlOrRedirByCost) {
  CXmlNotify_RES res;
  ParseText(res, "engine/results", ReadFile(DataFile("pages/results.xml")));
  EXPECT_EQ(res.m_lstLinks, (Strings{"http://a.example/one", "http://r.example/?u=two", "http://a.example/two",
                                     "http://a.example/two", "http://a.example"}));
  EXPECT_NE(res.m_strContent.find("plain example"), std::string::npos);
  EXPECT_EQ(res.m_strContent.find("after"), std::string::npos) << "the empty tag ends the list";
}

// Frees an item after its sons, since the list of sons lives in the item. An item is noted in the
// set before its sons are visited, so one that hangs under two parents is deleted once and a loop
// in the tree comes to an end.
void FreeTree(CYVItem* item, std::set<CYVItem*>& freed) {
  if (item == nullptr || !freed.insert(item).second) return;
  for (CYVItem* son : item->m_lstSons) FreeTree(son, freed);
  delete item;
}

TEST_F(Parsers, WebPagesFileBuildsACategoryTree) {
  CYVWorkSpace base;
  CYVCenterOfInterest* root = nullptr;
  {
    // The subscriber goes out of scope before the tree is looked at, so the result has to outlive
    // it and belongs to the caller from then on.
    CXmlNotify_WPM wpm;
    wpm.m_pWorkSpace = &base;
    ParseText(wpm, DataFile("pages/sites.wpm"), ReadFile(DataFile("pages/sites.wpm")));
    root = wpm.m_pResult;
  }
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->m_strName, "Racine");
  ASSERT_EQ(root->m_lstSons.size(), 2u);
  CYVItem* sites = root->m_lstSons[0];
  EXPECT_EQ(sites->m_strName, "Sites");
  EXPECT_EQ(root->m_lstSons[1]->m_strName, "Vide");
  ASSERT_EQ(sites->m_lstSons.size(), 2u);
  // The cast is not checked at run time: it relies on the links of the file having become
  // documents. The size check above only makes the two indexes valid.
  auto* home = static_cast<CYVDocument*>(sites->m_lstSons[0]);
  auto* doc = static_cast<CYVDocument*>(sites->m_lstSons[1]);
  EXPECT_EQ(home->m_strName, "Accueil");
  EXPECT_EQ(home->m_strURL, "host/index.html");
  EXPECT_EQ(doc->m_strURL, "host/doc.html");
  EXPECT_TRUE(base.m_arItems.empty()) << "the items are not added to the base";
  std::set<CYVItem*> freed;
  // The base never took these items, so its destructor does not free them and the test has to.
  FreeTree(root, freed);

  // Nothing comes out of these, and what they made is freed (the leak check sees it).
  for (const char* text : {"<category name=A><link>x</link></category>", "<category name=A><category name=B>",
                           "</link><link name=x>y"}) {
    // A subscriber is made for each text, so that its destruction at the end of the round covers
    // just what that text left behind.
    CXmlNotify_WPM wpm;
    wpm.m_pWorkSpace = &base;
    ParseText(wpm, "/data.wpm", text);
    EXPECT_EQ(wpm.m_pResult, nullptr) << text;
  }
}

// Blanks are skipped behind the first slash but not between "<" and "/". A failed search can still
// move the reader: in the third case it stops behind the "<", while a text without any "<" leaves
// it at the start. A caller cannot count on the old position after false.
TEST_F(Parsers, GotoSkipsBlanksInsideThePatternAndIgnoresCase) {
  const struct {
    const char* text;
    bool found;
    const char* rest;
  } cases[] = {
      {"x</ script >after", true, "after"},
      {"x</SCRIPT>after", true, "after"},
      {"x< /script>after", false, " /script>after"},
      {"no end here", false, "no end here"},
  };
  for (const auto& c : cases) {
    CXmlReader reader{std::string("host/p")};
    // The text is set directly, without Load, so nothing but the search moves m_nPos.
    reader.m_strText = c.text;
    EXPECT_EQ(reader.Goto("</script>"), c.found) << c.text;
    EXPECT_EQ(reader.m_strText.substr(reader.m_nPos), c.rest) << c.text;
  }
}

TEST_F(Parsers, ParseIsRefusedTooDeepOrWithoutSubscriber) {
  CXmlReader reader{std::string("host/p")};
  reader.m_strText = "<b>x</b>";
  EXPECT_FALSE(reader.Parse(0));
  CXmlNotify_HTML html;
  reader.setSubscriber(&html);
  // Levels 0 and 1 are read and 2 is refused, which is what keeps frames and refresh targets from
  // being followed without end. A refusal leaves text and reader as they were, so the call with 1
  // below still works.
  EXPECT_FALSE(reader.Parse(2));
  EXPECT_EQ(reader.m_strText, "<b>x</b>");
  EXPECT_TRUE(reader.Parse(1));
  EXPECT_EQ(html.m_strContent, " x");
}

TEST_F(Parsers, HostilePagesEndWithAResult) {
  // The page with NULs is given its length, 27: 10 bytes for the b element and 17 for the link.
  // Without it the page would end behind its first "a".
  std::vector<std::string> pages = {
      std::string(10 * 1024 * 1024, '<'),
      std::string(1024 * 1024, '<') + std::string(1024 * 1024, '>'),
      "<a href=\"" + std::string(4 * 1024 * 1024, 'x') + "\">t</a>",
      "<p " + std::string(2 * 1024 * 1024, ' ') + "a=" + std::string(100000, '"') + ">",
      "<title>" + std::string(1000, '&') + "</title><meta name=keywords content=" + std::string(100000, '=') + ">",
      std::string("<b>a\0b</b><a href=x\0y>z</a>", 27),
      "<script>" + std::string(1024 * 1024, '<') + "</scrip",
      "<![CDATA[<![CDATA[<![CDATA[ ]]>><url><cost>1</cost><<<>>>",
      "</></ ></a b c d>=\"\"\"<a =>",
  };
  // Each page goes through three subscribers, because their ways of handling tags and attributes
  // differ. Only the return value is checked: damaged markup is no reason for Parse to fail.
  for (std::size_t i = 0; i < pages.size(); ++i) {
    CXmlNotify_HTML html;
    EXPECT_TRUE(ParseText(html, "host/p.html", pages[i])) << i;
    CXmlNotify_RES res;
    EXPECT_TRUE(ParseText(res, "host/p.html", pages[i])) << i;
    CXmlNotify_DLG dlg;
    EXPECT_TRUE(ParseText(dlg, "host/p.html", pages[i])) << i;
  }
  CXmlNotify_HTML big;
  ParseText(big, "host/p.html", "<a href=\"" + std::string(4 * 1024 * 1024, 'x') + "\">t</a>");
  ASSERT_EQ(big.m_lstLinks.size(), 1u);
  EXPECT_EQ(big.m_lstLinks[0].size(), 4u * 1024 * 1024 + 12);
}

}  // namespace
}  // namespace yvtest
