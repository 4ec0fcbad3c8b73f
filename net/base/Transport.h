/// @brief What carries a socket's raw reads and writes: TCP, UDP or the HTTP tunnel.
#pragma once

#include <cstdint>

namespace xnf::base {

class Socket;

/// Stateless: one instance of each kind serves every socket of the process.
/// Both operations throw a socket exception on failure.
class Transport {
 public:
  /// The bytes received into the buffer.
  virtual std::int32_t receive(Socket& socket, void* buffer, std::int32_t length) const = 0;
  /// The bytes handed to the network.
  virtual std::int32_t send(Socket& socket, const void* buffer, std::int32_t length) const = 0;

 protected:
  Transport() = default;
  Transport(const Transport&) = default;
  Transport& operator=(const Transport&) = default;
  ~Transport() = default;
};

}  // namespace xnf::base
