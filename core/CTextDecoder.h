/// @brief CTextDecoder: the one step from the bytes of a document to the
/// model's ISO 8859-1 text: its character set found, its characters
/// converted and folded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Every road that brings outside text into the model (downloaded pages,
/// local files, the converters' output) goes through Decode once, before
/// the text is parsed, so that a page reads the same whichever way it came.
///
/// The character set is, in this order: the one given (the HTTP answer's
/// Content-Type charset), a byte-order mark, the document's own declaration
/// (markup only: <meta charset>, <meta http-equiv="Content-Type">, the XML
/// declaration), UTF-8 when the bytes are valid UTF-8, else windows-1252.
/// A name the converters do not know counts as no name. A document's own
/// declaration names a set only with a label of the WHATWG Encoding standard
/// (cp037 or UTF-7 would turn its text into junk), read as browsers read it:
/// UTF-16 as UTF-8, since the declaration was read in ASCII. "ISO-8859-1" and
/// "US-ASCII" are read as windows-1252, their superset, as browsers do: pages
/// that say so use its quotes and dashes. The characters are ICU's: its
/// converters for every set but UTF-8 (a single-byte set's table taken from
/// its converter once), and for UTF-8 its decoding, with a fast path of our
/// own for ASCII and Latin-1 letters only, eight bytes at a time. Each
/// character then takes its form in the model (CLatin1Fold), so nothing
/// outside Latin-1 glues two words together or cuts one in two. The text is
/// decoded over its own bytes while it is no longer than they are.
class CTextDecoder {
 public:
  /// Where a document's own declaration is looked for: its head. Browsers
  /// look at 1024 bytes; some heads hold long comments or scripts first.
  static constexpr std::size_t kDeclarationBytes = 4096;
  /// A NUL byte in this first block marks bytes that are not text (images,
  /// archives, programs); text in UTF-16 or UTF-32 is excepted.
  static constexpr std::size_t kBinaryProbeBytes = 1024;

  /// The charset parameter of a Content-Type value ("text/html;
  /// charset=UTF-8" gives "UTF-8"), unquoted; "" when there is none.
  static std::string CharsetOfContentType(std::string_view contentType);
  /// The character set the document declares in its first
  /// kDeclarationBytes, as written; "" when it declares none.
  static std::string DeclaredCharset(std::string_view text);
  /// The character set the bytes are read in, as the converters name it
  /// ("UTF-8", "windows-1252", "UTF-16LE", ...). given may be empty.
  static std::string ChooseCharset(std::string_view bytes, std::string_view given, bool markup);
  /// Whether the bytes are plainly not text in that character set.
  static bool LooksBinary(std::string_view bytes, std::string_view charset);

  /// Turns the document's bytes into the model's text, in place. False (the
  /// text left as it is) when they are plainly not text. charsetUsed, when
  /// given, receives the character set they were read in.
  static bool Decode(std::string& text, std::string_view given, bool markup, std::string* charsetUsed = nullptr);
  /// Converts text known to be in that character set (a converter's output),
  /// in place. An unknown set is read as windows-1252.
  static void Convert(std::string& text, std::string_view charset);
};
