/// @brief One user of the stand-in server's registry, and what a request to the registry comes to.
#pragma once

#include <cstdint>
#include <string>

#include "central/PasswordHash.h"

namespace yvcentral {

/// Texts are the Latin-1 bytes the plug-in sent. The password is kept only
/// as its hash.
struct RegisteredUser {
  /// Handed out from 1 upwards, never reused.
  std::uint32_t uid = 0;
  /// Unique among the users.
  std::string login;
  std::string email;
  PasswordHash password;
  std::uint32_t speed = 0;
  // The ten profile texts.
  std::string firstName;
  std::string lastName;
  std::string company;
  std::string address;
  std::string zip;
  std::string city;
  std::string country;
  std::string web;
  std::string phone;
  std::string userInfo;
  /// The community, part of the user's peer name.
  std::string group;
  /// Where the last wake-up came from (kept for the record: an address
  /// proves nothing), and the size of its base.
  std::string ip;
  std::uint32_t documents = 0;
  /// Woken and not asleep since.
  bool woken = false;

  /// "YV-" + group + "/" + uid: the login of the user's node.
  std::string peerName() const { return "YV-" + group + "/" + std::to_string(uid); }
};

/// The answer to one request: its kind (YVSRV_...) and what it carries.
struct RegistryAnswer {
  std::uint8_t kind = 0;
  /// REGISTERED and MY_INFOS.
  std::uint32_t uid = 0;
  /// REGISTERED: what the node presents on its join (JoinProofs).
  std::string proof;
  /// MY_INFOS.
  RegisteredUser record;
  /// STATS.
  std::uint32_t users = 0;
  std::uint32_t online = 0;
  std::uint32_t documents = 0;
  /// ERROR.
  std::string error;
};

}  // namespace yvcentral
