/// @brief What the band's logic asks of the extension's side: the popup and the page.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "browserband/yvband/BandPage.h"

namespace yvband {

class IBandView {
 public:
  virtual ~IBandView() = default;

  /// The counterpart of the browser's status bar: the popup's status line
  /// and the action's title for the tab.
  virtual void SetStatusText(const std::string& text) = 0;
  /// An OK / Cancel question shown in the popup; true only for OK (no
  /// answer in time counts as Cancel).
  virtual bool AskOkCancel(const std::string& text, const std::string& caption) = 0;
  /// The keyword box shows this text.
  virtual void ShowKeywords(const std::string& text) = 0;
  /// The tab goes to the band's home page.
  virtual void NavigateHome() = 0;
  /// Hands take each sentence of the document with its index, in the order
  /// the page reads them (the visible part of a page first); by default the
  /// sentences that came with the document, in order.
  virtual void ReadSentences(const BandFrame& document,
                             const std::function<void(std::size_t, const BandSentence&)>& take) {
    for (std::size_t i = 0; i < document.sentences.size(); ++i) take(i, document.sentences[i]);
  }
  /// The page removes the spans the band inserted into this document.
  virtual void RemoveHighlights(const BandFrame& document) = 0;
  /// The page wraps this step of this sentence in a span with the
  /// declarations of the code (see BandDeclarations.h).
  virtual void Mark(const BandFrame& document, std::size_t sentence, std::size_t step, unsigned declarations) = 0;
};

}  // namespace yvband
