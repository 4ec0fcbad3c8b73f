/// @brief The word lists of the peer messages: a profile's heaviest words, and their fields on the wire.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CPeerBodyReader;
class CPeerBodyWriter;
class CYVProfile;
class CYVWorkSpace;

/// Words a contact card or item details carry: a category's computed
/// profile keeps no more, and a body claiming more was not written by a
/// peer.
constexpr int kPeerProfileWords = 100;

/// The n heaviest words of the profile, heaviest first (equal weights in
/// the profile's order), spelled by the base's vocabulary, with their
/// weights, or each with the weight 1 when unitWeights is set. Nothing for
/// a null profile.
void HeaviestWords(CYVWorkSpace& base, CYVProfile* profile, int n, std::vector<std::string>& words,
                   std::vector<float>& weights, bool unitWeights = false);

/// A word count N4, then per word the word (TEXT+) and its weight (REAL),
/// at most maximum of them (the shorter list decides how many).
void writeWordList(CPeerBodyWriter& out, const std::vector<std::string>& words, const std::vector<float>& weights,
                   int maximum = kPeerProfileWords);
/// The same fields: false for a count above maximum or a field that does
/// not read. Each word is read before it is stored, so a large count sizes
/// nothing.
bool readWordList(CPeerBodyReader& in, std::vector<std::string>& words, std::vector<float>& weights,
                  int maximum = kPeerProfileWords);
