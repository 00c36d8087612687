/*
 * Sends one ICMP echo request and waits until the matching reply arrives or the time runs out. The
 * socket is opened first, because its kind decides how replies are parsed and whether the
 * identifier can be compared. The request is then built and sent, and a loop reads packets,
 * dropping those that do not come from the target or do not match the Expected record. The only
 * state shared between calls is the sequence counter; the socket belongs to a single call and
 * closes when it ends.
 */
#include "runner/platform/linux/echo_check.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "runner/platform/linux/unique_fd.h"

namespace korvanta {

namespace {

constexpr std::uint8_t kEchoRequestV4 = 8;
constexpr std::uint8_t kEchoReplyV4 = 0;
constexpr std::uint8_t kEchoRequestV6 = 128;
constexpr std::uint8_t kEchoReplyV6 = 129;
// Type (1), code (1), checksum (2), identifier (2) and sequence (2) make 8 bytes, the same layout
// for both IP versions.
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kPayloadSize = 16;

struct EchoSocket {
  UniqueFd fd;
  bool raw = false;  // a raw IPv4 socket hands over the IP header too
};

// Writes `error` only when no socket could be opened, so the caller has to test the descriptor
// rather than the status.
EchoSocket openSocket(IpFamily family, SysStatus& error) {
  const int domain = family == IpFamily::V4 ? AF_INET : AF_INET6;
  const int protocol =
      family == IpFamily::V4 ? static_cast<int>(IPPROTO_ICMP) : static_cast<int>(IPPROTO_ICMPV6);
  EchoSocket socket;
  socket.fd = UniqueFd(::socket(domain, SOCK_RAW | SOCK_CLOEXEC, protocol));
  if (socket.fd.valid()) {
    socket.raw = true;
    return socket;
  }
  // Only a refused permission leads to the ping socket; another failure, such as an unsupported
  // address family, is reported as it is.
  if (errno != EPERM && errno != EACCES) {
    error = SysStatus::fromErrno(errno);
    return socket;
  }
  socket.fd = UniqueFd(::socket(domain, SOCK_DGRAM | SOCK_CLOEXEC, protocol));
  if (!socket.fd.valid()) error = SysStatus::fromErrno(errno);
  return socket;
}

// The Internet checksum: the ones' complement of the sum of big-endian 16-bit words, with carries
// folded back in. The checksum field must be zero while this runs. For the bytes 08 00 00 00 00 01
// 00 01 the sum is 0x0802 and the result 0xF7FD.
std::uint16_t checksum(const std::uint8_t* data, std::size_t size) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) sum += (data[i] << 8) | data[i + 1];
  // An odd last byte counts as the high half of a word padded with zero.
  if (size % 2 != 0) sum += data[size - 1] << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

// Network byte order, whatever the host's: 0x12 0x34 reads as 0x1234.
std::uint16_t read16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

void write16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value >> 8);
  p[1] = static_cast<std::uint8_t>(value & 0xFF);
}

// The socket address of `target`; its size goes to `length`.
sockaddr_storage socketAddress(const IpAddress& target, socklen_t& length) {
  sockaddr_storage storage{};
  if (target.family == IpFamily::V4) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    v4->sin_family = AF_INET;
    std::memcpy(&v4->sin_addr, target.bytes.data(), 4);
    length = sizeof(sockaddr_in);
  } else {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = AF_INET6;
    std::memcpy(&v6->sin6_addr, target.bytes.data(), 16);
    length = sizeof(sockaddr_in6);
  }
  return storage;
}

// The family is checked before the cast, since the bytes mean something else in the other address
// type. Only the address is compared; ICMP has no ports.
bool fromTarget(const sockaddr_storage& from, const IpAddress& target) {
  if (target.family == IpFamily::V4) {
    if (from.ss_family != AF_INET) return false;
    return std::memcmp(&reinterpret_cast<const sockaddr_in*>(&from)->sin_addr, target.bytes.data(),
                       4) == 0;
  }
  if (from.ss_family != AF_INET6) return false;
  return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(&from)->sin6_addr, target.bytes.data(),
                     16) == 0;
}

