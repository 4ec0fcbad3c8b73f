/// @brief The extension's command data read into the band's structures.
///
/// The page's data comes from whatever site the tab shows: every count and
/// length is capped here (BandLimits.h) before anything is built or sent on
/// the bus.
#pragma once

#include <QJsonValue>
#include <optional>

#include "browserband/yvband/BandPage.h"

namespace yvband {

BandState ReadState(const QJsonValue& state);
/// The tab's page; none for null (no tab).
std::optional<BandFrame> ReadPage(const QJsonValue& page);

}  // namespace yvband
