/// @brief The small HTTP pieces of the tunnel and of CONNECT: parsers, builders, the header read.
#include "net/base/Http.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "net/base/Exception.h"
#include "net/base/StringList.h"

namespace xnf::base::http {

namespace {

String trimmed(const String& text) {
  std::int32_t first = 0;
  std::int32_t last = text.length();
  while (first < last && text[first] == ' ') ++first;
  while (last > first && text[last - 1] == ' ') --last;
  return text.substr(first, last - first);
}

bool opensLine(const String& text, std::int32_t position) {
  return position == 0 || (position >= 2 && text[position - 2] == '\r' && text[position - 1] == '\n');
}

const char* reasonOf(std::int32_t status) {
  switch (status) {
    case 200:
      return " OK";
    case 400:
      return " Bad request";
    case 401:
      return " Unauthorized";
    case 404:
      return " Not found";
    default:
      return "";
  }
}

std::int32_t bodyLength(const void* body, std::int32_t length) {
  if (length >= 0) return length;
  return body != nullptr ? static_cast<std::int32_t>(std::strlen(static_cast<const char*>(body))) : 0;
}

}  // namespace

std::int32_t statusCode(const String& header) {
  const std::int32_t end = header.findChar('\n');
  if (end < 0) throw EParser();
  StringList words;
  header.substr(0, end).split(' ', words);
  if (words.size() < 3) throw EParser();
  return words[1].toInt();
}

bool headerValue(const String& header, const String& name, String& value, bool ignoreCase) {
  if (name.length() == 0) return false;
  const String text = ignoreCase ? header.toLower() : header;
  std::int32_t position = 0;
  for (;;) {
    const std::int32_t found = text.find(name, position);
    if (found < 0) return false;
    const std::int32_t end = text.find("\r\n", found);
    if (end < 0) return false;
    position = end + 2;
    // Only a name that opens its line: found inside a longer name it would
    // take another header's value, and a wrong length corrupts the stream.
    if (!opensLine(text, found)) continue;
    const String line = text.substr(found, end - found);
    const std::int32_t colon = line.findChar(':');
    if (colon < 0 || trimmed(line.substr(0, colon)) != name) continue;
    value = trimmed(header.substr(found + colon + 1, end - found - colon - 1));
    return true;
  }
}

std::int32_t contentLength(const String& header) {
  String text;
  if (!headerValue(header, "content-length", text, true)) throw EParser();
  if (text.length() == 0) throw EParser();
  std::uint64_t value = 0;
  for (std::int32_t i = 0; i < text.length(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') throw EParser();
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0x7FFFFFFF) throw EParser();
  }
  return static_cast<std::int32_t>(value);
}

void readHeader(const ReadExactly& read, String& header) {
  static constexpr char kEnd[] = "\r\n\r\n";
  // Gathered apart from the String, which would copy itself at each append.
  std::string text;
  // How much of the terminator the text ends with. The next read takes
  // only what could complete it, so the terminator can only end with a
  // read, never inside one, and nothing after it is taken.
  std::int32_t matched = 0;
  char chunk[4];
  while (text.size() < static_cast<std::size_t>(kMaximumHeaderLength)) {
    const auto room = static_cast<std::int32_t>(static_cast<std::size_t>(kMaximumHeaderLength) - text.size());
    const std::int32_t count = std::min(4 - matched, room);
    read(chunk, count);
    for (std::int32_t i = 0; i < count; ++i) {
      const char c = chunk[i];
      text.push_back(c);
      if (c == kEnd[matched]) {
        ++matched;
      } else {
        matched = c == '\r' ? 1 : 0;
      }
    }
    if (matched == 4) {
      header = String(text.data(), static_cast<std::int32_t>(text.size()));
      return;
    }
  }
  // A header cut at the limit is no header: taking it would read what
  // follows as a body.
  throw EParser();
}

String request(const String& host, const void* body, std::int32_t length, const String& method, const String& path,
               const String& extraLines, const String& contentType) {
  length = bodyLength(body, length);
  String message(method);
  message += " http://";
  message += host;
  message += path;
  message += " HTTP/1.1\r\n";
  message += extraLines;
  message += "Host: ";
  message += host;
  message += "\r\n";
  if (length > 0) {
    message += "Content-Type: ";
    message += contentType;
    message += "\r\nContent-Length: ";
    message += length;
    message += "\r\n";
  }
  message += "User-Agent: ";
  message += kUserAgent;
  message += "\r\nConnection: Keep-Alive\r\nCache-control: no-store\r\nPragma: no-cache\r\n\r\n";
  if (length > 0) message.writeRaw(body, length);
  return message;
}

String response(std::int32_t status, const void* body, std::int32_t length, const String& extraLines,
                const String& contentType) {
  length = bodyLength(body, length);
  String message("HTTP/1.1 ");
  message += status;
  message += reasonOf(status);
  message += "\r\n";
  message += extraLines;
  if (length > 0) {
    message += "Content-type: ";
    message += contentType;
    message += "\r\nContent-length: ";
    message += length;
    message += "\r\nCache-control: no-store\r\nPragma: no-cache\r\n";
  }
  message += "\r\n";
  if (length > 0) message.writeRaw(body, length);
  return message;
}

String connectRequest(const String& host, const String& user, const String& password) {
  String message("CONNECT ");
  message += host;
  message += " HTTP/1.0\r\nUser-Agent: ";
  message += kUserAgent;
  message += "\r\n";
  if (user.length() > 0) {
    message += "Proxy-authorization: basic ";
    message += (user + ":" + password).toBase64();
    message += "\r\n";
  }
  message += "\r\n";
  return message;
}

}  // namespace xnf::base::http
