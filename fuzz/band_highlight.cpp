/// @brief The band's framing and highlight decisions over arbitrary bytes:
/// the input is cut into native messages in pieces of every size, and read
/// as a profile, keywords and sentences of steps that are normalised and
/// marked. The sentence's normal form and its steps' bounds must match the
/// rules applied byte by byte to each step, and no mark may fall on a
/// sentence's last step.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "browserband/yvband/BandText.h"
#include "browserband/yvband/CBandToolBarCtrl.h"
#include "browserband/yvband/FrameReader.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

struct Program : yvband::IProgramBus {
  std::string profile;
  bool IsRegistered() override { return true; }
  bool IsRunning() override { return true; }
  bool StartProgram() override { return true; }
  bool CallFlag(std::string_view, bool) override { return true; }
  bool CallPage(std::string_view, const yvband::BandFrame&, int) override { return true; }
  std::string CallText(std::string_view, int) override { return profile; }
};

struct View : yvband::IBandView {
  const yvband::BandFrame* page = nullptr;
  void SetStatusText(const std::string&) override {}
  bool AskOkCancel(const std::string&, const std::string&) override { return false; }
  void ShowKeywords(const std::string&) override {}
  void NavigateHome() override {}
  void RemoveHighlights(const yvband::BandFrame&) override {}
  void Mark(const yvband::BandFrame& d, std::size_t s, std::size_t k, unsigned code) override {
    check(&d == page && s < d.sentences.size() && k + 1 < d.sentences[s].Steps() && code != 0);
  }
};

// The rules written plainly, one byte at a time: delete . , ; :, lower-case
// A-Z and U+00C0-U+00DE but U+00D7, fold fifteen accents, make the
// apostrophes blanks.
std::string Reference(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '.' || c == ',' || c == ';' || c == ':') continue;
    if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c + 32));
      continue;
    }
    if (c == '\'' || (text.substr(i, 3) == "\xE2\x80\x98" || text.substr(i, 3) == "\xE2\x80\x99")) {
      out.push_back(' ');
      if (c != '\'') i += 2;
      continue;
    }
    if (c != 0xC3 || i + 1 == text.size() || (static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    unsigned cp = 0xC0 + (static_cast<unsigned char>(text[++i]) - 0x80);
    if (cp <= 0xDE && cp != 0xD7) cp += 0x20;
    static const struct { unsigned cp; char to; } folds[] = {
        {0xE9, 'e'}, {0xE8, 'e'}, {0xEA, 'e'}, {0xEB, 'e'}, {0xE0, 'a'}, {0xE2, 'a'}, {0xE4, 'a'}, {0xF9, 'u'},
        {0xFC, 'u'}, {0xEE, 'i'}, {0xEC, 'i'}, {0xEF, 'i'}, {0xF4, 'o'}, {0xF6, 'o'}, {0xE7, 'c'}};
    char folded = 0;
    for (const auto& f : folds) {
      if (f.cp == cp) folded = f.to;
    }
    if (folded) {
      out.push_back(folded);
    } else {
      out.push_back(static_cast<char>(0xC3));
      out.push_back(static_cast<char>(0x80 + (cp - 0xC0)));
    }
  }
  return out;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

void Frames(std::string_view bytes) {
  const std::size_t piece = bytes.empty() ? 1 : 1 + static_cast<unsigned char>(bytes[0]) % 17;
  yvband::FrameReader reader(64);
  std::size_t total = 0;
  for (std::size_t i = 0; i < bytes.size(); i += piece) {
    reader.Feed(bytes.substr(i, piece));
    for (yvband::FrameReader::Frame f; reader.Next(f);) {
      check(f.oversize ? f.body.empty() && f.size > 64 : f.body.size() == f.size && f.size <= 64);
      total += 4 + (f.oversize ? 0 : f.size);
    }
  }
  check(total <= bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Frames(bytes);

  // Line 1 the profile text, line 2 the keywords, then one sentence a line
  // with its steps separated by '|'.
  const std::vector<std::string_view> lines = Split(bytes, '\n');
  Program program;
  program.profile = std::string(lines[0]);
  yvband::BandState state;
  state.category = 1;
  state.keywords = lines.size() > 1 ? std::string(lines[1]) : std::string();
  yvband::BandFrame page;
  page.hasDocument = true;
  for (std::size_t l = 2; l < lines.size(); ++l) {
    yvband::BandSentence sentence;
    std::string expected;
    std::vector<std::size_t> expectedBounds;
    for (std::string_view step : Split(lines[l], '|')) {
      sentence.AddStep(step, !step.empty() && step[0] != '#');
      expected += Reference(step);
      expectedBounds.push_back(expected.size());
    }
    std::string out(sentence.Text().size(), '\0');
    std::vector<std::size_t> bounds(sentence.Steps());
    char* end = yvband::NormalisePieces(out.data(), sentence.Text(), sentence.Ends().data(), sentence.Steps(),
                                        bounds.data());
    out.resize(static_cast<std::size_t>(end - out.data()));
    check(out == expected && bounds == expectedBounds);
    page.sentences.push_back(std::move(sentence));
  }
  View view;
  view.page = &page;
  yvband::CBandToolBarCtrl toolbar(program, view, state, &page);
  toolbar.OnCommand(yvband::kCmdHighlight);
  return 0;
}
