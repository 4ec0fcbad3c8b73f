/// @brief The HTML subscriber's throughput on 20 MB of generated pages
/// (varied markup, references, links, scripts; no frames or refresh, so
/// nothing is downloaded), beside libxml2's HTML parser (htmlReadMemory,
/// which builds a tree) on the same bytes. Target: at least as fast.
///
/// The decoding of pages' bytes into the model's text beside the parse of the
/// same pages: the generated pages as they are (they declare ISO-8859-1,
/// read as windows-1252), and real pages in UTF-8 (the Debian handbook in
/// French and English, installed with the project's packages) as they
/// declare themselves and with their declarations taken out (their bytes
/// are checked for UTF-8 first). Target: the decoding adds at most 10% to
/// the parse's time.
#include "bench/core/BenchSupport.h"
#include "core/CTextDecoder.h"
#include "core/CXmlNotify_HTML.h"
#include "core/CXmlReader.h"

#include <libxml/HTMLparser.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Two page sets are built once, before any timing, and then shared read-only by the benchmarks:
// generated pages and installed handbook pages. Each benchmark runs over a whole set per
// iteration, and main divides the measured times by one another, so both sides of a ratio must
// cover the same pages. This constant is a floor for the generated set: pages are added until it
// is reached, so the real total ends up to one page above it.
constexpr std::size_t kTotalBytes = 20u * 1024u * 1024u;

// One page of varied markup: head with meta and style, paragraphs of French
// words with accents and references, inline tags, tables, lists, comments,
// scripts, and links in every form.
std::string MakePage(std::mt19937& rng, const std::vector<std::string>& words, int number) {
  // Gives 0 to n - 1, so n must be at least 1: with 0 the upper bound would wrap round. Several
  // draws within one + expression may be evaluated in an order the compiler chooses, so a fixed
  // seed repeats the pages for one build, not necessarily across compilers.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  auto word = [&] { return words[pick(words.size())]; };
  auto sentence = [&](int n) {
    // The ten entries match pick(10) below; change both together.
    static const char* const refs[] = {"&eacute;", "&amp;", "&nbsp;", "&#233;", "&agrave;", "&laquo;", "&raquo;",
                                       "&copy;", "&rsquo;", "&lt;"};
    std::string s;
    for (int i = 0; i < n; ++i) {
      if (i) s += pick(9) == 0 ? ", " : " ";
      // About one word in twelve starts with a character reference, so that text runs are broken
      // by references at irregular places.
      s += pick(12) == 0 ? std::string(refs[pick(10)]) + word() : word();
    }
    return s + ".";
  };
  // The declared character set must agree with the encoding name that the libxml2 benchmark passes
  // to htmlReadMemory.
  std::string p = "<!DOCTYPE html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"iso-8859-1\">\n";
  p += "<title>" + sentence(5) + "</title>\n";
  p += "<meta name=\"description\" content=\"" + sentence(12) + "\">\n";
  p += "<meta name=keywords content=" + word() + "," + word() + "," + word() + ">\n";
  p += "<link rel=stylesheet href=\"/css/site.css\">\n<style>\nbody { font-family: serif; margin: 0 }\n"
       "p.note { color: #336; }\n</style>\n";
  // The script holds <, && and a quoted <b> tag, which a parser must pass over as script text and
  // not take for markup.
  p += "<script type=\"text/javascript\">\nvar n = " + std::to_string(number) +
       ";\nif (n < 3 && n > 1) { document.write('<b>' + n + '</b>'); }\n</script>\n</head>\n<body class=page>\n";
  p += "<div id=\"menu\"><ul>\n";
  for (int i = 0; i < 8; ++i)
    p += "<li><a href=\"/section/" + word() + ".html\" title='" + word() + "'>" + word() + "</a></li>\n";
  p += "</ul></div>\n";
  // The limit is drawn again on each pass, so a page never stops below 30,000 bytes and no block
  // is started from 59,999 on. At 36,000 bytes, for example, another block follows only if the
  // draw exceeds 6,000, about four times in five; long pages are therefore rarer than short ones.
  while (p.size() < 30000 + pick(30000)) {
    // Seven equally likely blocks: the default takes the draw of 6.
    switch (pick(7)) {
      case 0:
        p += "<h2>" + sentence(4) + "</h2>\n";
        break;
      case 1:
        p += "<p class=\"note\">" + sentence(20) + " <b>" + word() + "</b> <i>" + sentence(6) + "</i> " +
             sentence(15) + "</p>\n";
        break;
      case 2:
        p += "<p>" + sentence(25) + " <a href=" + word() + ".html>" + word() + "</a> " + sentence(10) + "</p>\n";
        break;
      case 3: {
        p += "<table border=1 cellpadding=\"2\">\n";
        for (int r = 0; r < 4; ++r) {
          p += "<tr>";
          for (int c = 0; c < 3; ++c) p += "<td align=left>" + word() + " " + word() + "</td>";
          p += "</tr>\n";
        }
        p += "</table>\n";
        break;
      }
      case 4:
        p += "<!-- " + sentence(6) + " -->\n<img src=\"/img/" + word() + ".png\" alt=\"" + word() +
             "\" width=120 height=80>\n";
        break;
      case 5:
        // An absolute link with a query, an escaped ampersand inside the attribute and a fragment,
        // beside the relative, unquoted and root-based forms used elsewhere.
        p += "<ol>\n<li>" + sentence(8) + "</li>\n<li><a href=\"http://www." + word() + ".example/" + word() +
             "?id=" + std::to_string(pick(1000)) + "&amp;p=2#haut\">" + word() + "</a></li>\n</ol>\n";
        break;
      default:
        p += "<blockquote><p>" + sentence(18) + "</p></blockquote>\n<hr>\n";
        break;
    }
  }
  p += "<p><a href=\"#top\">haut</a> <a href=\"../index.html\">accueil</a></p>\n</body>\n</html>\n";
  return p;
}

