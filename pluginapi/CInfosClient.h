/// @brief CInfosClient: the local user's record (identity, profile texts,
/// publication flags and the state of the last request to the central
/// server), kept in the settings section "User Login".
///
/// The program owns one record and hands it to the peer plug-in, which reads
/// its fields directly and writes only m_nRequestStatus, m_nUID, m_bRestored
/// and the thirteen restorable texts, under the request event's guard
/// (platform/RequestEvent.h). The member list is part of the contract between
/// the program and the plug-in: keep the order and the types.
#pragma once

#include <cstdint>
#include <string>

class CInfosClient {
 public:
  /// A new record: remember the password and show the pseudonym by default.
  CInfosClient() = default;

  /// Reads the 25 values of "User Login". The password comes from the
  /// secret store (yv::ReadProtected); a value of an earlier version (the
  /// scrambled form) is unscrambled and, when a store is available, moved
  /// into it. Always true.
  bool LoadFromRegistry();
  /// Writes the same 25 values. The password goes to the secret store
  /// (yv::WriteProtected), never to the settings file; false when it could
  /// not be protected (the 24 other values are written all the same).
  bool SaveToRegistry();

  /// The scrambled form of earlier versions: each byte's complement written
  /// bit by bit from bit 0, a run of 1-bits as its length (1 to 8), a 0-bit
  /// as "0". Only read, to move an old password into the secret store.
  static std::string ScramblePassword(const std::string& password);
  /// Back from the scrambled form; other characters add no bits and a
  /// trailing partial byte is dropped.
  static std::string UnscramblePassword(const std::string& stored);

  std::uint32_t m_nUID = 0;   ///< given by the central server; 0 = not registered
  std::int32_t m_nSpeed = 0;  ///< connection type chosen on the options' user page
  std::string m_strEmail;
  std::string m_strPassword;  ///< in clear in memory only
  std::string m_strLogin;     ///< also the pseudonym on the peer network
  std::string m_strUserInfo;
  // Publication flags of the profile texts (0 or 1).
  std::int32_t m_bAddress = 0;  ///< stored as "bAdress"
  std::int32_t m_bCompany = 0;
  std::int32_t m_bName = 0;
  std::int32_t m_bPhone = 0;
  std::int32_t m_bWeb = 0;
  std::int32_t m_bResume = 0;
  std::string m_strAddress;
  std::string m_strCity;
  std::string m_strCompany;
  std::string m_strCountry;
  std::string m_strGroup;  ///< the user's community, part of the peer name
  std::string m_strPhone;
  std::string m_strWeb;
  std::string m_strZip;
  std::string m_strFirstName;
  std::string m_strLastName;
  std::int32_t m_bLoginAtStart = 1;  ///< no login dialog at start-up
  std::int32_t m_bEmail = 0;
  std::int32_t m_bPseudo = 1;
  /// Result of the last request to the central server (not stored): -2 no
  /// answer (preset by the program), 0 refused, 1 accepted.
  std::int32_t m_nRequestStatus = 0;
  /// The password before the user's last change (not stored).
  std::string m_strOldPassword;
  /// The central server's address (kept in "P2P" "MainP2PNode").
  std::string m_strServer;
  /// Filled from the central server since the program started (not stored).
  bool m_bRestored = false;
  /// A stored password was read by LoadFromRegistry (not stored). Without
  /// it there is nothing to check a typed password against.
  bool m_bPasswordKnown = false;
};
