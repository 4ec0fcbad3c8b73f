/// @brief The one spelling of a login on the peer network, "YV-<community>/<uid>", and its one reader.
#pragma once

#include <cstdint>

#include "net/base/String.h"

namespace xnf::framework {

/// A user's login is "YV-", its community, "/" and its user id in decimal.
/// The server compares logins as bytes and the plug-in reads the id out of
/// them: were "YV-lab/02" or "YV-lab/2 " read as uid 2, a login the server
/// counts as nobody's would speak as user 2. So there is one spelling and
/// one reader, which the server's join check, the Router and the plug-in's
/// component all use, and every other spelling is no user's.
class PeerName {
 public:
  /// The most bytes of a community: what the server accepts for its own.
  static constexpr std::int32_t kMaxCommunityBytes = 32;
  /// User ids are positive and fit the plug-in's signed 32-bit fields.
  static constexpr std::uint32_t kMaxUid = 0x7FFFFFFFu;

  /// "YV-" + community + "/" + uid in decimal.
  static xnf::base::String make(const xnf::base::String& community, std::uint32_t uid);
  /// True when the login is spelled exactly so: a community of 1 to
  /// kMaxCommunityBytes bytes, none of them "/", a blank or a control byte,
  /// and a uid of 1 to kMaxUid in decimal digits without a sign or a
  /// leading zero. The parts are set only then.
  static bool parse(const xnf::base::String& login, xnf::base::String& community, std::uint32_t& uid);
  /// A community parse accepts.
  static bool isCommunity(const xnf::base::String& community);
};

}  // namespace xnf::framework
