/// @brief The band's logic without a browser or a bus: the highlight
/// decisions, the profile words, the tree fill, the program link and the
/// command table.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "browserband/yvband/BandDeclarations.h"
#include "browserband/yvband/BandLimits.h"
#include "browserband/yvband/BandStrings.h"
#include "browserband/yvband/CBandToolBarCtrl.h"
#include "tests/browserband/BandFakes.h"

namespace {

using bandtest::RecordingView;
using bandtest::ScriptedProgram;
using bandtest::Sentence;
using yvband::BandFrame;
using yvband::BandState;
using yvband::CBandToolBarCtrl;
using yvband::CCategoryTree;
using yvband::DeclarationText;

// Drives CBandToolBarCtrl with a ScriptedProgram in place of the bus and a RecordingView in place
// of the page and popup. A test scripts the profile or topic tables, builds a page from sentences,
// sends a command or calls the tree fill or attach directly, and then compares what the two
// doubles recorded. Highlight results are compared as style text, one string per step, which
// Styles rebuilds from the recorded marks. The double's defaults matter: a program is registered,
// running and startable unless a test says otherwise.
constexpr const char* kCyan = "color:#000000; background-color:#00FFFF;";
// The spaces at both ends belong to the expected text. The underline comes before a colour and is
// joined to it without a separator, so comparisons fail if either space is dropped.
constexpr const char* kUnder = " text-decoration:underline; ";

// Sets both flags that mark a frame as a loaded HTML document. A default BandFrame lacks them,
// which the frameset test uses for a tab that shows no page.
BandFrame Page(std::vector<yvband::BandSentence> sentences, int frameId = 0) {
  BandFrame page;
  page.frameId = frameId;
  page.hasDocument = true;
  page.isHtml = true;
  page.url = "http://127.0.0.1/page.html";
  page.sentences = std::move(sentences);
  return page;
}

// Category 0 means that none is chosen, and keywords are passed as typed, before any normalising.
// The other fields keep BandState's defaults.
BandState State(int category, std::string keywords) {
  BandState state;
  state.category = category;
  state.keywords = std::move(keywords);
  return state;
}

/// The style of each step of sentence 0 after a highlight, "" where unmarked.
std::vector<std::string> Styles(const RecordingView& view, std::size_t steps) {
  std::vector<std::string> styles(steps);
  for (const auto& m : view.marks) {
    // The step is used as an index, so the caller must pass the full number of steps in sentence
    // 0. Frames are not told apart, which suits tests with a single frame.
    if (m.sentence == 0) styles[m.step] = DeclarationText(m.code);
  }
  return styles;
}

// The rows sit on both sides of the colour limits: nothing up to 1, then new shades at 2, 3, 5, 9
// and 17. A keyword's cyan replaces the yellow whatever the density, while a profile word adds its
// underline to either.
TEST(BandDeclarations, DensityThresholdsKeywordColourAndUnderline) {
  struct Case {
    int density;
    bool keyword;
    bool profile;
    std::string text;
  } cases[] = {
      {0, false, false, ""},
      {1, false, false, ""},
      {1, false, true, kUnder},
      {2, false, false, "color:#0000C0; background-color:#FFFFCC;"},
      {3, false, false, "color:#0000C0; background-color:#FFFF99;"},
      {4, false, false, "color:#0000C0; background-color:#FFFF99;"},
      {5, false, false, "color:#0000C0; background-color:#FFFF66;"},
      {8, false, false, "color:#0000C0; background-color:#FFFF66;"},
      {9, false, false, "color:#0000C0; background-color:#FFFF33;"},
      {16, false, false, "color:#0000C0; background-color:#FFFF33;"},
      {17, false, false, "color:#0000C0; background-color:#FFFF00;"},
      {17, true, false, kCyan},
      {17, true, true, std::string(kUnder) + kCyan},
      {0, true, false, kCyan},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeclarationText(yvband::Declarations(c.density, c.keyword, c.profile)), c.text)
        << c.density << c.keyword << c.profile;
  }
}

