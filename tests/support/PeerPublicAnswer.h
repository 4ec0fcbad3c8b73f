/// @brief A peer's answer of the sons of one of its public categories, as
/// the peer plug-in hands it to the window that asked.
#pragma once

#include "pluginapi/CPeerPublicMessage2.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

/// The sons as (identifier, type, has sons, name) each.
inline CPeerPublicMessage2 PeerPublicAnswer(std::uint32_t sender, std::uint32_t category,
                                            const std::vector<std::tuple<std::uint32_t, int, int, std::string>>& sons) {
  CPeerPublicMessage2 record;
  record.m_nSenderUID = sender;
  record.m_nCategoryID = category;
  for (const auto& [id, type, hasSons, name] : sons) {
    record.m_arSonIDs.push_back(id);
    record.m_arSonTypes.push_back(static_cast<std::uint32_t>(type));
    record.m_arSonHasSons.push_back(hasSons);
    record.m_lstSonNames.push_back(name);
  }
  record.m_nSons = static_cast<std::int32_t>(sons.size());
  return record;
}
