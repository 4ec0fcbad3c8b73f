/// @brief The HTML subscriber's throughput on 20 MB of generated pages
/// (varied markup, references, links, scripts; no frames or refresh, so
/// nothing is downloaded), beside libxml2's HTML parser (htmlReadMemory,
/// which builds a tree) on the same bytes. Target: at least as fast.
#include "bench/core/BenchSupport.h"
#include "core/CXmlNotify_HTML.h"
#include "core/CXmlReader.h"

#include <libxml/HTMLparser.h>

#include <cstdio>

namespace {

constexpr std::size_t kTotalBytes = 20u * 1024u * 1024u;

// One page of varied markup: head with meta and style, paragraphs of French
// words with accents and references, inline tags, tables, lists, comments,
// scripts, and links in every form.
std::string MakePage(std::mt19937& rng, const std::vector<std::string>& words, int number) {
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  auto word = [&] { return words[pick(words.size())]; };
  auto sentence = [&](int n) {
    static const char* const refs[] = {"&eacute;", "&amp;", "&nbsp;", "&#233;", "&agrave;", "&laquo;", "&raquo;",
                                       "&copy;", "&rsquo;", "&lt;"};
    std::string s;
    for (int i = 0; i < n; ++i) {
      if (i) s += pick(9) == 0 ? ", " : " ";
      s += pick(12) == 0 ? std::string(refs[pick(10)]) + word() : word();
    }
    return s + ".";
  };
  std::string p = "<!DOCTYPE html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"iso-8859-1\">\n";
  p += "<title>" + sentence(5) + "</title>\n";
  p += "<meta name=\"description\" content=\"" + sentence(12) + "\">\n";
  p += "<meta name=keywords content=" + word() + "," + word() + "," + word() + ">\n";
  p += "<link rel=stylesheet href=\"/css/site.css\">\n<style>\nbody { font-family: serif; margin: 0 }\n"
       "p.note { color: #336; }\n</style>\n";
  p += "<script type=\"text/javascript\">\nvar n = " + std::to_string(number) +
       ";\nif (n < 3 && n > 1) { document.write('<b>' + n + '</b>'); }\n</script>\n</head>\n<body class=page>\n";
  p += "<div id=\"menu\"><ul>\n";
  for (int i = 0; i < 8; ++i)
    p += "<li><a href=\"/section/" + word() + ".html\" title='" + word() + "'>" + word() + "</a></li>\n";
  p += "</ul></div>\n";
  while (p.size() < 30000 + pick(30000)) {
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
    for (int n = 0; bytes < kTotalBytes; ++n) {
      pages.push_back(MakePage(rng, words, n));
      bytes += pages.back().size();
    }
  }
};

Pages& Shared() {
  static Pages pages;
  return pages;
}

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
      links += html.m_lstLinks.size();
      benchmark::DoNotOptimize(html.m_strContent.data());
    }
  }
  benchmark::DoNotOptimize(links);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.bytes));
}
BENCHMARK(BM_HtmlSubscriber)->Unit(benchmark::kMillisecond)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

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
  std::printf("%zu pages, %.1f MB\n", d.pages.size(), static_cast<double>(d.bytes) / (1024.0 * 1024.0));
  return yvbench::RunAndSummarise(argc, argv, [&d](const yvbench::RecordingReporter& r) {
    double ours = r.Time("BM_HtmlSubscriber"), reference = r.Time("BM_Libxml2HtmlReadMemory");
    if (ours == 0 || reference == 0) return;
    double mb = static_cast<double>(d.bytes) / (1024.0 * 1024.0);
    std::printf("HTML subscriber %.1f ms (%.0f MB/s), libxml2 htmlReadMemory %.1f ms (%.0f MB/s)\n", ours,
                mb / (ours / 1000.0), reference, mb / (reference / 1000.0));
    yvbench::PrintRatio("HTML subscriber / libxml2 htmlReadMemory", ours / reference, 1.0);
  });
}