struct HighlightCase {
  const char* name;
  std::string profile;   // the chosen category's profile text
  std::string keywords;  // typed
  std::vector<std::string> steps;
  // Holds one entry for each step, with "" for a step left unmarked. The whole vectors are
  // compared, so the length must equal that of steps.
  std::vector<std::string> styles;  // expected per step
};

TEST(BandToolBar, HighlightMarksEachStepByDensityKeywordAndProfile) {
  const std::string yellow2 = "color:#0000C0; background-color:#FFFFCC;";
  std::vector<std::string> seventeen;
  for (int i = 0; i < 17; ++i) seventeen.push_back("héron ");
  seventeen.push_back("vol ");
  seventeen.push_back(".");
  // Nineteen steps: 17 profile words, the typed "vol" and the full stop. Seventeen matches are the
  // smallest count that gives the strongest shade, and the two exceptions are then written over
  // the filled vector.
  std::vector<std::string> seventeenStyles(19, std::string(kUnder) + "color:#0000C0; background-color:#FFFF00;");
  seventeenStyles[17] = kCyan;  // the typed keyword stands out
  seventeenStyles[18] = "";
  const HighlightCase cases[] = {
      {"two profile words tint every word", "heron cigogne ", "",
       {"Le ", "héron ", "et ", "la ", "cigogne", "."},
       {yellow2, kUnder + yellow2, yellow2, yellow2, kUnder + yellow2, ""}},
      {"seventeen give the strongest yellow", "heron ", "vol", seventeen, seventeenStyles},
      {"a typed keyword that is a profile word is underlined too", "heron ", "heron",
       {"Un ", "héron ", "vole ", "bas", "."},
       {"", std::string(kUnder) + kCyan, "", "", ""}},
      {"one profile word: underline alone", "heron ", "", {"Un ", "héron ", "vole", "."}, {"", kUnder, "", ""}},
      {"the last step is never marked", "", "alpha beta gamma",
       {"alpha ", "beta ", "gamma"}, {kCyan, kCyan, ""}},
      {"keywords match through case, folds and punctuation", "", "ÉTÉ",
       {"L'", "été, ", "Été ", "ete", "."}, {"", kCyan, kCyan, kCyan, ""}},
  };
  for (const HighlightCase& c : cases) {
    ScriptedProgram program;
    program.profiles[7] = c.profile;
    RecordingView view;
    BandFrame page = Page({Sentence(c.steps)});
    // A case without profile text chooses category 0, for which the scripted program has no
    // profile, so its marks can come from the typed keywords alone.
    CBandToolBarCtrl bar(program, view, State(c.profile.empty() ? 0 : 7, c.keywords), &page);
    bar.OnCommand(yvband::kCmdHighlight);
    // In the first case the sentence holds heron and cigogne, so its density is 2 and each step
    // but the last turns pale yellow, with the two words underlined as well. With one profile word
    // the density is 1, which gives no colour, and the underline stands alone.
    EXPECT_EQ(Styles(view, c.steps.size()), c.styles) << c.name;
  }
}

TEST(BandToolBar, StepsThePageCannotWrapOrThatAreBlankStayUnmarked) {
  ScriptedProgram program;
  RecordingView view;
  // Step 0 is a keyword that cannot be wrapped, and steps 1 and 2 are empty and blank. The final
  // "." takes the place of the last step, which is never marked, so that the "vol" before it can
  // be.
  BandFrame page = Page({Sentence({"vol ", "", " ", "vol ", "vol", "."}, {0})});
  CBandToolBarCtrl bar(program, view, State(0, "vol"), &page);
  bar.OnCommand(yvband::kCmdHighlight);
  EXPECT_EQ(Styles(view, 6), (std::vector<std::string>{"", "", "", kCyan, kCyan, ""}));
}

