/// @brief The band's commands and word logic: the program link, the tree
/// fill, the profile words and the highlight decisions.
///
/// One toolbar object serves one command from the extension: the extension
/// keeps the band's state and sends it with every command, as the band keeps
/// no link to the program between commands. The popup draws the row; the
/// page applies the marks this object decides.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "browserband/yvband/BandPage.h"
#include "browserband/yvband/BandText.h"
#include "browserband/yvband/CAppDispatchDriver.h"
#include "browserband/yvband/CCategoryTree.h"
#include "browserband/yvband/IBandView.h"
#include "browserband/yvband/IProgramBus.h"

namespace yvband {

/// Command numbers of the row and of the menu of its first button.
enum BandCommand : int {
  kCmdMenu = 0x8000,        // the menu button; its button part does nothing
  kCmdRun = 0x8001,
  kCmdAddPage = 0x8002,
  kCmdAddLinks = 0x8003,
  kCmdHighlight = 0x8004,
  kCmdPopups = 0x8005,      // toggles pop-up blocking
  kCmdMenuHome = 32775,
  kCmdMenuHelp = 32776,
  kCmdMenuAddPage = 32777,
  kCmdMenuRun = 32778,
  kCmdMenuAddLinks = 32779,
};

/// Images of the tree items.
inline constexpr int kImageCategory = 0;
inline constexpr int kImageQuery = 9;
inline constexpr int kImageNoCategory = 11;

class CBandToolBarCtrl {
 public:
  /// page: the tab the command works on, none when there is no tab.
  CBandToolBarCtrl(IProgramBus& bus, IBandView& view, BandState state, const BandFrame* page);

  /// The command table of the row and of the menu.
  void OnCommand(int command);

  bool AttachProgram(CAppDispatchDriver& driver, bool makeVisible, bool askFirst);
  void RunProgram();
  void AddPage();
  void AddPageLinks();

  /// Fills the tree below item t with the sons of identifier p; with the
  /// tree's root it starts again from "No Category profiling".
  void FillCategoryTree(int p, CCategoryTree::Item* t);

  void HighlightWords();
  void HighlightPage();
  void LoadProfileWords(int id);
  void HighlightDocument(const BandFrame& document);
  /// Marks sentence number index of the document.
  void HighlightRange(const BandFrame& document, const BandSentence& sentence, std::size_t index);
  void RemoveHighlights();
  static int CountMatches(const WordList& list, std::string_view text);
  /// The tab's document, none for a tab without a page.
  const BandFrame* GetDocument() const;

  const BandState& State() const { return m_state; }
  /// Button 0x8005 is shown checked exactly while blocking is on.
  bool PopupButtonChecked() const { return !m_state.allowPopups; }
  CCategoryTree& Tree() { return m_tree; }
  const WordList& ProfileWords() const { return m_profile; }
  const WordList& KeywordWords() const { return m_keywords; }

 private:
  CCategoryTree::Item* InsertEntry(std::string_view entry, CCategoryTree::Item* parent);
  void RemoveHighlightsFrom(const BandFrame& document);
  void BuildWordFlags();

  IProgramBus& m_bus;
  IBandView& m_view;
  BandState m_state;
  const BandFrame* m_page;
  CAppDispatchDriver m_app;
  CCategoryTree m_tree;
  WordList m_profile;
  WordList m_keywords;

  // The tree fill's bounds: the identifiers above the items being inserted,
  // and the size of the answer so far.
  std::vector<int> m_fillPath;
  std::size_t m_fillBytes = 0;

  // Profile (1) and keyword (2) flags of every listed word, so that each word
  // of the page is looked up once.
  WordFlags m_wordFlags;
  bool m_wordFlagsValid = false;
  std::string m_normalised;
  std::vector<std::size_t> m_bounds;
  std::vector<unsigned char> m_stepFlags;
};

}  // namespace yvband
