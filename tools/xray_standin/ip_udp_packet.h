#pragma once
// IPv4 and IPv6 packets carrying UDP, as they are read from and written to a tun device
// without packet information header.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvanta::tools {

// An IPv4 address uses the first 4 bytes of `bytes`.
struct IpAddress {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};

  std::size_t size() const { return v6 ? 16 : 4; }
};

struct UdpEndpoint {
  IpAddress address;
  std::uint16_t port = 0;
};

// One unfragmented UDP datagram; `payload` points into the packet it was read from.
struct UdpDatagram {
  UdpEndpoint source;
  UdpEndpoint destination;
  std::span<const std::uint8_t> payload;
};

// Nothing for anything but a complete, unfragmented IPv4 or IPv6 UDP packet (IPv6
// extension headers are not followed). Bytes after the IP packet's own length are ignored.
std::optional<UdpDatagram> parseUdpPacket(std::span<const std::uint8_t> packet);

// An IP packet from `source` to `destination` (same family) with valid header and UDP
// checksums; nothing when the payload does not fit into one packet.
std::optional<std::vector<std::uint8_t>> buildUdpPacket(const UdpEndpoint& source,
                                                        const UdpEndpoint& destination,
                                                        std::span<const std::uint8_t> payload);

// "192.0.2.1:53" or "[2001:db8::1]:53", as the core writes endpoints in its access log.
std::string endpointText(const UdpEndpoint& endpoint);

}  // namespace korvanta::tools