TEST(BandToolBar, SentenceDensityCountsTheWholeSentenceText) {
  // "a.b" reads as one word in the sentence ("ab") but as two in its steps.
  ScriptedProgram program;
  // The sentence "a.b cd x." normalises to "ab cd x ", which holds both profile words and gives
  // density 2. Adding up the matches of the single steps would find only "cd", and a density of 1
  // would leave the sentence without colour.
  program.profiles[7] = "ab cd ";
  RecordingView view;
  BandFrame page = Page({Sentence({"a", ".", "b ", "cd ", "x", "."})});
  CBandToolBarCtrl bar(program, view, State(7, ""), &page);
  bar.OnCommand(yvband::kCmdHighlight);
  const std::string yellow2 = "color:#0000C0; background-color:#FFFFCC;";
  // No underline on "a", "." or "b ", since none of them equals "ab" alone. They still take the
  // tint, because the colour follows the sentence and the underline follows the step.
  EXPECT_EQ(Styles(view, 6), (std::vector<std::string>{yellow2, yellow2, yellow2, kUnder + yellow2, yellow2, ""}));
}

TEST(BandToolBar, ProfileTextSplitsIntoProfileWordsAndQueryKeywords) {
  struct Case {
    const char* name;
    std::string profile;
    std::vector<std::string> keywords;  // the keyword list afterwards
    std::optional<std::string> shown;   // the keyword box's new text
  } cases[] = {
      {"a query's keywords replace the typed ones, the last one included", "oiseau héron  ::vol ::Migration",
       {"vol", "migration"}, std::string("vol Migration ")},
      {"a category's profile keeps the typed keywords", "oiseau héron ", {"typed"}, std::nullopt},
      {"an empty profile keeps them too", "", {"typed"}, std::nullopt},
  };
  for (const Case& c : cases) {
    ScriptedProgram program;
    program.profiles[4] = c.profile;
    RecordingView view;
    BandFrame page = Page({});
    CBandToolBarCtrl bar(program, view, State(4, "Typed"), &page);
    // The page has no sentences, yet the command still loads the profile and splits it at "::".
    // The first piece gives profile words and the later ones give keywords.
    bar.OnCommand(yvband::kCmdHighlight);
    // The word list holds the normalised form while the box and the state keep the program's
    // spelling: "Migration" is shown but "migration" is matched. Without a "::" the box is not
    // touched, which the empty optional records.
    EXPECT_EQ(bar.KeywordWords().Words(), c.keywords) << c.name;
    EXPECT_EQ(view.keywordsShown, c.shown) << c.name;
    if (c.shown) {
      EXPECT_EQ(bar.State().keywords, *c.shown) << c.name;
    }
  }
  // The program's words come normalised as the page's will be; an empty
  // piece gives none.
  ScriptedProgram program;
  // The two spaces before "::" enclose an empty piece, which must not become a word.
  program.profiles[4] = "Oiseau héron  ::vol";
  RecordingView view;
  BandFrame page = Page({});
  CBandToolBarCtrl bar(program, view, State(4, ""), &page);
  bar.OnCommand(yvband::kCmdHighlight);
  EXPECT_EQ(bar.ProfileWords().Words(), (std::vector<std::string>{"oiseau", "heron"}));
}

TEST(BandToolBar, TheProgramsWordsMatchThePageWordsTheyWereMadeFrom) {
  // The program's word for each page word: it folds ë ä ü ï ö too, ends a
  // word at an apostrophe and leaves capitals unfolded; its query keywords
  // are lower-cased and folded like the band's.
  const std::string under = kUnder;
  const std::string yellow2 = "color:#0000C0; background-color:#FFFFCC;";
  struct Case {
    const char* name;
    std::string profile;
    std::vector<std::string> steps;
    std::vector<std::string> styles;
  } cases[] = {
      {"a capital accent, elided", "école ", {"L'École ", "ferme", "."}, {under, "", ""}},
      {"the five folds of the program", "noel naif ", {"Noël ", "naïf ", "x", "."},
       {under + yellow2, under + yellow2, yellow2, ""}},
      {"straight and curly apostrophes", "etang eau ", {"Vers ", "l'étang ", "d’eau", "."},
       {yellow2, under + yellow2, under + yellow2, ""}},
      {"a query's keyword", "x ::Noël", {"Un ", "NOËL ", "blanc", "."}, {"", kCyan, "", ""}},
  };
  for (const auto& c : cases) {
    ScriptedProgram program;
    program.profiles[7] = c.profile;
    RecordingView view;
    BandFrame page = Page({Sentence(c.steps)});
    // Nothing is typed here, so the cyan in the last case can come only from the "::Noël" piece.
    // One match, as in "L'École ", gives the underline without a tint, while two, as in the next
    // two cases, tint the sentence too. A step is underlined when one of its words matches, so the
    // elided "l" or "d" does not prevent it.
    CBandToolBarCtrl bar(program, view, State(7, ""), &page);
    bar.OnCommand(yvband::kCmdHighlight);
    EXPECT_EQ(Styles(view, c.steps.size()), c.styles) << c.name;
  }
}

