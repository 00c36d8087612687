// The real ICMP echo check, on this machine's loopback addresses only.

#include "runner/platform/linux/echo_check.h"

#include <gtest/gtest.h>
#include <net/if.h>

#include <cerrno>

namespace korvanta {
namespace {

TEST(LinuxEchoCheck, LoopbackAnswers) {
  LinuxEchoCheck echo;
  const SysStatus v4 = echo.ping(IpAddress::v4(127, 0, 0, 1), 3000);
  EXPECT_TRUE(v4.ok()) << FormatSysError("ping 127.0.0.1", v4);

  std::array<std::uint8_t, 16> loopback6{};
  loopback6[15] = 1;
  const SysStatus v6 = echo.ping(IpAddress::v6(loopback6), 3000);
  // Machines without IPv6 on loopback refuse to send at all, which is no lost reply.
  if (v6.code == EADDRNOTAVAIL || v6.code == ENETUNREACH || v6.code == EAFNOSUPPORT)
    GTEST_SKIP() << "no IPv6 loopback here";
  EXPECT_TRUE(v6.ok()) << FormatSysError("ping ::1", v6);
}

TEST(LinuxEchoCheck, SuccessiveChecksEachSeeTheirOwnReply) {
  LinuxEchoCheck echo;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(echo.ping(IpAddress::v4(127, 0, 0, 1), 3000).ok());
  }
}

}  // namespace
}  // namespace korvanta
