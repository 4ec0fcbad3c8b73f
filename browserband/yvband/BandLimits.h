/// @brief Caps on what the band takes from the page and sends to the browser.
///
/// The page's data comes from whatever site the tab shows, so every count and
/// length is bounded here before anything is built, matched or sent on the bus.
#pragma once

#include <cstddef>

namespace yvband {

/// A native message from the browser may announce up to 4 GB; a page with
/// 10 MB of text and its word steps stays far below this.
inline constexpr std::size_t kMaxIncomingMessage = 64u * 1024 * 1024;
/// The browser drops the connection of a host whose message exceeds 1 MB.
inline constexpr std::size_t kMaxOutgoingMessage = 1024u * 1024;
/// Room kept for the envelope of a batch of marks or of a tree answer.
inline constexpr std::size_t kMessageBudget = 768u * 1024;

/// Frames of one tab, all levels together, and how deep they nest; real
/// framesets hold a handful.
inline constexpr std::size_t kMaxFrames = 256;
inline constexpr std::size_t kMaxFrameDepth = 16;
/// Links handed to the program for one document.
inline constexpr std::size_t kMaxAnchors = 10000;
/// An address longer than this is not one the program could download; such
/// links are dropped rather than cut into a wrong address.
inline constexpr std::size_t kMaxUrlLength = 8192;
/// Titles are cut to this many bytes.
inline constexpr std::size_t kMaxTitleLength = 4096;
/// Sentences read from one document (10 MB of ordinary text).
inline constexpr std::size_t kMaxSentences = 100000;
/// Word steps of one sentence; the rest of a longer one is left unmarked.
inline constexpr std::size_t kMaxSteps = 4096;
/// A step longer than this (a long run of letters without a break) is never
/// a profile word or a keyword: it is neither matched nor marked.
inline constexpr std::size_t kMaxStepLength = 1024;

/// The category tree: entries in all, and levels below the root. A name
/// holding "::" or "##", or an identifier that names no item, makes the
/// program list the top level again, so the fill must be bounded.
inline constexpr std::size_t kMaxTreeEntries = 10000;
inline constexpr std::size_t kMaxTreeDepth = 64;

/// Texts from the program shown in the popup (a status text, the collected
/// keywords) are cut to this many bytes.
inline constexpr std::size_t kMaxShownText = 64u * 1024;

}  // namespace yvband