TEST(BandToolBar, HighlightWalksFramesetsFrameByFrameAndRemovesFirst) {
  // top (frameset) -> frame 1 (body, with an iframe 4 that is left alone),
  //                   frame 2 (frameset) -> frames 3 and 5
  BandFrame top = Page({});
  top.isFrameset = true;
  // The keyword comes first and "x" fills the last place, which is never marked, so a visited
  // frame yields exactly one mark.
  BandFrame one = Page({Sentence({"vol ", "x"})}, 1);
  one.frames.push_back(Page({Sentence({"vol ", "x"})}, 4));
  BandFrame two = Page({}, 2);
  two.isFrameset = true;
  two.frames.push_back(Page({Sentence({"vol ", "x"})}, 3));
  two.frames.push_back(Page({Sentence({"vol ", "x"})}, 5));
  // This copies both frames with what they contain, so their own lists must be complete by now.
  top.frames = {one, two};

  ScriptedProgram program;
  RecordingView view;
  CBandToolBarCtrl bar(program, view, State(0, "vol"), &top);
  bar.OnCommand(yvband::kCmdHighlight);
  // The old highlights of the whole frameset are removed before the first new mark is made. The
  // framesets themselves, frame 0 and frame 2, get neither event.
  EXPECT_EQ(view.events, (std::vector<std::string>{"remove 1", "remove 3", "remove 5", "mark 1", "mark 3", "mark 5"}));

  // A tab without a page: nothing removed, nothing marked.
  BandFrame empty;
  RecordingView none;
  CBandToolBarCtrl nothing(program, none, State(0, "vol"), &empty);
  nothing.OnCommand(yvband::kCmdHighlight);
  EXPECT_TRUE(none.events.empty());
}

// ---------------------------------------------------------------------------
// The tree fill

/// The tree as text: one line per item, indented by level:
/// "label image id", and "*" after the selected item.
std::string Dump(const CCategoryTree& tree) {
  std::string out;
  // The lambda calls itself, so it needs a named std::function captured by reference. The tree's
  // root is a container that is not printed; its children form level 0, with each item followed by
  // its sons.
  std::function<void(const CCategoryTree::Item&, int)> walk = [&](const CCategoryTree::Item& parent, int level) {
    for (const auto& item : parent.children) {
      out += std::string(static_cast<std::size_t>(level) * 2, ' ') + item->label + " " + std::to_string(item->image) +
             " " + std::to_string(item->id) + (tree.Selected() == item.get() ? " *" : "") + "\n";
      walk(*item, level + 1);
    }
  };
  walk(tree.Root(), 0);
  return out;
}

// Counts the levels below an item: 0 without children, so for the tree's root it is the number of
// visible levels.
std::size_t Depth(const CCategoryTree::Item& item) {
  std::size_t deepest = 0;
  for (const auto& child : item.children) deepest = std::max(deepest, 1 + Depth(*child));
  return deepest;
}

