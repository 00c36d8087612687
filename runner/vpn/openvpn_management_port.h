#pragma once

// The loopback ports handed to OpenVPN for its management interface: 41531, 41532, …
// 41599, then 41531 again, so a port still held by an OpenVPN that is ending is not
// reused at once.

#include <atomic>
#include <cstdint>

namespace korvanta {

class ManagementPortCounter {
 public:
  static constexpr std::uint16_t kFirstPort = 41531;
  static constexpr std::uint16_t kLastPort = 41599;

  // Another range serves tests that run beside each other on one machine.
  explicit ManagementPortCounter(std::uint16_t first = kFirstPort, std::uint16_t last = kLastPort)
      : first_(first), last_(last) {}

  std::uint16_t Next();

 private:
  const std::uint16_t first_;
  const std::uint16_t last_;
  std::atomic<std::uint16_t> next_{0};  // 0 until the first port is taken
};

// The counter every OpenVPN backend of the process takes its ports from.
ManagementPortCounter& ManagementPorts();

}  // namespace korvanta
