/// @brief The extension's command data read into the band's structures.
///
/// The page's data comes from whatever site the tab shows: every count and
/// length is capped here (BandLimits.h) before anything is built or sent on
/// the bus.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <cstddef>
#include <optional>
#include <vector>

#include "browserband/yvband/BandPage.h"

namespace yvband {

BandState ReadState(const QJsonValue& state);
/// The tab's page; none for null (no tab).
std::optional<BandFrame> ReadPage(const QJsonValue& page);

/// Sentences first, first + 1, ... of one document of a highlight, as the
/// page sends them apart from the command.
struct SentenceBatch {
  int frameId = 0;
  std::size_t first = 0;
  std::vector<BandSentence> sentences;
  bool end = false;  // the page sends no more for this document
};
SentenceBatch ReadSentenceBatch(const QJsonObject& message);

}  // namespace yvband