TEST(BandToolBar, TreeFillNestsEntriesUnderTheNoCategoryRoot) {
  ScriptedProgram program;
  // An entry counts only when closed by "##", so "sans fin" is dropped. The kind ends at the first
  // "::" and the identifier follows the last one, so "CAT::A::B::6" is named "A::B". In the
  // expected trees CAT entries have image 0 and QRY entries image 9.
  program.topics = {{0, "CAT::Animaux::3##QRY::Recherche oiseaux::4##CAT::sans fin"},
                    {3, "CAT::Oiseaux::5##CAT::A::B::6##"},
                    {4, ""},
                    {5, ""},
                    {6, ""}};
  struct Case {
    int chosen;
    std::string tree;
  } cases[] = {
      {0,
       "No Category profiling 11 0\nAnimaux 0 3\n  Oiseaux 0 5\n  A::B 0 6\nRecherche oiseaux 9 4\n"},
      // With a chosen category every new item becomes the selected one: the last.
      {5,
       "No Category profiling 11 0\nAnimaux 0 3\n  Oiseaux 0 5\n  A::B 0 6\nRecherche oiseaux 9 4 *\n"},
  };
  for (const Case& c : cases) {
    RecordingView view;
    CBandToolBarCtrl bar(program, view, State(c.chosen, ""), nullptr);
    bar.FillCategoryTree(0, bar.Tree().Root());
    // With category 5 chosen, the selection still ends on "Recherche oiseaux" and not on item 5.
    // That also shows the order of insertion: the sons of Animaux go in before its next sibling.
    EXPECT_EQ(Dump(bar.Tree()), c.tree);
  }
}

TEST(BandToolBar, TreeFillAlwaysEnds) {
  struct Case {
    const char* name;
    std::function<void(ScriptedProgram&)> script;
    // In the first case "##" cuts the text into "CAT::a" and "b::8", two items beside the root
    // entry. Neither is filled, or unknownTopics would add a level. In the cycle, A, B and "A
    // again" are added, but the last repeats identifier 3 from above it and gets no sons, which
    // makes 4 items on 3 levels.
    std::size_t items;  // in the tree, the root entry included
    std::size_t depth;
  } cases[] = {
      {"a name holding ## reads as identifier 0",
       [](ScriptedProgram& p) { p.topics = {{0, "CAT::a##b::8##"}}; p.unknownTopics = "CAT::x::9##"; }, 3, 1},
      {"identifier 0 is never filled below",
       [](ScriptedProgram& p) { p.topics = {{0, "CAT::Zero::0##"}}; }, 2, 1},
      {"a cycle stops at the identifier already above",
       [](ScriptedProgram& p) { p.topics = {{0, "CAT::A::3##"}, {3, "CAT::B::5##"}, {5, "CAT::A again::3##"}}; }, 4, 3},
      {"an unknown identifier lists the top level again",
       [](ScriptedProgram& p) { p.topics = {{0, "CAT::A::3##"}, {3, "CAT::Gone::99##"}}; p.unknownTopics = "CAT::A::3##"; },
       4, 3},
      {"65 levels stop at 64",
       [](ScriptedProgram& p) { for (int i = 0; i <= 80; ++i) p.topics[i] = "CAT::L::" + std::to_string(i + 1) + "##"; },
       1 + yvband::kMaxTreeDepth, yvband::kMaxTreeDepth},
      {"an ever-growing tree stops at the entry cap",
       [](ScriptedProgram& p) {
         // every identifier has ten sons with fresh identifiers
         p.unknownTopics.clear();
         for (int id = 0; id < 20000; ++id) {
           std::string t;
           // The sons of n are 10n+1 to 10n+10, so no two parents share one: 0 has 1 to 10, and 1
           // has 11 to 20. No identifier repeats, so the check for cycles cannot end this fill.
           for (int k = 1; k <= 10; ++k) t += "CAT::n::" + std::to_string(id * 10 + k) + "##";
           p.topics[id] = t;
         }
       },
       yvband::kMaxTreeEntries, 0},
  };
  for (const Case& c : cases) {
    ScriptedProgram program;
    c.script(program);
    RecordingView view;
    CBandToolBarCtrl bar(program, view, State(0, ""), nullptr);
    bar.FillCategoryTree(0, bar.Tree().Root());
    EXPECT_EQ(bar.Tree().Count(), c.items) << c.name;
    const CCategoryTree& tree = bar.Tree();
    // Zero means that the depth is not compared, as in the case that ends at the entry cap.
    if (c.depth != 0) {
      EXPECT_EQ(Depth(tree.Root()), c.depth) << c.name;
    }
  }
}

