/// @brief The band's commands, program link, tree fill and highlight decisions.
#include "browserband/yvband/CBandToolBarCtrl.h"

#include <algorithm>

#include "browserband/yvband/BandDeclarations.h"
#include "browserband/yvband/BandLimits.h"
#include "browserband/yvband/BandStrings.h"
#include "browserband/yvband/JsonWriter.h"
#include "platform/Text.h"

namespace yvband {
namespace {

constexpr unsigned char kProfileFlag = 1;
constexpr unsigned char kKeywordFlag = 2;
// What a tree item adds to the tree answer besides its label.
constexpr std::size_t kTreeItemOverhead = 64;

}  // namespace

CBandToolBarCtrl::CBandToolBarCtrl(IProgramBus& bus, IBandView& view, BandState state, const BandFrame* page)
    : m_bus(bus), m_view(view), m_state(std::move(state)), m_page(page), m_app(bus) {}

void CBandToolBarCtrl::OnCommand(int command) {
  switch (command) {
    case kCmdRun:
    case kCmdMenuRun:
      RunProgram();
      break;
    case kCmdAddPage:
    case kCmdMenuAddPage:
      AddPage();
      break;
    case kCmdAddLinks:
    case kCmdMenuAddLinks:
      AddPageLinks();
      break;
    case kCmdHighlight:
      HighlightWords();
      break;
    case kCmdPopups:
      m_state.allowPopups = !m_state.allowPopups;
      break;
    case kCmdMenuHome:
      m_view.NavigateHome();
      break;
    default:  // the menu button, "Help ..." and unknown numbers do nothing
      break;
  }
}

bool CBandToolBarCtrl::AttachProgram(CAppDispatchDriver& driver, bool makeVisible, bool askFirst) {
  if (!m_bus.IsRegistered()) {
    m_view.SetStatusText(kString103);
    return false;
  }
  if (m_bus.IsRunning()) driver.Attach();
  if (driver.IsAttached()) {
    if (makeVisible) driver.SetVisible(true);
    return true;
  }
  if (askFirst && !m_view.AskOkCancel(kLaunchQuestion, kLaunchCaption)) return false;
  if (m_bus.StartProgram()) {
    driver.Attach();
    if (makeVisible) driver.SetVisible(true);
    return true;
  }
  m_view.SetStatusText(kString103);
  return false;
}

void CBandToolBarCtrl::RunProgram() {
  AttachProgram(m_app, true, false);
  m_app.Release();
}

void CBandToolBarCtrl::AddPage() {
  if (AttachProgram(m_app, false, true) && m_page != nullptr) {
    m_app.AddHtmlDoc(*m_page, m_state.category);
  } else {
    m_view.SetStatusText(kString105);
  }
}

void CBandToolBarCtrl::AddPageLinks() {
  if (AttachProgram(m_app, false, true) && m_page != nullptr) {
    m_app.AddHtmlDocLinks(*m_page, m_state.category);
  } else {
    m_view.SetStatusText(kString105);
  }
}

void CBandToolBarCtrl::FillCategoryTree(int p, CCategoryTree::Item* t) {
  AttachProgram(m_app, false, true);  // without the program the calls give empty texts
  if (t == m_tree.Root()) {
    m_tree.DeleteAllItems();
    m_fillPath.clear();
    m_fillBytes = 0;
    InsertEntry(kNoCategoryEntry, t);
  }
  const std::string text = m_app.GetTopics(p);
  std::size_t pos = 0;
  for (std::size_t sep; (sep = text.find("##", pos)) != std::string::npos; pos = sep + 2) {
    if (m_tree.Count() >= kMaxTreeEntries || m_fillBytes >= kMessageBudget) return;
    CCategoryTree::Item* item = InsertEntry(std::string_view(text).substr(pos, sep - pos), t);
    // Identifier 0, an identifier already above (the program lists the top
    // level again for one that names no item) and the depth cap end the
    // descent, so the fill always ends.
    const int id = item->id;
    if (id == 0 || std::find(m_fillPath.begin(), m_fillPath.end(), id) != m_fillPath.end() ||
        m_fillPath.size() + 1 >= kMaxTreeDepth) {
      continue;
    }
    m_fillPath.push_back(id);
    FillCategoryTree(id, item);
    m_fillPath.pop_back();
  }
}

CCategoryTree::Item* CBandToolBarCtrl::InsertEntry(std::string_view entry, CCategoryTree::Item* parent) {
  const std::string_view kind = entry.substr(0, 3);
  // The identifier is what follows the last "::", so that a name holding
  // "::" keeps its identifier and its whole label.
  std::string label;
  int id = 0;
  const std::size_t last = entry.rfind("::");
  if (last != std::string_view::npos && last >= 5) {
    label = entry.substr(5, last - 5);
    id = yv::ParseInt(std::string(entry.substr(last + 2)).c_str());
  } else if (entry.size() > 5) {
    label = entry.substr(5);
  }
  int image = kImageCategory;
  if (kind == "QRY") image = kImageQuery;
  else if (kind == "XXX") image = kImageNoCategory;
  m_fillBytes += JsonStringSize(label) + kTreeItemOverhead;
  CCategoryTree::Item* item = m_tree.InsertItem(parent, std::move(label), image, id);
  if (m_state.category != 0) m_tree.SelectItem(item);
  return item;
}

void CBandToolBarCtrl::HighlightWords() {
  m_keywords.Clear();
  for (std::string& word : NormalisedWords(m_state.keywords)) m_keywords.Add(std::move(word));
  m_wordFlagsValid = false;
  RemoveHighlights();
  HighlightPage();
}

void CBandToolBarCtrl::HighlightPage() {
  if (m_state.category != 0) {
    LoadProfileWords(m_state.category);
  } else {
    m_profile.Clear();
    m_wordFlagsValid = false;
  }
  const BandFrame* document = GetDocument();
  if (document == nullptr) return;
  HighlightDocument(*document);
}

void CBandToolBarCtrl::LoadProfileWords(int id) {
  RemoveHighlights();
  AttachProgram(m_app, false, true);
  const std::string text = m_app.GetItemProfile(id);
  m_profile.Clear();
  m_wordFlagsValid = false;
  std::string collected;
  bool keywordsEmptied = false;
  // The program's words are normalised as the page's are (it leaves
  // capitals unfolded, the band does not), so that each compares with the
  // page's words in one form; an empty piece gives no word.
  std::string normalised;
  const auto addWords = [&normalised](WordList& list, std::string_view piece) {
    normalised.clear();
    AppendNormalised(normalised, piece);
    ForEachWord(normalised, [&list](std::string_view w) { list.Add(std::string(w)); });
  };
  // Every blank ends a piece; the text after the last blank is the last
  // piece, so a query's last keyword is taken too.
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(' ', start);
    std::string_view piece = std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (piece.substr(0, 2) == "::") {
      piece.remove_prefix(2);
      if (!keywordsEmptied) {
        m_keywords.Clear();
        keywordsEmptied = true;
      }
      addWords(m_keywords, piece);
      collected.append(piece).push_back(' ');
    } else {
      addWords(m_profile, piece);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!collected.empty()) {
    m_state.keywords = collected;
    m_view.ShowKeywords(collected);
  }
  RemoveHighlights();
}

void CBandToolBarCtrl::HighlightDocument(const BandFrame& document) {
  if (!document.isFrameset) {
    m_view.ReadSentences(document, [&](std::size_t index, const BandSentence& sentence) {
      HighlightRange(document, sentence, index);
    });
  } else {
    for (const BandFrame& frame : document.frames) HighlightDocument(frame);
  }
}

void CBandToolBarCtrl::BuildWordFlags() {
  m_wordFlags.Clear();
  for (const std::string& w : m_profile.Words()) m_wordFlags.Add(w, kProfileFlag);
  for (const std::string& w : m_keywords.Words()) m_wordFlags.Add(w, kKeywordFlag);
  m_wordFlagsValid = true;
}

void CBandToolBarCtrl::HighlightRange(const BandFrame& document, const BandSentence& sentence, std::size_t index) {
  if (sentence.Steps() == 0) return;
  if (!m_wordFlagsValid) BuildWordFlags();

  // Normalisation maps code point by code point, so the sentence's normal
  // form is its steps' forms end to end: the sentence is normalised once.
  const std::size_t steps = sentence.Steps();
  const std::size_t size = sentence.Text().size();
  if (m_normalised.size() < size) m_normalised.resize(std::max(size, 2 * m_normalised.size()));
  // m_bounds[k] is where step k starts in the normal form, m_bounds[k + 1]
  // where it ends.
  m_bounds.resize(steps + 1);
  m_bounds[0] = 0;
  char* const base = m_normalised.data();
  NormalisePieces(base, sentence.Text(), sentence.Ends().data(), steps, m_bounds.data() + 1);
  m_stepFlags.assign(steps, 0);

  // Each word of the sentence is looked up once: its profile flag counts for
  // the sentence's density, and its flags are those of the step holding it.
  // A word that runs over steps (no blank between them) counts whole for the
  // sentence, while each step looks up its own part.
  int density = 0;
  std::size_t k = 0;
  const std::string_view text(base, m_bounds[steps]);
  ForEachWord(text, [&](std::string_view w) {
    const unsigned char flags = m_wordFlags.Find(w);
    if (flags & kProfileFlag) ++density;
    const std::size_t start = static_cast<std::size_t>(w.data() - text.data());
    const std::size_t end = start + w.size();
    while (m_bounds[k + 1] <= start) ++k;
    if (end <= m_bounds[k + 1]) {
      m_stepFlags[k] |= flags;
      return;
    }
    for (std::size_t j = k; j < steps && m_bounds[j] < end; ++j) {
      const std::size_t from = std::max(start, m_bounds[j]), to = std::min(end, m_bounds[j + 1]);
      if (to > from) m_stepFlags[j] |= m_wordFlags.Find(text.substr(from, to - from));
    }
  });

  // The sentence's last step (usually its final punctuation) is never marked.
  for (std::size_t s = 0; s + 1 < steps; ++s) {
    const std::string_view word = sentence.Step(s);
    if (word.empty() || word == " " || !sentence.Markable(s)) continue;
    const unsigned code = Declarations(density, m_stepFlags[s] & kKeywordFlag, m_stepFlags[s] & kProfileFlag);
    if (code != 0) m_view.Mark(document, index, s, code);
  }
}

void CBandToolBarCtrl::RemoveHighlights() {
  const BandFrame* document = GetDocument();
  if (document != nullptr) RemoveHighlightsFrom(*document);
}

void CBandToolBarCtrl::RemoveHighlightsFrom(const BandFrame& document) {
  if (!document.isFrameset) {
    m_view.RemoveHighlights(document);
  } else {
    for (const BandFrame& frame : document.frames) RemoveHighlightsFrom(frame);
  }
}

int CBandToolBarCtrl::CountMatches(const WordList& list, std::string_view text) {
  return yvband::CountMatches(list, text);
}

const BandFrame* CBandToolBarCtrl::GetDocument() const {
  return (m_page != nullptr && m_page->hasDocument) ? m_page : nullptr;
}

}  // namespace yvband
