/// @brief CHttpTransport: what the document reader needs of HTTP, behind an
/// interface so that tests can replace the network.
#pragma once

#include <cstddef>
#include <string>

/// One request: a GET, or a POST of a form-encoded body.
struct CHttpRequest {
  bool bPost = false;
  /// The full address, scheme included ("http://..." or "https://...").
  std::string strURL;
  /// POST only: the body, sent as application/x-www-form-urlencoded.
  std::string strBody;
};

/// Why a request got no answer.
enum class EHttpFailure {
  kNone,
  kBadAddress,    ///< the address cannot be split or names no http(s) resource
  kHostNotFound,  ///< the host's name does not resolve
  kRefused,       ///< nothing listens there
  kTimedOut,      ///< no connection or no answer in time
  kOther,         ///< a broken transfer, or anything else
};

/// Receives the answer of a request.
class CHttpAnswer {
 public:
  virtual ~CHttpAnswer() = default;
  /// No answer came (Perform answers false): why, as far as the transport
  /// knows. Called once, after the last try.
  virtual void NoAnswer(EHttpFailure /*why*/) {}
  /// The head of the final answer (after redirections) has arrived: its
  /// status and its Content-Type value as sent (empty when there is none).
  /// Called at most once, before any Body.
  virtual void Opened(long status, const std::string& contentType) = 0;
  /// A piece of the body. False stops reading: the request then ends as
  /// answered, with what was read so far.
  virtual bool Body(const char* data, std::size_t size) = 0;
};

class CHttpTransport {
 public:
  virtual ~CHttpTransport() = default;
  /// Performs the request. True when an answer came (Opened was called and
  /// the body was read to its end or until Body said stop); false when no
  /// answer came or the transfer failed (no connection, a time-out, an
  /// address that cannot be split, a broken transfer). An exception thrown
  /// by Opened or Body ends the request and reaches the caller.
  virtual bool Perform(const CHttpRequest& request, CHttpAnswer& answer) = 0;
};
