#pragma once
// The tun device the core creates for its tun inbound on Linux: opened on /dev/net/tun
// with the configured name, MTU set, brought up, the gateway prefixes added. No routes
// and no DNS. The device goes away when the object is destroyed.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace korvanta::tools {

struct TunSettings {
  std::string name = "xray0";
  std::uint32_t mtu = 1500;
  std::vector<std::string> gateway;  // "address/prefix", IPv4 or IPv6
  std::chrono::milliseconds addressDelay{0};  // after "up", before the addresses
};

class TunDevice {
 public:
  // Throws std::runtime_error naming the step that failed.
  explicit TunDevice(const TunSettings& settings);
  ~TunDevice();
  TunDevice(const TunDevice&) = delete;
  TunDevice& operator=(const TunDevice&) = delete;

  // Non-blocking; reads and writes whole IP packets.
  int fd() const { return fd_; }
  const std::string& name() const { return name_; }

 private:
  int fd_ = -1;
  std::string name_;
};

}  // namespace korvanta::tools
