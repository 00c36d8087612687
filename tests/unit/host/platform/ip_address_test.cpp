/*
 * Pins down the text form of IP addresses, the checks for special addresses and the wording of
 * system errors. The IPv6 rows are built from text by v6(), so they run through ParseIpv6 first
 * and formatIp second, and a mistake in either one shows up as a wrong string. The error tests
 * compare whole messages, so a change of punctuation breaks them as well.
 */
#include "runner/platform/ip_address.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "runner/net/tun_network.h"
#include "runner/platform/sys_status.h"

namespace korvanta {
namespace {

IpAddress v6(const char* text) {
  auto bytes = ParseIpv6(text);
  EXPECT_TRUE(bytes.has_value()) << text;
  // ASSERT_TRUE needs a void function, so a failed parse is only noted above and zero bytes let
  // the test run on.
  return IpAddress::v6(bytes.value_or(std::array<std::uint8_t, 16>{}));
}

TEST(FormatIpTest, WritesDottedQuadsAndShortestIpv6) {
  struct Case {
    IpAddress address;
    const char* text;
  };
  const Case cases[] = {
      {IpAddress::v4(0, 0, 0, 0), "0.0.0.0"},
      {IpAddress::v4(192, 168, 1, 20), "192.168.1.20"},
      {IpAddress::v4({255, 255, 255, 255}), "255.255.255.255"},
      {v6("0:0:0:0:0:0:0:0"), "::"},
      {v6("0:0:0:0:0:0:0:1"), "::1"},
      {v6("1:0:0:0:0:0:0:0"), "1::"},
      {v6("2001:0DB8:0000:0000:0000:0000:0000:0001"), "2001:db8::1"},
      {v6("2001:db8:0:0:1:0:0:1"), "2001:db8::1:0:0:1"},   // first of equal runs
      {v6("2001:0:0:1:0:0:0:1"), "2001:0:0:1::1"},         // the longer run
      {v6("2001:db8:0:1:1:1:1:1"), "2001:db8:0:1:1:1:1:1"}, // one zero group stays
      {v6("fe80::ABCD:ef01"), "fe80::abcd:ef01"},
      {v6("1:2:3:4:5:6:7:8"), "1:2:3:4:5:6:7:8"},
      {v6("0:0:0:0:0:ffff:102:304"), "::ffff:1.2.3.4"},     // IPv4-mapped
      {v6("::102:304"), "::102:304"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatIp(c.address), c.text);
  }
}

TEST(IpAddressTest, UnspecifiedLooksOnlyAtTheFamilysBytes) {
  EXPECT_TRUE(IpAddress::v4(0, 0, 0, 0).isUnspecified());
  EXPECT_FALSE(IpAddress::v4(0, 0, 0, 1).isUnspecified());
  EXPECT_TRUE(IpAddress::v6({}).isUnspecified());
  EXPECT_FALSE(v6("::1").isUnspecified());
  IpAddress stray = IpAddress::v4(0, 0, 0, 0);
  stray.bytes[7] = 1;  // beyond an IPv4 address
  EXPECT_TRUE(stray.isUnspecified());
  EXPECT_TRUE(IpAddress::v4(169, 254, 1, 1).isLinkLocalV4());
  EXPECT_FALSE(IpAddress::v4(169, 253, 1, 1).isLinkLocalV4());
}

TEST(SysStatusTest, FormatsErrnoWithTheSystemText) {
  EXPECT_EQ(SysStatus::fromErrno(EEXIST).message, "File exists");
  EXPECT_FALSE(SysStatus::fromErrno(EEXIST).ok());
  EXPECT_EQ(FormatSysError("add route", SysStatus::fromErrno(EACCES)),
            "add route (errno 13: Permission denied)");
  // An empty message prints as "unknown"; the text for code 5 is not looked up at this point.
  EXPECT_EQ(FormatSysError("set link DNS failed", SysStatus::failure(5, "")),
            "set link DNS failed (errno 5: unknown)");
}

}  // namespace
}  // namespace korvanta
