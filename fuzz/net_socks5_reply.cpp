/// @brief Reads arbitrary bytes as a SOCKS5 proxy's answer to a connect request.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/base/Exception.h"
#include "net/base/Socks5Connector.h"

namespace {

using xnf::base::ESocketNullByteRecv;
using xnf::base::ESocketSOCKS5;
using xnf::base::Socks5Connector;

void check(bool ok) {
  if (!ok) std::abort();
}

/// The length of a granted reply by its address type, or 0 when the bytes
/// do not hold one.
std::size_t grantedLength(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || data[0] != 5 || data[1] != 0) return 0;
  std::size_t length = 0;
  if (data[3] == 1) length = 4 + 4 + 2;
  if (data[3] == 4) length = 4 + 16 + 2;
  if (data[3] == 3 && size >= 5) length = 4 + 1 + data[4] + 2;
  return length <= size ? length : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t taken = 0;
  const xnf::base::ReadExactly read = [&](void* out, std::int32_t count) {
    check(count > 0);
    if (static_cast<std::size_t>(count) > size - taken) throw ESocketNullByteRecv();
    std::memcpy(out, data + taken, static_cast<std::size_t>(count));
    taken += static_cast<std::size_t>(count);
  };
  // Only the connector's own class may come out, and only a whole granted
  // reply passes, read to its last byte and no further.
  try {
    Socks5Connector::readConnectReply(read);
  } catch (const ESocketSOCKS5&) {
    check(grantedLength(data, size) == 0);
    return 0;
  }
  check(grantedLength(data, size) == taken);
  return 0;
}