TEST(BandToolBar, TreeWithoutTheProgramHoldsOnlyNoCategory) {
  ScriptedProgram program;
  program.running = false;
  program.topics = {{0, "CAT::A::3##"}};
  RecordingView view;
  view.answer = false;
  CBandToolBarCtrl bar(program, view, State(0, ""), nullptr);
  bar.FillCategoryTree(0, bar.Tree().Root());
  EXPECT_EQ(Dump(bar.Tree()), "No Category profiling 11 0\n");
  // The program is registered but not running, so the user is asked, and the refusal leaves only
  // the fixed entry. One fill must ask no more than once.
  EXPECT_EQ(view.questions.size(), 1u);
}

// ---------------------------------------------------------------------------
// The program link

TEST(BandToolBar, AttachProgramAsksStartsOrReports) {
  // The view records a question as caption, colon and text, so the expected string is put together
  // the same way.
  const std::string question = std::string(yvband::kLaunchCaption) + ": " + yvband::kLaunchQuestion;
  struct Case {
    const char* name;
    bool registered, running, startWorks;
    std::optional<bool> answer;
    bool attached;
    std::vector<std::string> calls;
    std::vector<std::string> statuses;
    std::size_t questions;
  } cases[] = {
      {"not startable", false, false, true, true, false, {}, {yvband::kString103}, 0},
      {"running", true, true, true, std::nullopt, true, {"SetVisible(true)"}, {}, 0},
      {"OK starts it", true, false, true, true, true, {"StartProgram", "SetVisible(true)"}, {}, 1},
      {"Cancel", true, false, true, false, false, {}, {}, 1},
      {"no answer", true, false, true, std::nullopt, false, {}, {}, 1},
      {"start failing", true, false, false, true, false, {"StartProgram"}, {yvband::kString103}, 1},
  };
  for (const Case& c : cases) {
    ScriptedProgram program;
    program.registered = c.registered;
    program.running = c.running;
    program.startWorks = c.startWorks;
    RecordingView view;
    view.answer = c.answer;
    CBandToolBarCtrl bar(program, view, State(0, ""), nullptr);
    yvband::CAppDispatchDriver driver(program);
    // The driver starts empty and may hold the program only when attaching succeeds. An
    // unregistered program is reported without a question, although this case has an OK ready. A
    // refusal or a missing answer leaves no status, while a failed start reports kString103.
    EXPECT_EQ(bar.AttachProgram(driver, true, true), c.attached) << c.name;
    EXPECT_EQ(driver.IsAttached(), c.attached) << c.name;
    EXPECT_EQ(program.calls, c.calls) << c.name;
    EXPECT_EQ(view.statuses, c.statuses) << c.name;
    EXPECT_EQ(view.questions.size(), c.questions) << c.name;
    if (c.questions != 0) {
      EXPECT_EQ(view.questions[0], question);
    }
  }
}

TEST(BandToolBar, DriverThatHoldsNothingDoesNothing) {
  ScriptedProgram program;
  program.topics = {{0, "CAT::A::3##"}};
  // The program is running but was never attached to this driver, so the calls must return false
  // or empty text without reaching the bus.
  yvband::CAppDispatchDriver driver(program);
  BandFrame page = Page({});
  EXPECT_FALSE(driver.SetVisible(true));
  EXPECT_FALSE(driver.AddHtmlDoc(page, 3));
  EXPECT_EQ(driver.GetTopics(0), "");
  EXPECT_EQ(driver.GetItemProfile(3), "");
  EXPECT_TRUE(program.calls.empty());
  // Needs its own counter, because the scripted program does not add GetTopics to calls.
  EXPECT_EQ(program.topicCalls, 0);
}

