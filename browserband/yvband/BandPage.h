/// @brief What the extension sends of a tab and of the band's state.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace yvband {

/// One sentence of a document as word steps: a word with the white space
/// after it, punctuation a step of its own. A step the page cannot wrap in
/// one span (it runs across elements) is not markable.
struct BandSentence {
  std::vector<std::string> steps;
  std::vector<bool> markable;  // one per step

  bool Markable(std::size_t step) const { return step < markable.size() && markable[step]; }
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
  std::vector<BandSentence> sentences;  // only for a highlight, and only where it works
};

/// The band's state, kept by the extension and sent with every command: the
/// host keeps nothing between commands.
struct BandState {
  int category = 0;       // the chosen category, 0 for none
  std::string keywords;   // the keyword box's text
  bool allowPopups = true;
};

}  // namespace yvband
