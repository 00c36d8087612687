/*
 * Converts between raw IP packets and UDP datagrams for both IPv4 and IPv6. Parsing chooses by the
 * version nibble, checks the IP header's lengths, and passes the bounded IP payload to readUdp,
 * which both versions share. Building goes the other way: it lays out the IP header, then the UDP
 * header and payload, and computes the checksums last because they cover the bytes written before.
 * Input that cannot be handled gives an empty optional.
 */
#include "tools/xray_standin/ip_udp_packet.h"

#include "tools/xray_standin/big_endian.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>

namespace korvanta::tools {
namespace {

constexpr std::uint8_t kUdpProtocol = 17;
constexpr std::size_t kIpv4HeaderSize = 20;
constexpr std::size_t kIpv6HeaderSize = 40;
constexpr std::size_t kUdpHeaderSize = 8;
constexpr std::uint8_t kHopLimit = 64;

void writeBe16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<std::uint8_t>(value);
}

// Ones' complement sum of 16-bit words, not yet folded.
std::uint32_t sumWords(std::span<const std::uint8_t> bytes) {
  // 32 bits are enough for a full packet: about 32768 words of at most 0xFFFF stay below 2^31. An
  // odd last byte counts as the high half of a word, so 0xAB adds 0xAB00.
  std::uint32_t sum = 0;
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) sum += readBe16(bytes, i);
  if (i < bytes.size()) sum += static_cast<std::uint32_t>(bytes[i]) << 8;
  return sum;
}

std::uint16_t foldChecksum(std::uint32_t sum) {
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  // Folding adds the carries back in: 0x2ABCD becomes 0xABCF, whose complement is 0x5430. The loop
  // is needed because one fold can carry again, as 0x1FFFF does.
  return static_cast<std::uint16_t>(~sum);
}

// The caller must have checked that the full fixed header is present, since the copy itself has no
// bounds check.
IpAddress addressAt(std::span<const std::uint8_t> packet, std::size_t at, bool v6) {
  IpAddress address;
  address.v6 = v6;
  std::copy_n(packet.begin() + static_cast<std::ptrdiff_t>(at), address.size(),
              address.bytes.begin());
  return address;
}

// The UDP header and payload inside an IP packet whose payload is `ipPayload`.
std::optional<UdpDatagram> readUdp(std::span<const std::uint8_t> ipPayload, IpAddress source,
                                   IpAddress destination) {
  if (ipPayload.size() < kUdpHeaderSize) return std::nullopt;
  const std::size_t udpLength = readBe16(ipPayload, 4);
  // The lower bound keeps the payload length below from wrapping around. A UDP length shorter than
  // the IP payload is allowed, and the bytes after it are left out of the datagram.
  if (udpLength < kUdpHeaderSize || udpLength > ipPayload.size()) return std::nullopt;
  UdpDatagram datagram;
  datagram.source = {source, readBe16(ipPayload, 0)};
  datagram.destination = {destination, readBe16(ipPayload, 2)};
  datagram.payload = ipPayload.subspan(kUdpHeaderSize, udpLength - kUdpHeaderSize);
  return datagram;
}

std::optional<UdpDatagram> parseIpv4(std::span<const std::uint8_t> packet) {
  if (packet.size() < kIpv4HeaderSize) return std::nullopt;
  // The low nibble counts 32-bit words: 0x45 gives 20 bytes, 0x46 gives 24 with four bytes of
  // options, which are skipped.
  const std::size_t headerSize = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
  const std::size_t totalLength = readBe16(packet, 2);
  if (headerSize < kIpv4HeaderSize || totalLength < headerSize || totalLength > packet.size())
    return std::nullopt;
  // The mask leaves out the don't-fragment bit, so 0x4000 passes while 0x2000 or a nonzero offset
  // does not. Fragments are refused because there is no reassembly here.
  const bool fragment = (readBe16(packet, 6) & 0x3FFF) != 0;  // more-fragments or an offset
  if (fragment || packet[9] != kUdpProtocol) return std::nullopt;
  return readUdp(packet.subspan(headerSize, totalLength - headerSize), addressAt(packet, 12, false),
                 addressAt(packet, 16, false));
}

