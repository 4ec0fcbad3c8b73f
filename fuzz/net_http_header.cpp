/// @brief Reads arbitrary bytes as an HTTP header, then parses its status,
/// a header value and its Content-Length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/base/Exception.h"
#include "net/base/Http.h"
#include "net/base/String.h"

namespace {

namespace http = xnf::base::http;
using xnf::base::ESocketNullByteRecv;
using xnf::base::String;

void check(bool ok) {
  if (!ok) std::abort();
}

const char* findEnd(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i + 4 <= size; ++i) {
    if (std::memcmp(data + i, "\r\n\r\n", 4) == 0) return reinterpret_cast<const char*>(data) + i + 4;
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t taken = 0;
  const xnf::base::ReadExactly read = [&](void* out, std::int32_t count) {
    check(count > 0 && count <= 4);
    if (static_cast<std::size_t>(count) > size - taken) throw ESocketNullByteRecv();
    std::memcpy(out, data + taken, static_cast<std::size_t>(count));
    taken += static_cast<std::size_t>(count);
  };
  String header;
  const char* end = findEnd(data, size);
  try {
    http::readHeader(read, header);
  } catch (const http::EParser&) {
    // Only a header without its end within the limit is refused, after
    // reading exactly the limit.
    check(taken == static_cast<std::size_t>(http::kMaximumHeaderLength));
    return 0;
  } catch (const ESocketNullByteRecv&) {
    // The source ran dry: there was no complete header in it.
    check(end == nullptr);
    return 0;
  }
  // The header is the input up to its first blank line, and not one byte
  // past it was read.
  check(end != nullptr);
  check(taken == static_cast<std::size_t>(end - reinterpret_cast<const char*>(data)));
  check(static_cast<std::size_t>(header.length()) == taken && std::memcmp(header.data(), data, taken) == 0);

  try {
    http::statusCode(header);
  } catch (const http::EParser&) {
  }
  String value;
  if (http::headerValue(header, "content-type", value, true)) check(value.length() < header.length());
  try {
    check(http::contentLength(header) >= 0);
  } catch (const http::EParser&) {
  }
  return 0;
}
