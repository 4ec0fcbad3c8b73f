/// @brief The one spelling of a login on the peer network, "YV-<community>/<uid>", and its one reader.
#include "net/services/PeerName.h"

#include <string>

namespace xnf::framework {

using xnf::base::String;

namespace {

constexpr const char kPrefix[] = "YV-";
constexpr std::int32_t kPrefixBytes = 3;
/// Digits of the largest uid: no more are ever read.
constexpr std::int32_t kMaxUidDigits = 10;

}  // namespace

String PeerName::make(const String& community, std::uint32_t uid) {
  const std::string digits = std::to_string(uid);
  return String(kPrefix) + community + "/" + String(digits.data(), static_cast<std::int32_t>(digits.size()));
}

bool PeerName::isCommunity(const String& community) {
  if (community.length() < 1 || community.length() > kMaxCommunityBytes) return false;
  for (std::int32_t i = 0; i < community.length(); ++i) {
    const auto byte = static_cast<unsigned char>(community[i]);
    if (byte <= 0x20 || byte == 0x7F || byte == '/') return false;
  }
  return true;
}

bool PeerName::parse(const String& login, String& community, std::uint32_t& uid) {
  // Nothing longer is a user's: a login of megabytes is not copied to say so.
  if (login.length() > kPrefixBytes + kMaxCommunityBytes + 1 + kMaxUidDigits) return false;
  if (login.length() <= kPrefixBytes || login.substr(0, kPrefixBytes) != String(kPrefix)) return false;
  const std::int32_t slash = login.findChar('/', kPrefixBytes);
  if (slash < 0) return false;
  const String named = login.substr(kPrefixBytes, slash - kPrefixBytes);
  if (!isCommunity(named)) return false;
  const std::int32_t first = slash + 1;
  const std::int32_t digits = login.length() - first;
  if (digits < 1 || digits > kMaxUidDigits || login[first] == '0') return false;
  std::uint64_t value = 0;
  for (std::int32_t i = first; i < login.length(); ++i) {
    const char c = login[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > kMaxUid) return false;
  community = named;
  uid = static_cast<std::uint32_t>(value);
  return true;
}

}  // namespace xnf::framework
