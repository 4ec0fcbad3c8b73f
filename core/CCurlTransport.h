/// @brief CCurlTransport: HTTP and HTTPS over libcurl with the reader's
/// connection settings.
#pragma once

#include "core/CHttpTransport.h"

#include <string>

class CCurlTransport : public CHttpTransport {
 public:
  struct Settings {
    /// Time allowed to connect, and how often and how long apart a failed
    /// connection is tried again.
    long nConnectTimeoutMs = 40000;
    int nConnectRetries = 2;
    long nRetryDelayMs = 1000;
    /// A transfer slower than nLowSpeedBytes per second for nLowSpeedSeconds
    /// is abandoned: a server that trickles must not hold a worker for ever.
    long nLowSpeedBytes = 1;
    long nLowSpeedSeconds = 60;
    /// Redirections followed before the request fails.
    long nMaxRedirects = 10;
    /// Certificates to trust instead of the system's (tests); empty for the system's.
    std::string strCAFile;
  };

  /// Longest part (host, port, user name, password, path) of a POST address.
  static constexpr std::size_t kMaxAddressPart = 255;

  CCurlTransport();
  explicit CCurlTransport(Settings settings);

  /// GET or POST with the system's proxy settings (from the environment) and
  /// no agent name of its own; redirections followed; only http and https,
  /// with certificate and host checking on.
  bool Perform(const CHttpRequest& request, CHttpAnswer& answer) override;

  /// The transport the reader uses unless one is set.
  static CCurlTransport& Default();

 private:
  Settings m_settings;
};
