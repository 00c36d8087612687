// The echo check and the name resolver of the Windows layer, through the system's own
// ICMP helper and resolver, on this machine's loopback only.

#include <gtest/gtest.h>

#include <winsock2.h>
#include <ipexport.h>

#include <algorithm>
#include <cerrno>

#include "runner/platform/windows/echo_check.h"
#include "runner/platform/windows/name_resolver.h"

namespace korvanta {
namespace {

// Membership rather than equality, since localhost may resolve to several addresses in any order.
bool Contains(const std::vector<IpAddress>& addresses, const IpAddress& address) {
  return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
}

IpAddress Ipv6Loopback() {
  std::array<std::uint8_t, 16> bytes{};
  // The array starts zeroed, so setting the last byte to 1 gives ::1.
  bytes[15] = 1;
  return IpAddress::v6(bytes);
}

// Generous waits: an answer ends the wait at once, and a loaded machine (Wine's server
// shared with other programs) may take seconds to start the lookup's thread.
constexpr std::uint32_t kPatientMs = 30000;

TEST(WindowsNameResolverTest, ResolvesLocalhostAndLiterals) {
  WindowsNameResolver resolver;
  const std::vector<IpAddress> localhost = resolver.resolve("localhost", kPatientMs);
  EXPECT_TRUE(Contains(localhost, IpAddress::v4(127, 0, 0, 1)) || Contains(localhost, Ipv6Loopback()))
      << localhost.size() << " addresses";
  // A literal has one possible answer, so the whole list is compared, not just searched.
  const std::vector<IpAddress> literal = resolver.resolve("192.0.2.7", kPatientMs);
  EXPECT_EQ(literal, std::vector<IpAddress>{IpAddress::v4(192, 0, 2, 7)});
}

TEST(WindowsNameResolverTest, GivesNothingForNamesThatCannotResolve) {
  WindowsNameResolver resolver;
  EXPECT_TRUE(resolver.resolve("", 2000).empty());
  // The length 18 counts the 9 letters of localhost, the NUL and the 8 characters of .example, so
  // the NUL stays inside the string. A resolver that stopped at the NUL would look up plain
  // localhost and find it.
  EXPECT_TRUE(resolver.resolve(std::string("localhost\0.example", 18), 2000).empty());
  // The .invalid top-level domain is reserved for names that never resolve, so no real host can
  // upset this.
  EXPECT_TRUE(resolver.resolve("no-such-host.invalid", 2000).empty());
}

TEST(WindowsEchoCheckTest, ReadsIcmpStatusesAsTheHostsErrors) {
  struct Case {
    ULONG ipStatus;
    int code;
  };
  const Case cases[] = {
      {IP_SUCCESS, 0},
      {IP_REQ_TIMED_OUT, ETIMEDOUT},
      {IP_DEST_NET_UNREACHABLE, ENETUNREACH},
      {IP_DEST_HOST_UNREACHABLE, EHOSTUNREACH},
      {IP_DEST_UNREACHABLE, EHOSTUNREACH},
      {IP_TTL_EXPIRED_TRANSIT, EIO},
      {ERROR_ACCESS_DENIED, EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ipStatus);
    const SysStatus status = win::EchoStatus(c.ipStatus);
    EXPECT_EQ(status.code, c.code);
    // A message is present exactly when the code is not 0.
    EXPECT_EQ(status.message.empty(), c.code == 0);
    if (c.code != 0) {
      // Two statuses here share EHOSTUNREACH, so the code alone cannot tell them apart; the
      // decimal status in the message does.
      EXPECT_NE(status.message.find(std::to_string(c.ipStatus)), std::string::npos);
    }
  }
}

TEST(WindowsEchoCheckTest, Ipv4LoopbackAnswers) {
  WindowsEchoCheck echo;
  const SysStatus status = echo.ping(IpAddress::v4(127, 0, 0, 1), 2000);
  // Only EACCES skips the test; a timeout or another error still reaches the expectation below and
  // fails.
  if (status.code == EACCES)
    GTEST_SKIP() << "Wine sends ICMP through the host's ping sockets, which this user may not open: "
                 << status.message;
  EXPECT_TRUE(status.ok()) << status.message;
}

TEST(WindowsEchoCheckTest, Ipv6LoopbackAnswers) {
  WindowsEchoCheck echo;
  const SysStatus status = echo.ping(Ipv6Loopback(), 2000);
  // ENOSYS stands for a missing helper, not for a failed ping, so only that code skips.
  if (status.code == ENOSYS)
    GTEST_SKIP() << "no IPv6 ICMP helper here (Wine does not implement Icmp6CreateFile): " << status.message;
  EXPECT_TRUE(status.ok()) << status.message;
}

}  // namespace
}  // namespace korvanta
