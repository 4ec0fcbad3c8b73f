// The decoding of a document's bytes into the model's Latin-1 text: where
// the character set comes from, what characters Latin-1 cannot hold become,
// and that a character reference gives what its character gives in a page.
#include "core/CLatin1Fold.h"
#include "core/CTextDecoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextDecoder, TheCharacterSetComesFromTheAnswerThenTheMarkThenTheDeclarationThenTheBytes) {
  const std::string utf8Page = "<p>r\xC3\xA9seau</p>";
  const std::string latin1Page = "<p>r\xE9seau</p>";
  const struct {
    std::string bytes;
    const char* given;
    bool markup;
    const char* charset;
  } cases[] = {
      {utf8Page, "", true, "UTF-8"},
      {latin1Page, "", true, "windows-1252"},
      {"<p>plain ASCII</p>", "", true, "UTF-8"},
      // The answer's charset wins over everything, in any spelling; one the
      // converters do not know counts as none.
      {utf8Page, "ISO-8859-1", true, "windows-1252"},
      {latin1Page, "utf8", true, "UTF-8"},
      {utf8Page, "no-such-set", true, "UTF-8"},
      {"\xFF\xFE<\0p\0>\0", "", true, "UTF-16LE"},
      {"\xFE\xFF\0<\0p\0>", "", true, "UTF-16BE"},
      {"\xEF\xBB\xBF<p>", "windows-1252", true, "windows-1252"},
      // The document's own declaration, in markup only.
      {"<meta charset=\"koi8-r\"><p>\xF2</p>", "", true, "ibm-878_P100-1996"},
      {"<META HTTP-EQUIV=Content-Type CONTENT='text/html; charset=utf-8'>" + latin1Page, "", true, "UTF-8"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><p>\xC3\xA9</p>", "", true, "windows-1252"},
      {"<meta charset=\"koi8-r\"><p>\xF2</p>", "", false, "windows-1252"},
      // A declaration read in ASCII cannot be UTF-16.
      {"<meta charset=utf-16><p>x</p>", "", true, "UTF-8"},
      {"<meta charset=UTF-16LE>" + latin1Page, "", true, "UTF-8"},
      // A page names only the sets of the WHATWG standard, by its labels;
      // any other declaration counts as none and the bytes tell.
      {"<meta charset=cp037>" + utf8Page, "", true, "UTF-8"},
      {"<meta charset=\"UTF-7\">" + latin1Page, "", true, "windows-1252"},
      {"<meta http-equiv=Content-Type content='text/html; charset=BOCU-1'>" + utf8Page, "", true, "UTF-8"},
      {"<?xml version=\"1.0\" encoding=\"ebcdic-cp-us\"?>" + latin1Page, "", true, "windows-1252"},
      {"<meta charset=utf-32>" + latin1Page, "", true, "windows-1252"},
      {"<meta charset=iso-2022-kr>" + utf8Page, "", true, "UTF-8"},
      {"<meta charset=Latin5>" + latin1Page, "", true, "ibm-5350_P100-1998"},
      {"<meta charset=sjis><p>x</p>", "", true, "ibm-943_P15A-2003"},
      {"<meta charset=x-user-defined>" + utf8Page, "", true, "windows-1252"},
      // The answer's own charset is taken as the server gives it.
      {"<p>x</p>", "cp037", true, "ibm-37_P100-1995"},
      // A lone last byte of a short text is no UTF-8 cut short.
      {"caf\xE9", "", false, "windows-1252"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CTextDecoder::ChooseCharset(c.bytes, c.given, c.markup), c.charset) << c.bytes << " / " << c.given;
  }
}

TEST(TextDecoder, APageThatNamesASetBrowsersIgnoreKeepsItsWords) {
  std::string page = "<meta charset=cp037><p>r\xC3\xA9seau public</p>";
  std::string used;
  ASSERT_TRUE(CTextDecoder::Decode(page, "", true, &used));
  EXPECT_EQ(used, "UTF-8");
  EXPECT_EQ(page, "<meta charset=cp037><p>r\xE9seau public</p>");
}

TEST(TextDecoder, ParametersAndDeclarationsAreReadAsPagesWriteThem) {
  EXPECT_EQ(CTextDecoder::CharsetOfContentType("text/html; charset=UTF-8"), "UTF-8");
  EXPECT_EQ(CTextDecoder::CharsetOfContentType("text/html;CHARSET = \"iso-8859-15\";q=1"), "iso-8859-15");
  EXPECT_EQ(CTextDecoder::CharsetOfContentType("text/html"), "");
  EXPECT_EQ(CTextDecoder::DeclaredCharset("<html><head><meta name=x content=y><meta charset='Shift_JIS'>"),
            "Shift_JIS");
  EXPECT_EQ(CTextDecoder::DeclaredCharset("<p>charset=utf-8 in the text is no declaration</p>"), "");
  std::string late(CTextDecoder::kDeclarationBytes, ' ');
  EXPECT_EQ(CTextDecoder::DeclaredCharset(late + "<meta charset=utf-8>"), "");
  // In any case, with blanks around the '=', behind other tags that begin
  // with an m, and in the head's last bytes.
  EXPECT_EQ(CTextDecoder::DeclaredCharset("<html><main><mark>x</mark><Meta NAME=a CharSet = 'KOI8-R'>"), "KOI8-R");
  EXPECT_EQ(CTextDecoder::DeclaredCharset("<meta content='x=1; charset=iso-8859-15' http-equiv=a>"), "iso-8859-15");
  std::string edge(CTextDecoder::kDeclarationBytes - 20, ' ');
  EXPECT_EQ(CTextDecoder::DeclaredCharset(edge + "<meta charset=cp1251>"), "cp1251");
}