struct Expected {
  IpFamily family;
  bool raw;
  std::uint16_t identifier;  // checked on raw sockets only: the kernel sets it for ping sockets
  std::uint16_t sequence;
};

// True when `packet` (as the socket delivered it) is the reply to our request.
bool isOurReply(const std::uint8_t* packet, std::size_t size, const Expected& expected) {
  std::size_t offset = 0;
  if (expected.family == IpFamily::V4 && expected.raw) {
    if (size < 20) return false;
    // The low four bits of the first byte give the IP header length in 32-bit words: 0x45 gives 5
    // * 4 = 20 bytes, and options can raise it to 60. That is why the size is checked again below
    // with the real offset.
    offset = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
  }
  if (size < offset + kHeaderSize) return false;
  const std::uint8_t* icmp = packet + offset;
  const std::uint8_t reply = expected.family == IpFamily::V4 ? kEchoReplyV4 : kEchoReplyV6;
  // The type test also drops our own request, which a raw socket sees when the target is this
  // machine.
  if (icmp[0] != reply || icmp[1] != 0) return false;
  if (expected.raw && read16(icmp + 4) != expected.identifier) return false;
  return read16(icmp + 6) == expected.sequence;
}

// Gives each ping its own sequence, so that pings running at once do not take each other's
// replies. It wraps to 0 after 65535.
std::atomic<std::uint16_t> nextSequence{1};

}  // namespace

SysStatus LinuxEchoCheck::ping(const IpAddress& target, std::uint32_t timeoutMs) {
  SysStatus error;
  EchoSocket socket = openSocket(target.family, error);
  if (!socket.fd.valid()) return error;

  // The identifier keeps the low 16 bits of the process id: 70000 becomes 4464.
  Expected expected{target.family, socket.raw, static_cast<std::uint16_t>(::getpid() & 0xFFFF),
                    nextSequence.fetch_add(1)};
  // Zero-filled, so the code is 0 and the checksum field is 0 when the checksum is computed.
  std::array<std::uint8_t, kHeaderSize + kPayloadSize> request{};
  request[0] = target.family == IpFamily::V4 ? kEchoRequestV4 : kEchoRequestV6;
  write16(request.data() + 4, expected.identifier);
  write16(request.data() + 6, expected.sequence);
  // The text is exactly 16 characters long, so its terminating zero is not copied.
  std::memcpy(request.data() + kHeaderSize, "korvanta-echo...", kPayloadSize);
  // ICMPv6 checksums cover a pseudo-header the kernel fills in; it computes them itself.
  if (target.family == IpFamily::V4)
    write16(request.data() + 2, checksum(request.data(), request.size()));

  socklen_t length = 0;
  const sockaddr_storage address = socketAddress(target, length);
  if (::sendto(socket.fd.get(), request.data(), request.size(), 0,
               reinterpret_cast<const sockaddr*>(&address), length) < 0)
    return SysStatus::fromErrno(errno);

  using Clock = std::chrono::steady_clock;
  // Fixed once, so unrelated packets and interrupted waits cannot extend the timeout.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::array<std::uint8_t, 1500> packet{};
  for (;;) {
    // Rounded down to whole milliseconds: with less than 1 ms left the ping counts as timed out,
    // and a timeout of 0 ends here after sending.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return SysStatus::fromErrno(ETIMEDOUT);
    pollfd waiting{socket.fd.get(), POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left));
    if (ready == 0) return SysStatus::fromErrno(ETIMEDOUT);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return SysStatus::fromErrno(errno);
    }
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const ssize_t got = ::recvfrom(socket.fd.get(), packet.data(), packet.size(), 0,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      // A ping socket reports an ICMP error for its request (host unreachable) here.
      return SysStatus::fromErrno(errno);
    }
    // A raw socket sees every ICMP packet of the machine: other replies, other requests.
    if (fromTarget(from, target) &&
        isOurReply(packet.data(), static_cast<std::size_t>(got), expected))
      return SysStatus::success();
  }
}

}  // namespace korvanta
