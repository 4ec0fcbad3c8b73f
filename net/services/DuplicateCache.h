/// @brief The Router's memory of recent messages, so that a node handles each message once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/base/User.h"

namespace xnf::framework {

/// Two fixed tables of {sender, 64-bit stamp value}, each written in a
/// ring: the last messages seen, and per sender the highest stamp seen.
/// Memory stays bounded however many messages pass. A stamp value is the
/// time in milliseconds in the high half and the count in the low half,
/// compared as an unsigned number.
class DuplicateCache {
 public:
  static constexpr std::size_t kMessages = 1000;
  static constexpr std::size_t kSenders = 200;

  DuplicateCache(std::size_t messages = kMessages, std::size_t senders = kSenders);

  /// True for a message not seen before, which is recorded.
  bool isNew(const xnf::base::User& sender, std::uint64_t stamp);
  /// What isNew would answer false for, without recording anything.
  bool seen(const xnf::base::User& sender, std::uint64_t stamp) const;

 private:
  struct Entry {
    xnf::base::User user;
    std::uint64_t stamp = 0;
  };

  /// A ring whose write position moves one entry on after each write.
  struct Table {
    explicit Table(std::size_t size) : entries(size) {}
    /// Index of the entry that matches, searched from the entry before the
    /// write position backwards, wrapping; entries.size() when none does.
    template <class Match>
    std::size_t find(Match match) const;
    void write(const xnf::base::User& user, std::uint64_t stamp);

    std::vector<Entry> entries;
    std::size_t position = 0;
  };

  /// Looks the pair up among the recent messages; records it when absent.
  bool recordMessage(const xnf::base::User& sender, std::uint64_t stamp);

  Table m_messages;
  Table m_senders;
};

}  // namespace xnf::framework
