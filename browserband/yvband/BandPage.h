/// @brief What the extension sends of a tab and of the band's state.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace yvband {

/// One sentence of a document as word steps: a word with the white space
/// after it, punctuation a step of its own. A step the page cannot wrap in
/// one span (it runs across elements) is not markable. The steps are kept
/// end to end in one text: a long page is read and matched in one sweep.
class BandSentence {
 public:
  void AddStep(std::string_view step, bool markable = true) {
    if (!markable) m_unmarkable.push_back(static_cast<std::uint32_t>(m_ends.size()));
    m_text.append(step);
    m_ends.push_back(static_cast<std::uint32_t>(m_text.size()));
  }
  std::size_t Steps() const { return m_ends.size(); }
  std::string_view Step(std::size_t k) const {
    const std::uint32_t from = k == 0 ? 0 : m_ends[k - 1];
    return std::string_view(m_text).substr(from, m_ends[k] - from);
  }
  /// The sentence's text: its steps end to end, and where each step ends.
  const std::string& Text() const { return m_text; }
  const std::vector<std::uint32_t>& Ends() const { return m_ends; }
  bool Markable(std::size_t k) const {
    return k < m_ends.size() &&
           (m_unmarkable.empty() || std::find(m_unmarkable.begin(), m_unmarkable.end(), k) == m_unmarkable.end());
  }

 private:
  std::string m_text;
  std::vector<std::uint32_t> m_ends;
  std::vector<std::uint32_t> m_unmarkable;  // in step order; usually none
};

/// A document of the tab: the top one or a frame, with its own frames in
/// index order. A tab without a page is a frame without a document.
struct BandFrame {
  int frameId = 0;
  bool hasDocument = false;
  bool isHtml = false;
  bool isFrameset = false;  // its body is a FRAMESET
  std::string url;
  std::string title;
  std::vector<std::string> anchors;  // the links' targets as the browser resolved them
  std::vector<BandFrame> frames;
  /// For a highlight, and only where it works: the sentences handed with the
  /// document (IBandView::ReadSentences gives them by default), or how many
  /// the page sends apart, in batches, that the host's view reads as they come.
  std::vector<BandSentence> sentences;
  std::size_t sentenceCount = 0;
};

/// The band's state, kept by the extension and sent with every command: the
/// host keeps nothing between commands.
struct BandState {
  int category = 0;       // the chosen category, 0 for none
  std::string keywords;   // the keyword box's text
  bool allowPopups = true;
};

}  // namespace yvband
