/// @brief The band's own texts: its English string table and its question.
#pragma once

namespace yvband {

/// String 103: the program can neither be found running nor started.
inline constexpr const char* kString103 =
    "The Yolvane Application seems to be not registered! Localize it and run it once manually!";
/// String 105: the page could not be handed to the program.
inline constexpr const char* kString105 = "Can't add this page to the Yolvane Current Base!";
/// The question asked before the band starts the program.
inline constexpr const char* kLaunchQuestion =
    "You must first launch Yolvane before carrying out this operation ! \nDo you want to launch Yolvane?";
inline constexpr const char* kLaunchCaption = "Yolvane";

/// The root entry of the category tree.
inline constexpr const char* kNoCategoryEntry = "XXX::No Category profiling::0";

}  // namespace yvband
