/// @brief The English and French stop words: words dropped from a document's
/// text before it is profiled.
#pragma once

#include <span>
#include <string_view>

/// True when length is below 3, or when word (length bytes, ending with a
/// zero byte) equals one of the English stop words, byte for byte: lower
/// case only, no prefixes, no folding of accents.
bool IsEnglishStopWord(const char* word, int length);
/// The same with the French stop words (ISO 8859-1 bytes).
bool IsFrenchStopWord(const char* word, int length);
/// IsEnglishStopWord or IsFrenchStopWord, in one look-up.
bool IsStopWord(const char* word, int length);

/// The lists themselves, in byte order.
std::span<const std::string_view> EnglishStopWords();
std::span<const std::string_view> FrenchStopWords();