std::optional<UdpDatagram> parseIpv6(std::span<const std::uint8_t> packet) {
  if (packet.size() < kIpv6HeaderSize) return std::nullopt;
  // Unlike IPv4's total length, this one excludes the 40-byte header. UDP must follow that header
  // directly; a packet with extension headers is refused.
  const std::size_t payloadLength = readBe16(packet, 4);
  if (packet[6] != kUdpProtocol || kIpv6HeaderSize + payloadLength > packet.size())
    return std::nullopt;
  return readUdp(packet.subspan(kIpv6HeaderSize, payloadLength), addressAt(packet, 8, true),
                 addressAt(packet, 24, true));
}

}  // namespace

std::optional<UdpDatagram> parseUdpPacket(std::span<const std::uint8_t> packet) {
  if (packet.empty()) return std::nullopt;
  switch (packet[0] >> 4) {
    case 4:
      return parseIpv4(packet);
    case 6:
      return parseIpv6(packet);
    default:
      return std::nullopt;
  }
}

std::optional<std::vector<std::uint8_t>> buildUdpPacket(const UdpEndpoint& source,
                                                        const UdpEndpoint& destination,
                                                        std::span<const std::uint8_t> payload) {
  const bool v6 = source.address.v6;
  if (destination.address.v6 != v6) return std::nullopt;
  const std::size_t headerSize = v6 ? kIpv6HeaderSize : kIpv4HeaderSize;
  const std::size_t udpLength = kUdpHeaderSize + payload.size();
  // Both length fields are 16 bits wide. IPv4's also covers its header, so the payload limit is
  // 65507 bytes there and 65527 for IPv6.
  if (udpLength > 0xFFFF || (!v6 && headerSize + udpLength > 0xFFFF)) return std::nullopt;

  // The zero fill matters: both checksum fields must read as zero while their sums are taken, and
  // header fields not set below stay zero.
  std::vector<std::uint8_t> packet(headerSize + udpLength, 0);
  const std::size_t addressSize = source.address.size();
  const std::size_t sourceAt = v6 ? 8 : 12;
  std::copy_n(source.address.bytes.begin(), addressSize, packet.begin() + sourceAt);
  std::copy_n(destination.address.bytes.begin(), addressSize,
              packet.begin() + static_cast<std::ptrdiff_t>(sourceAt + addressSize));
  if (v6) {
    packet[0] = 0x60;
    writeBe16(packet, 4, static_cast<std::uint32_t>(udpLength));
    packet[6] = kUdpProtocol;
    packet[7] = kHopLimit;
  } else {
    packet[0] = 0x45;
    writeBe16(packet, 2, static_cast<std::uint32_t>(packet.size()));
    writeBe16(packet, 6, 0x4000);  // don't fragment
    packet[8] = kHopLimit;
    packet[9] = kUdpProtocol;
    // Comes after the other header fields because the sum covers them all. IPv6 has no header
    // checksum.
    writeBe16(packet, 10, foldChecksum(sumWords({packet.data(), kIpv4HeaderSize})));
  }

  const std::size_t udpAt = headerSize;
  writeBe16(packet, udpAt, source.port);
  writeBe16(packet, udpAt + 2, destination.port);
  writeBe16(packet, udpAt + 4, static_cast<std::uint32_t>(udpLength));
  std::copy(payload.begin(), payload.end(), packet.begin() + udpAt + kUdpHeaderSize);

  // The pseudo header: both addresses, the protocol and the UDP length.
  std::uint32_t sum = sumWords({packet.data() + sourceAt, 2 * addressSize});
  sum += kUdpProtocol + static_cast<std::uint32_t>(udpLength);
  sum += sumWords({packet.data() + udpAt, udpLength});
  std::uint16_t checksum = foldChecksum(sum);
  if (checksum == 0) checksum = 0xFFFF;  // zero would mean "no checksum"
  writeBe16(packet, udpAt + 6, checksum);
  return packet;
}

std::string endpointText(const UdpEndpoint& endpoint) {
  char text[INET6_ADDRSTRLEN] = {};
  const int family = endpoint.address.v6 ? AF_INET6 : AF_INET;
  ::inet_ntop(family, endpoint.address.bytes.data(), text, sizeof text);
  const std::string port = std::to_string(endpoint.port);
  return endpoint.address.v6 ? "[" + std::string(text) + "]:" + port : text + (":" + port);
}

}  // namespace korvanta::tools
