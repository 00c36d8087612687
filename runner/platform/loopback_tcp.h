#pragma once

// A TCP connection to a port on this machine's loopback address (127.0.0.1), as the
// OpenVPN management interface offers it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "runner/platform/process.h"
#include "runner/platform/sys_status.h"

namespace korvanta {

// send() and receive() may run on different threads; shutdown() may be called from any
// thread and wakes a receive() in progress (it then reports Closed). The connection is
// closed when the object goes away.
class LoopbackConnection {
 public:
  virtual ~LoopbackConnection() = default;
  // Sends all of `data`.
  virtual SysStatus send(std::string_view data) = 0;
  // Reads up to `size` bytes, waiting up to `timeoutMs` for some. Closed once the peer
  // has closed the connection (or after shutdown()).
  virtual OutputRead receive(char* buffer, std::size_t size, std::uint32_t timeoutMs) = 0;
  // Ends the connection in both directions.
  virtual void shutdown() = 0;
};

// Connects to 127.0.0.1:`port`; nullptr with `error` saying why (ECONNREFUSED when
// nothing listens there yet).
std::unique_ptr<LoopbackConnection> ConnectLoopback(std::uint16_t port, SysStatus& error);

}  // namespace korvanta
