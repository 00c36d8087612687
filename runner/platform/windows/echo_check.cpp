/*
 * Sends one ICMP echo request to an IPv4 or IPv6 address and reports the outcome as a SysStatus.
 * The address family picks PingV4 or PingV6; each opens its own ICMP handle, sizes a reply buffer,
 * sends and waits. Either the status in the reply or the error of the send then goes through
 * win::EchoStatus, so both families report alike. Calls share no mutable state.
 */
#include "runner/platform/windows/echo_check.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <icmpapi.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "runner/platform/windows/win_text.h"

namespace korvanta {

namespace {

constexpr char kPayload[] = "korvanta echo check";
// Leaves out the terminating null: the array has 20 bytes, of which 19 are sent.
constexpr WORD kPayloadSize = sizeof kPayload - 1;
// Room the ICMP helper asks for beyond the reply record: the echoed data, an ICMP error
// header and an IO_STATUS_BLOCK.
constexpr std::size_t kReplySlack = kPayloadSize + 8 + 64;

// ipexport.h's Icmpv6EchoReply, which MinGW's headers lack: a packed address record, then
// the status on a four-byte boundary.
#pragma pack(push, 1)
struct Ipv6AddressEx {
  USHORT port;
  ULONG flowInfo;
  USHORT address[8];
  ULONG scopeId;
};
#pragma pack(pop)
struct Icmpv6EchoReply {
  Ipv6AddressEx Address;
  ULONG Status;
  unsigned int RoundTripTime;
};
// The packed address takes 2 + 4 + 16 + 4 = 26 bytes, and two bytes of padding bring Status to 28.
// At another offset PingV6 would read the wrong bytes as the status.
static_assert(offsetof(Icmpv6EchoReply, Status) == 28);

class IcmpHandle {
 public:
  explicit IcmpHandle(HANDLE handle) : handle_(handle) {}
  ~IcmpHandle() {
    if (valid()) IcmpCloseHandle(handle_);
  }
  // A copy would close the same handle a second time.
  IcmpHandle(const IcmpHandle&) = delete;
  IcmpHandle& operator=(const IcmpHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

SysStatus OpenFailed(const char* call, DWORD code) {
  return SysStatus::failure(win::ErrnoFor(code), win::FormatCodeError(std::string(call) + " failed", code));
}

SysStatus PingV4(const IpAddress& target, DWORD timeoutMs) {
  IcmpHandle icmp(IcmpCreateFile());
  if (!icmp.valid()) return OpenFailed("IcmpCreateFile", GetLastError());
  IPAddr destination = 0;
  std::memcpy(&destination, target.bytes.data(), 4);
  char payload[kPayloadSize];
  // The send call takes a non-const pointer, so the constant text is copied to a local buffer.
  std::memcpy(payload, kPayload, kPayloadSize);
  // Whole 64-bit words keep the buffer aligned for the record read from it below; adding 7 before
  // dividing rounds up, so 131 bytes needed become 17 words, or 136 bytes.
  std::vector<std::uint64_t> reply((sizeof(ICMP_ECHO_REPLY) + kReplySlack + 7) / 8);
  const DWORD replySize = static_cast<DWORD>(reply.size() * 8);
  const DWORD replies = IcmpSendEcho(icmp.get(), destination, payload, kPayloadSize, nullptr,
                                     reply.data(), replySize, timeoutMs);
  // The error is read before icmp is destroyed, as closing the handle could overwrite it.
  if (replies == 0) return win::EchoStatus(GetLastError());
  // A reply may itself carry an error, such as an unreachable host, so its status decides rather
  // than the count.
  return win::EchoStatus(reinterpret_cast<const ICMP_ECHO_REPLY*>(reply.data())->Status);
}

SysStatus PingV6(const IpAddress& target, DWORD timeoutMs) {
  IcmpHandle icmp(Icmp6CreateFile());
  if (!icmp.valid()) return OpenFailed("Icmp6CreateFile", GetLastError());
  // The source address stays all zero, which leaves the choice of local address to the system.
  sockaddr_in6 source{};
  source.sin6_family = AF_INET6;
  sockaddr_in6 destination{};
  destination.sin6_family = AF_INET6;
  std::memcpy(&destination.sin6_addr, target.bytes.data(), 16);
  char payload[kPayloadSize];
  std::memcpy(payload, kPayload, kPayloadSize);
  std::vector<std::uint64_t> reply((sizeof(Icmpv6EchoReply) + kReplySlack + 7) / 8);
  const DWORD replySize = static_cast<DWORD>(reply.size() * 8);
  // With no event and no completion routine the call blocks until a reply or the timeout.
  const DWORD replies = Icmp6SendEcho2(icmp.get(), nullptr, nullptr, nullptr, &source, &destination, payload,
                                       kPayloadSize, nullptr, reply.data(), replySize, timeoutMs);
  if (replies == 0) return win::EchoStatus(GetLastError());
  return win::EchoStatus(reinterpret_cast<const Icmpv6EchoReply*>(reply.data())->Status);
}

}  // namespace

SysStatus WindowsEchoCheck::ping(const IpAddress& target, std::uint32_t timeoutMs) {
  // A zero wait would send nothing useful; one millisecond is the least the helper takes.
  const DWORD wait = timeoutMs == 0 ? 1 : timeoutMs;
  return target.family == IpFamily::V4 ? PingV4(target, wait) : PingV6(target, wait);
}

namespace win {

// One switch serves both families, because the IPv6 status names share the numbers of the IPv4
// ones.
SysStatus EchoStatus(ULONG ipStatus) {
  switch (ipStatus) {
    case IP_SUCCESS: return SysStatus::success();
    case IP_REQ_TIMED_OUT: return SysStatus::failure(ETIMEDOUT, FormatCodeError("no echo reply in time", ipStatus));
    case IP_DEST_NET_UNREACHABLE:
      return SysStatus::failure(ENETUNREACH, FormatCodeError("network unreachable", ipStatus));
    case IP_DEST_HOST_UNREACHABLE:
    case IP_DEST_PROT_UNREACHABLE:
    case IP_DEST_PORT_UNREACHABLE:
    case IP_DEST_UNREACHABLE:
      return SysStatus::failure(EHOSTUNREACH, FormatCodeError("host unreachable", ipStatus));
    default: return SysStatus::failure(ErrnoFor(ipStatus), FormatCodeError("echo request failed", ipStatus));
  }
}

}  // namespace win

}  // namespace korvanta