TEST(BandToolBar, CommandTable) {
  struct Case {
    int command;
    bool running;
    std::vector<std::string> calls;
    std::vector<std::string> statuses;
    bool allowAfter;
    bool home;
  } cases[] = {
      {yvband::kCmdRun, true, {"SetVisible(true)"}, {}, true, false},
      {yvband::kCmdMenuRun, false, {"StartProgram", "SetVisible(true)"}, {}, true, false},  // no question
      {yvband::kCmdAddPage, true, {"AddHtmlDoc(http://127.0.0.1/page.html,12)"}, {}, true, false},
      {yvband::kCmdMenuAddPage, true, {"AddHtmlDoc(http://127.0.0.1/page.html,12)"}, {}, true, false},
      {yvband::kCmdAddLinks, true, {"AddHtmlDocLinks(http://127.0.0.1/page.html,12)"}, {}, true, false},
      {yvband::kCmdMenuAddLinks, true, {"AddHtmlDocLinks(http://127.0.0.1/page.html,12)"}, {}, true, false},
      {yvband::kCmdAddPage, false, {}, {yvband::kString105}, true, false},  // Cancel
      {yvband::kCmdHighlight, true, {"GetItemProfile(12)"}, {}, true, false},
      {yvband::kCmdPopups, true, {}, {}, false, false},
      {yvband::kCmdMenuHome, true, {}, {}, true, true},
      {yvband::kCmdMenuHelp, true, {}, {}, true, false},
      {yvband::kCmdMenu, true, {}, {}, true, false},
      {12345, true, {}, {}, true, false},
  };
  for (const Case& c : cases) {
    ScriptedProgram program;
    program.running = c.running;
    RecordingView view;
    // A refusal is ready for each row. kCmdMenuRun still starts the stopped program, which proves
    // that it does not ask, while kCmdAddPage is held back by it and ends with kString105.
    view.answer = false;
    BandFrame page = Page({});
    CBandToolBarCtrl bar(program, view, State(12, ""), &page);
    bar.OnCommand(c.command);
    EXPECT_EQ(program.calls, c.calls) << c.command;
    EXPECT_EQ(view.statuses, c.statuses) << c.command;
    EXPECT_EQ(bar.State().allowPopups, c.allowAfter) << c.command;
    // The button shows that popups are blocked, so it is the reverse of the stored allowPopups
    // flag.
    EXPECT_EQ(bar.PopupButtonChecked(), !c.allowAfter) << c.command;
    EXPECT_EQ(view.home, c.home) << c.command;
  }

  // Adding without the program, and without a tab.
  ScriptedProgram gone;
  gone.registered = gone.running = false;
  RecordingView view;
  BandFrame page = Page({});
  CBandToolBarCtrl bar(gone, view, State(0, ""), &page);
  bar.OnCommand(yvband::kCmdAddPage);
  // Two reports in order: attaching fails first with kString103, then the add command gives its
  // own kString105. In the refused case of the table only the second appears.
  EXPECT_EQ(view.statuses, (std::vector<std::string>{yvband::kString103, yvband::kString105}));
  ScriptedProgram running;
  RecordingView noTab;
  CBandToolBarCtrl tabless(running, noTab, State(0, ""), nullptr);
  tabless.OnCommand(yvband::kCmdAddLinks);
  EXPECT_EQ(noTab.statuses, (std::vector<std::string>{yvband::kString105}));
  // The program is running here, so an empty list shows that a missing tab stops the command
  // before any call is recorded on the bus.
  EXPECT_TRUE(running.calls.empty());

  // The toggle twice comes back: blocking is off at first, on after one press.
  ScriptedProgram p;
  RecordingView v;
  CBandToolBarCtrl toggled(p, v, BandState(), nullptr);
  EXPECT_FALSE(toggled.PopupButtonChecked());
  toggled.OnCommand(yvband::kCmdPopups);
  EXPECT_TRUE(toggled.PopupButtonChecked());
  toggled.OnCommand(yvband::kCmdPopups);
  EXPECT_FALSE(toggled.PopupButtonChecked());
}

}  // namespace