TEST(TextDecoder, CharactersLatin1CannotHoldKeepTheWordsWhole) {
  const struct {
    const char* charset;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"UTF-8", "r\xC3\xA9seau \xC3\xA9v\xC3\xA8nement na\xC3\xAFve", "r\xE9seau \xE9v\xE8nement na\xEFve"},
      // Typographic punctuation takes its plain form, spaces are blanks.
      {"UTF-8", "l\xE2\x80\x99" "eau \xE2\x80\x94 \xE2\x80\x9Cx\xE2\x80\x9D\xE2\x80\xA6", "l'eau - \"x\"..."},
      {"UTF-8", "a\xC2\xA0" "b\xE2\x80\xAF" "c\xE2\x80\x89" "d", "a b c d"},
      // Letters outside Latin-1 become their base letters.
      {"UTF-8", "\xC5\x93uvre \xC5\x81\xC3\xB3" "d\xC5\xBA \xEF\xAC\x81n", "oeuvre L\xF3" "dz fin"},
      // A combining accent joins its letter; a soft hyphen or a zero-width
      // joiner cuts nothing; a sign glues nothing; the rest is a blank.
      {"UTF-8", "e\xCC\x81t\xC3\xA9 r\xC3\xA9\xC2\xADseau co\xE2\x80\x8Dop", "\xE9t\xE9 r\xE9seau coop"},
      {"UTF-8", "Yolvane\xE2\x84\xA2 5\xE2\x82\xAC \xCE\xB1\xCE\xB2 \xE4\xB8\xAD\xF0\x9F\x98\x80x", "Yolvane  5       x"},
      {"UTF-8", "ill\xFF" "formed", "ill formed"},
      // windows-1252's quotes and dash; ISO-8859-1 is read as windows-1252.
      {"windows-1252", "\x93" "cit\xE9\x94 \x96 l\x92" "eau \x9C" "uvre", "\"cit\xE9\" - l'eau oeuvre"},
      {"ISO-8859-1", "\x85 na\xEFve", "... na\xEFve"},
      {"UTF-16LE", std::string("\xFF\xFEr\0\xE9\0s\0\x14 ", 10), "r\xE9s-"},
      {"Shift_JIS", "\x93\xFA\x96\x7B abc", "   abc"},
      {"KOI8-R", "\xF2\xC5\xD3\xD5\xD2\xD3 x", "       x"},
  };
  for (const auto& c : cases) {
    std::string text = c.bytes;
    CTextDecoder::Convert(text, c.charset);
    EXPECT_EQ(text, c.text) << c.charset << ": " << c.bytes;
  }
}

TEST(TextDecoder, AReferenceGivesWhatItsCharacterGivesInAPage) {
  // The same character by its bytes, by its number and by its name.
  const struct {
    const char* utf8;
    const char* reference;
  } cases[] = {
      {"\xC3\xA9", "&eacute;"},   {"\xC3\xA9", "&#233;"},     {"\xC3\x80", "&Agrave;"}, {"\xC5\x93", "&oelig;"},
      {"\xC5\x93", "&#x153;"},    {"\xE2\x80\x94", "&mdash;"}, {"\xE2\x80\x94", "&#8212;"},
      {"\xE2\x80\x99", "&rsquo;"}, {"\xC2\xA0", "&nbsp;"},    {"\xE2\x84\xA2", "&trade;"},
      {"\xCE\xB1", "&alpha;"},    {"\xC5\x81", "&Lstrok;"},   {"\xE2\x80\x9C", "&#x201c;"},
      {"\xE2\x80\xA6", "&hellip;"}, {"&", "&amp;"},
  };
  for (const auto& c : cases) {
    std::string page = std::string("a") + c.utf8 + "b";
    CTextDecoder::Convert(page, "UTF-8");
    std::string referenced = std::string("a") + c.reference + "b";
    CLatin1Fold::DecodeReferences(referenced);
    EXPECT_EQ(referenced, page) << c.reference;
  }
  // Numbers of windows-1252's punctuation mean it; numbers of no character,
  // controls, unknown names and a missing ";" are not what a page means.
  const struct {
    const char* in;
    const char* out;
  } others[] = {
      {"&#150;&#146;", "-'"},      {"&#0;&#1;&#xD800;&#x110000;", "    "}, {"&bogus; &amp", "&bogus; &amp"},
      {"&#12345678901;", "&#12345678901;"}, {"&amp;eacute;", "&eacute;"},
      // The filter's table reads its four capitals as small letters.
      {"&Eacute;&#201;&#xc9;&Egrave;&#200;&Ecirc;&#202;&Icirc;&#206;", "\xE9\xE9\xE9\xE8\xE8\xEA\xEA\xEE\xEE"},
  };
  for (const auto& c : others) {
    std::string text = c.in;
    CLatin1Fold::DecodeReferences(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(TextDecoder, BytesThatArePlainlyBinaryAreNoText) {
  std::string png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
  std::string text = png;
  EXPECT_FALSE(CTextDecoder::Decode(text, "", true));
  EXPECT_EQ(text, png);
  // A NUL far down a page is no sign; UTF-16 holds NULs.
  std::string late = std::string(CTextDecoder::kBinaryProbeBytes, 'a') + std::string("\0b", 2);
  EXPECT_TRUE(CTextDecoder::Decode(late, "", true));
  std::string wide("\xFF\xFEo\0k\0", 6);
  std::string used;
  EXPECT_TRUE(CTextDecoder::Decode(wide, "", true, &used));
  EXPECT_EQ(wide, "ok");
  EXPECT_EQ(used, "UTF-16LE");
}

}  // namespace
