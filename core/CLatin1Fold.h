/// @brief CLatin1Fold: what a character becomes in the model's ISO 8859-1
/// text, and the character references of markup decoded through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// The model's text is Latin-1 (the base file, the vocabulary and the peers'
/// messages depend on it). Every character that comes from outside, decoded
/// from a document's bytes or named by a character reference, reaches it
/// through FormOf, so that both roads give the same text:
/// - a Latin-1 character is itself, except the no-break space and the C1
///   controls (blanks) and the soft hyphen (nothing: it lies inside a word);
/// - typographic punctuation takes its plain form (dashes "-", quotes ' and
///   ", the ellipsis "...", every space a blank);
/// - a letter or digit outside Latin-1 takes its base letters where it has
///   some ("oe" for U+0153, "l" for U+0142, "e" for U+1EBF);
/// - a format character (zero-width joiners and spaces, marks of direction)
///   is dropped, and a combining mark accents the letter before it when the
///   pair is a Latin-1 letter, or is dropped: neither cuts its word;
/// - anything else is a blank, so that no word is glued to its neighbour.
/// The plain forms come from ICU's Latin-ASCII transliteration and its
/// character properties; each block of 256 code points is worked out once,
/// when a character of it is first met.
class CLatin1Fold {
 public:
  /// What a character becomes: size bytes, or, for a combining mark, nothing
  /// of its own.
  struct Form {
    std::uint8_t size = 0;
    bool combining = false;
    char bytes[3] = {};
  };

  /// The longest character reference looked for: "&" + the longest name of
  /// the HTML set (32 with its ";"), or a number of up to 8 digits after
  /// "&#x". Anything longer is no reference.
  static constexpr std::size_t kLongestReference = 33;

  /// The form of a code point; one that is no character (a surrogate, beyond
  /// U+10FFFF) is a blank. Usable from any thread.
  static const Form& FormOf(char32_t cp);
  /// Appends the form of cp. A combining mark changes the Latin-1 letter that
  /// ends out into the accented one when there is such a Latin-1 letter,
  /// and is dropped otherwise.
  static void Append(std::string& out, char32_t cp);

  /// The character reference that begins with the "&" at text[at]: its
  /// length (0 when none begins there) and its one or two code points
  /// (second 0 when one). References are the named ones of the whole HTML
  /// set, and decimal ("&#233;") and hexadecimal ("&#xE9;") numbers, each
  /// ended by ";". A number that names no character or a control is a
  /// blank; one from 128 to 159 is read as windows-1252, as browsers do.
  /// The four capitals of the filter's own table (\xC8 \xC9 \xCA \xCE, by name
  /// or number) give their small letters, as that table always has.
  static std::size_t MatchReference(std::string_view text, std::size_t at, char32_t (&cps)[2]);
  /// Replaces every character reference of the text by its characters'
  /// forms, in one pass (what a reference gives is not read again).
  static void DecodeReferences(std::string& text);
};
