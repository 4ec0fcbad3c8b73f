/// @brief The word lists of the peer messages: a profile's heaviest words, and their fields on the wire.
#include "peerseek/PeerWords.h"

#include <algorithm>
#include <mutex>

#include "core/CYVProfile.h"
#include "core/CYVWorkSpace.h"
#include "peerseek/CPeerBodyReader.h"
#include "peerseek/CPeerBodyWriter.h"

void HeaviestWords(CYVWorkSpace& base, CYVProfile* profile, int n, std::vector<std::string>& words,
                   std::vector<float>& weights, bool unitWeights) {
  words.clear();
  weights.clear();
  if (profile == nullptr || n <= 0) return;
  // The words and their weights from one state of the profile.
  std::lock_guard lock(profile->m_hMutex);
  std::vector<_tagTIERDATA*> nodes(static_cast<std::size_t>(n), nullptr);
  profile->GetnMax(n, nodes.data());
  for (int i = 0; i < n; ++i) {
    _tagTIERDATA* const node = nodes[static_cast<std::size_t>(i)];
    if (node == nullptr) continue;
    std::string word;
    base.m_trie.GetAt(node, word);
    // A TEXT+ field cannot be empty: such a word would make every
    // receiver drop the whole body.
    if (word.empty()) continue;
    words.push_back(std::move(word));
    weights.push_back(unitWeights ? 1.0f : static_cast<float>(profile->GetCoord(node)));
  }
}

void writeWordList(CPeerBodyWriter& out, const std::vector<std::string>& words, const std::vector<float>& weights,
                   int maximum) {
  const std::size_t n = std::min({words.size(), weights.size(), static_cast<std::size_t>(std::max(maximum, 0))});
  out.writeN4(static_cast<std::int32_t>(n));
  for (std::size_t i = 0; i < n && out.ok(); ++i) {
    out.writeText(words[i]);
    out.writeReal(weights[i]);
  }
}

bool readWordList(CPeerBodyReader& in, std::vector<std::string>& words, std::vector<float>& weights, int maximum) {
  words.clear();
  weights.clear();
  std::int32_t count = 0;
  if (!in.readN4(count) || count > maximum) return false;
  for (std::int32_t i = 0; i < count; ++i) {
    std::string word;
    double weight = 0;
    if (!in.readTextPlus(word) || !in.readReal(weight)) return false;
    words.push_back(std::move(word));
    weights.push_back(static_cast<float>(weight));
  }
  return true;
}
