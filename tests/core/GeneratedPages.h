/// @brief Web pages of real size (10 to 60 KB of varied French and English
/// text in markup) generated from a fixed seed, the same bytes on every
/// machine: the filing comparison test and the acquisition benchmarks read
/// them from disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace yvtest {

/// A small generator of our own (splitmix64): the standard distributions
/// may differ between library versions, and the pages must not.
class PageRandom {
 public:
  explicit PageRandom(std::uint64_t seed) : m_state(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  /// A number from 0 to n - 1 (n > 0).
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
  /// A rank from 0 to n - 1, small ranks far more often (about as words
  /// occur in a text).
  std::size_t Skewed(std::size_t n) {
    std::size_t a = Below(n), b = Below(n), c = Below(n);
    return a < b ? (a < c ? a : c) : (b < c ? b : c);
  }

 private:
  std::uint64_t m_state;
};

/// count pages on themes kThemes themes (page i is about theme i % kThemes),
/// with titles, meta keywords and descriptions, paragraphs of words with
/// capitals, accents (ISO 8859-1), character references, punctuation,
/// numbers, over-long words and stop words of both languages, links, lists,
/// tables, comments, scripts and styles.
class GeneratedPages {
 public:
  static constexpr std::size_t kThemes = 8;

  GeneratedPages(std::size_t count, std::uint64_t seed) : m_random(seed) {
    for (std::size_t i = 0; i < 2500; ++i) m_common.push_back(MakeWord());
    for (std::size_t t = 0; t < kThemes; ++t) {
      m_themes.emplace_back();
      for (std::size_t i = 0; i < 250; ++i) m_themes.back().push_back(MakeWord());
    }
    for (std::size_t i = 0; i < count; ++i) m_pages.push_back(MakePage(i));
  }

  const std::vector<std::string>& Pages() const { return m_pages; }
  /// The words that pages of that theme use most.
  const std::vector<std::string>& ThemeWords(std::size_t theme) const { return m_themes[theme]; }
  std::size_t Bytes() const {
    std::size_t n = 0;
    for (const std::string& p : m_pages) n += p.size();
    return n;
  }

 private:
  std::string MakeWord() {
    static const char* const kSyllables[] = {
        "ba", "be", "bi", "bo", "ca", "ce", "ch\xE9", "co", "cr", "da", "de", "d\xE9", "di", "do", "du", "en",
        "er", "eau", "eur", "fa", "fi", "fo", "ga", "gn", "gu", "i\xE8", "in", "ja", "la", "le", "li", "lo",
        "ma", "me", "m\xEA", "mi", "mo", "na", "ne", "ni", "no", "ou", "pa", "pe", "pi", "po", "pr", "qu",
        "ra", "re", "r\xE9", "ri", "ro", "sa", "se", "si", "so", "ta", "te", "ti", "tion", "to", "tr", "va",
        "ve", "vi", "vo", "\xE0", "\xE7" "a", "ment", "ais", "ons", "ez", "ique", "it\xE9", "age", "oi", "th",
        "wh", "ing", "st", "ly", "ght", "\xFB", "\xF4", "\xEF", "x", "k", "z", "y", "w"};
    constexpr std::size_t kCount = sizeof kSyllables / sizeof kSyllables[0];
    std::string word;
    for (std::size_t n = 1 + m_random.Below(4); n > 0; --n) word += kSyllables[m_random.Below(kCount)];
    return word;
  }

  // One word of running text as an author writes it.
  std::string TextWord(std::size_t theme) {
    static const char* const kStop[] = {"the", "and", "with", "which", "les", "pour", "dans", "de",  "la",
                                        "un",  "est", "que",  "d\xE9j\xE0", "\xE9tait", "aujourd'hui", "a", "of",
                                        "in",  "to",  "qui",  "sur", "il",  "l'", "jusqu'", "THE", "Les"};
    static const char* const kReferences[] = {"&eacute;", "&amp;", "&nbsp;", "&#233;", "&agrave;", "&laquo;",
                                              "&raquo;", "&copy;", "&rsquo;", "&lt;", "&ccedil;", "&#200;"};
    std::string w;
    std::size_t kind = m_random.Below(100);
    if (kind < 22) {
      w = kStop[m_random.Below(sizeof kStop / sizeof kStop[0])];
    } else if (kind < 55) {
      w = m_themes[theme][m_random.Skewed(m_themes[theme].size())];
    } else if (kind < 60) {
      w = m_themes[m_random.Below(kThemes)][m_random.Skewed(250)];
    } else if (kind < 63) {
      w = std::to_string(m_random.Below(kind == 60 ? 100 : 100000));
    } else if (kind < 65) {
      // Longer than the vocabulary keeps: cut to its first 20 bytes.
      w = m_common[m_random.Skewed(m_common.size())] + m_common[m_random.Below(m_common.size())] +
          m_themes[theme][m_random.Below(250)] + "isation";
    } else {
      w = m_common[m_random.Skewed(m_common.size())];
    }
    std::size_t shape = m_random.Below(40);
    if (shape == 0) {
      for (char& c : w) c = Upper(c);
    } else if (shape < 5 && !w.empty()) {
      w[0] = Upper(w[0]);
    } else if (shape == 5) {
      w = kReferences[m_random.Below(sizeof kReferences / sizeof kReferences[0])] + w;
    } else if (shape == 6) {
      w += "-" + m_common[m_random.Below(m_common.size())];
    }
    return w;
  }

