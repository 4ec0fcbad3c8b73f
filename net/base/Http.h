/// @brief The small HTTP pieces of the tunnel and of CONNECT: parsers, builders, the header read.
#pragma once

#include <cstdint>

#include "net/base/ReadExactly.h"
#include "net/base/String.h"

namespace xnf::base::http {

/// Largest header read, its terminator included: a peer that never ends
/// its header must not make the reader grow without bound.
constexpr std::int32_t kMaximumHeaderLength = 512000;
/// The client name every request carries; it travels on the wire as the
/// network has always sent it.
constexpr const char* kUserAgent = "Mozilla/4.0";
constexpr const char* kContentType = "application/binary";

/// The code of a response's status line: the second of at least three
/// words of the first line. A header without a line feed, or a status line
/// of fewer than three words (a missing reason phrase too), raises EParser.
std::int32_t statusCode(const String& header);

/// True, with the value filled, when a line of the header starts with the
/// name followed by a colon (spaces around the name and the value are
/// dropped). With ignoreCase the name is given in lower case and matches
/// in any case. The name must open its line: "X-Content-Length" is not
/// "Content-Length".
bool headerValue(const String& header, const String& name, String& value, bool ignoreCase);

/// The Content-Length value. Missing, negative, not a plain decimal
/// number, or above 2^31-1: EParser, since a body of unknown or absurd
/// length would lose the framing of every later message.
std::int32_t contentLength(const String& header);

/// Reads a header up to and including the blank line that ends it, and
/// not one byte further, so that the body stays in the source. No
/// terminator within kMaximumHeaderLength bytes raises EParser. Exceptions
/// of the source pass through.
void readHeader(const ReadExactly& read, String& header);

/// A request with the body: "<method> http://<host><path> HTTP/1.1", the
/// extra lines, Host, then Content-Type and Content-Length only for a body
/// that is not empty, User-Agent, Connection, Cache-control and Pragma. A
/// length of -1 takes the body as a NUL-terminated text.
String request(const String& host, const void* body, std::int32_t length, const String& method = "POST",
               const String& path = "/", const String& extraLines = "", const String& contentType = kContentType);

/// A response with the body: "HTTP/1.1 <status><reason>", the extra lines,
/// then, for a body that is not empty, Content-type, Content-length,
/// Cache-control and Pragma. Reasons exist for 200, 400, 401 and 404.
String response(std::int32_t status, const void* body, std::int32_t length, const String& extraLines = "",
                const String& contentType = kContentType);

/// The CONNECT request of an HTTP proxy, with a Basic authorisation line
/// when the user is not empty.
String connectRequest(const String& host, const String& user, const String& password);

}  // namespace xnf::base::http