struct Pages {
  std::vector<std::string> pages;
  std::size_t bytes = 0;
  Pages() {
    std::mt19937 rng(1999);
    std::vector<std::string> words = yvbench::FrenchLikeWords(20000);
    // Every page has at least 30,000 bytes, so the 20,971,520 bytes are reached after at most 700
    // pages.
    for (int n = 0; bytes < kTotalBytes; ++n) {
      pages.push_back(MakePage(rng, words, n));
      bytes += pages.back().size();
    }
  }
};

// The handbook's pages: their bytes, the same without the declarations of
// their character set, and their decoded text, ready to parse.
struct RealPages {
  // The three vectors run in parallel: index i is the same page in each. The size below counts the
  // original bytes only.
  std::vector<std::string> bytes;
  std::vector<std::string> undeclared;
  std::vector<std::string> decoded;
  std::size_t size = 0;
  RealPages() {
    namespace fs = std::filesystem;
    for (const char* language : {"fr-FR", "en-US"}) {
      fs::path folder = fs::path("/usr/share/doc/debian-handbook/html") / language;
      std::error_code ec;
      // With the error code, a folder that cannot be opened gives an empty range instead of an
      // exception. If both are absent the vectors stay empty, which main checks before it reports
      // on them.
      for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() != ".html") continue;
        // Binary mode keeps the bytes exactly as stored, since they are what the decoder is
        // measured on.
        std::ifstream in(entry.path(), std::ios::binary);
        bytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        size += bytes.back().size();
        std::string bare = bytes.back();
        // Only these exact spellings are removed, wherever they occur. For example, <?xml
        // version="1.0" encoding="UTF-8"?> becomes <?xml version="1.0" ?>. Each replacement
        // shortens the text, so the search ends.
        for (const char* declaration : {"encoding=\"UTF-8\"", "charset=UTF-8"}) {
          for (std::size_t at; (at = bare.find(declaration)) != std::string::npos;)
            bare.replace(at, std::char_traits<char>::length(declaration), "");
        }
        undeclared.push_back(std::move(bare));
        decoded.push_back(bytes.back());
        // Decoded in place here, outside any timing, so that the parse benchmark measures parsing
        // alone.
        CTextDecoder::Decode(decoded.back(), "", true);
      }
    }
  }
};

// Built on the first call, which main makes before the benchmarks run; otherwise the first one to
// ask would have the file reading in its time.
RealPages& Real() {
  static RealPages pages;
  return pages;
}

Pages& Shared() {
  static Pages pages;
  return pages;
}

// Each page gets a fresh reader and subscriber, so their construction, their destruction and the
// copy of the page are part of the measured time. The generated bytes go in undecoded.
void BM_HtmlSubscriber(benchmark::State& state) {
  Pages& d = Shared();
  std::size_t links = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < d.pages.size(); ++i) {
      CXmlReader reader{std::string("host/dir/page.html")};
      CXmlNotify_HTML html;
      reader.setSubscriber(&html);
      reader.m_strText = d.pages[i];
      reader.Parse(0);
      // The sum is handed to DoNotOptimize after the loop, so that the collected links count as
      // used.
      links += html.m_lstLinks.size();
      benchmark::DoNotOptimize(html.m_strContent.data());
    }
  }
  benchmark::DoNotOptimize(links);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.bytes));
}
BENCHMARK(BM_HtmlSubscriber)->Unit(benchmark::kMillisecond)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