  static char Upper(char c) {
    auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7)) return static_cast<char>(b - 0x20);
    return c;
  }

  std::string Sentence(std::size_t theme, std::size_t words) {
    static const char* const kPunctuation[] = {",", ";", " :", " !", " ?", " (", ")", " \xAB", " \xBB", "\t", "\n"};
    std::string s;
    for (std::size_t i = 0; i < words; ++i) {
      if (i != 0) s += m_random.Below(10) == 0 ? std::string(kPunctuation[m_random.Below(11)]) + " " : " ";
      s += TextWord(theme);
    }
    return s + (m_random.Below(3) == 0 ? "." : ". ");
  }

  std::string MakePage(std::size_t number) {
    std::size_t theme = number % kThemes;
    std::size_t target = 10000 + m_random.Below(50000);
    std::string p = "<!DOCTYPE html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"iso-8859-1\">\n";
    p += "<title>" + Sentence(theme, 3 + m_random.Below(6)) + "</title>\n";
    p += "<meta name=\"description\" content=\"" + Sentence(theme, 12) + "\">\n";
    p += "<meta name=\"keywords\" content=\"" + TextWord(theme) + ", " + TextWord(theme) + " " + TextWord(theme) +
         "," + TextWord(theme) + "\">\n";
    p += "<style>\nbody { font-family: serif; margin: 0 }\np.note { color: #336; }\n</style>\n";
    p += "<script type=\"text/javascript\">\nvar n = " + std::to_string(number) +
         ";\nif (n < 3 && n > 1) { document.write('<b>' + n + '</b>'); }\n</script>\n</head>\n<body>\n";
    p += "<div id=\"menu\"><ul>\n";
    for (int i = 0; i < 6; ++i)
      p += "<li><a href=\"p" + std::to_string(m_random.Below(1000)) + ".html\">" + TextWord(theme) + "</a></li>\n";
    p += "</ul></div>\n";
    while (p.size() < target) {
      switch (m_random.Below(6)) {
        case 0:
          p += "<h2>" + Sentence(theme, 4) + "</h2>\n";
          break;
        case 1:
          p += "<p class=\"note\">" + Sentence(theme, 20) + " <b>" + TextWord(theme) + "</b> <i>" +
               Sentence(theme, 6) + "</i> " + Sentence(theme, 15) + "</p>\n";
          break;
        case 2:
          p += "<p>" + Sentence(theme, 30) + " <a href='../autre/" + TextWord(theme) + ".html'>" + TextWord(theme) +
               "</a> " + Sentence(theme, 10) + "</p>\n";
          break;
        case 3: {
          p += "<table border=1>\n";
          for (int r = 0; r < 3; ++r) {
            p += "<tr>";
            for (int c = 0; c < 3; ++c) p += "<td align=left>" + TextWord(theme) + " " + TextWord(theme) + "</td>";
            p += "</tr>\n";
          }
          p += "</table>\n";
          break;
        }
        case 4:
          p += "<!-- " + Sentence(theme, 5) + " -->\n<ol>\n<li>" + Sentence(theme, 8) +
               "</li>\n<li><a href=\"http://www.exemple" + std::to_string(m_random.Below(50)) + ".fr/" +
               std::to_string(m_random.Below(1000)) + ".html#haut\">" + TextWord(theme) + "</a></li>\n</ol>\n";
          break;
        default:
          p += "<blockquote><p>" + Sentence(theme, 18) + "</p></blockquote>\n<hr>\n";
          break;
      }
    }
    p += "</body>\n</html>\n";
    return p;
  }

  PageRandom m_random;
  std::vector<std::string> m_common;
  std::vector<std::vector<std::string>> m_themes;
  std::vector<std::string> m_pages;
};

}  // namespace yvtest
