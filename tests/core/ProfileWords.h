/// @brief Profiles written and read as words and weights, for the tests.
#pragma once

#include "core/CYVProfile.h"

#include <map>
#include <string>

namespace yvtest {

using Weights = std::map<std::string, int>;

/// Puts the words, with their weights, into the profile (through the vocabulary).
inline void FillProfile(CYVTrie& trie, CYVProfile* p, const Weights& words) {
  for (const auto& [word, weight] : words) {
    std::string w = word;
    p->m_map.SetAt(trie.AddWord(w), weight);
  }
}

/// The profile spelled out.
inline Weights ReadProfile(CYVTrie& trie, CYVProfile* p) {
  Weights out;
  for (const auto& [node, weight] : p->m_map) {
    std::string word;
    trie.GetAt(node, word);
    out[word] = weight;
  }
  return out;
}

}  // namespace yvtest