// The same work per page as BM_HtmlSubscriber, without the link count, over a list chosen by the
// caller.
void Parse(benchmark::State& state, const std::vector<std::string>& pages) {
  std::size_t bytes = 0;
  for (const std::string& page : pages) bytes += page.size();
  for (auto _ : state) {
    for (const std::string& page : pages) {
      CXmlReader reader{std::string("host/dir/page.html")};
      CXmlNotify_HTML html;
      reader.setSubscriber(&html);
      reader.m_strText = page;
      reader.Parse(0);
      benchmark::DoNotOptimize(html.m_strContent.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Each page is copied first, as the parse's measure copies it into its reader.
void Decode(benchmark::State& state, const std::vector<std::string>& pages) {
  std::size_t bytes = 0;
  for (const std::string& page : pages) bytes += page.size();
  // Kept outside the loops so that later copies can reuse the capacity already allocated.
  std::string text;
  for (auto _ : state) {
    for (const std::string& page : pages) {
      // Decode changes its argument, so each pass must start from a new copy; otherwise the second
      // iteration would decode text already decoded.
      text = page;
      CTextDecoder::Decode(text, "", true);
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_DecodeLatin1Declared(benchmark::State& state) {
  Decode(state, Shared().pages);
}
BENCHMARK(BM_DecodeLatin1Declared)->Unit(benchmark::kMillisecond)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

// The denominator of both handbook ratios in main.
void BM_RealPagesParse(benchmark::State& state) {
  Parse(state, Real().decoded);
}
BENCHMARK(BM_RealPagesParse)->Unit(benchmark::kMillisecond)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

void BM_RealPagesDecodeDeclared(benchmark::State& state) {
  Decode(state, Real().bytes);
}
BENCHMARK(BM_RealPagesDecodeDeclared)->Unit(benchmark::kMillisecond)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

void BM_RealPagesDecodeUndeclared(benchmark::State& state) {
  Decode(state, Real().undeclared);
}
BENCHMARK(BM_RealPagesDecodeUndeclared)->Unit(benchmark::kMillisecond)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

// Freeing the tree is timed too, as the subscriber's destruction is on the other side. The options
// keep error and warning output out of the measure and forbid network access.
void BM_Libxml2HtmlReadMemory(benchmark::State& state) {
  Pages& d = Shared();
  for (auto _ : state) {
    for (const std::string& page : d.pages) {
      htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), "http://host/dir/page.html",
                                      "ISO-8859-1", HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
      benchmark::DoNotOptimize(doc);
      xmlFreeDoc(doc);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.bytes));
}
BENCHMARK(BM_Libxml2HtmlReadMemory)->Unit(benchmark::kMillisecond)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  xmlInitParser();
  Pages& d = Shared();
  Real();
  std::printf("%zu pages, %.1f MB\n", d.pages.size(), static_cast<double>(d.bytes) / (1024.0 * 1024.0));
  // The names passed to Time must match the registered functions. Capturing d by reference is fine
  // because it refers to a function-local static.
  return yvbench::RunAndSummarise(argc, argv, [&d](const yvbench::RecordingReporter& r) {
    double ours = r.Time("BM_HtmlSubscriber"), reference = r.Time("BM_Libxml2HtmlReadMemory");
    // A time of 0 is taken as no measure; returning here also skips the handbook's report.
    if (ours == 0 || reference == 0) return;
    double mb = static_cast<double>(d.bytes) / (1024.0 * 1024.0);
    // Times are in milliseconds, hence the division by 1000: 20 MB in 100 ms is 20 / 0.1 = 200
    // MB/s.
    std::printf("HTML subscriber %.1f ms (%.0f MB/s), libxml2 htmlReadMemory %.1f ms (%.0f MB/s)\n", ours,
                mb / (ours / 1000.0), reference, mb / (reference / 1000.0));
    yvbench::PrintRatio("HTML subscriber / libxml2 htmlReadMemory", ours / reference, 1.0);
    double latin1 = r.Time("BM_DecodeLatin1Declared");
    std::printf("decoding the generated pages %.1f ms\n", latin1);
    yvbench::PrintRatio("decoding / HTML subscriber, generated pages (ISO-8859-1)", latin1 / ours, 0.10);
    double parse = r.Time("BM_RealPagesParse");
    // Stops before the divisions by the parse time when there are no handbook pages or no measure.
    if (Real().bytes.empty() || parse == 0) {
      std::printf("no handbook pages in /usr/share/doc/debian-handbook/html (tools/install-deps.sh installs them)\n");
      return;
    }
    std::printf("handbook: %zu pages, %.1f MB; parse %.2f ms\n", Real().bytes.size(),
                static_cast<double>(Real().size) / (1024.0 * 1024.0), parse);
    for (const char* name : {"BM_RealPagesDecodeDeclared", "BM_RealPagesDecodeUndeclared"}) {
      std::printf("%s %.2f ms\n", name, r.Time(name));
      // For example, 3 ms of decoding beside 40 ms of parsing gives 0.075, within the 0.10 target.
      yvbench::PrintRatio((std::string(name) + " / BM_RealPagesParse").c_str(), r.Time(name) / parse, 0.10);
    }
  });
}
