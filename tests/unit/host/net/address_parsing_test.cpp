/*
 * Feeds text to the address helpers of the tunnel setup and compares what they return with tables
 * of expected results. DeriveOnLinkGateway turns a tunnel address and prefix into gateway text,
 * while ParseIpv4 and ParseIpv6 turn text into bytes in network order or refuse it. The tables
 * share no state, and each row is named by SCOPED_TRACE, so a failure points at its input.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "runner/net/tun_network.h"

namespace korvanta {
namespace {

TEST(DeriveOnLinkGatewayTest, PicksNetworkPlusTwoElsePlusOne) {
  struct Case {
    const char* address;
    int prefix;
    // Empty text means that no gateway can be derived, so callers must test for it before using
    // the result.
    const char* gateway;
  };
  const Case cases[] = {
      {"172.19.0.1", 30, "172.19.0.2"},
      {"10.8.0.2", 24, "10.8.0.2"},  // the tunnel address itself is not avoided
      {"10.8.0.77", 24, "10.8.0.2"},
      {"192.168.7.9", 16, "192.168.0.2"},
      {"10.0.0.5", 31, "10.0.0.5"},  // network + 1: network + 2 leaves a /31
      {"255.255.255.254", 31, "255.255.255.255"},
      {"1.2.3.4", 0, "0.0.0.2"},
      {"0010.8.0.2", 24, "10.8.0.2"},  // any number of digits, leading zeros pass
      {"010.8.0.2", 24, "10.8.0.2"},
      {"0000000000000000000001.2.3.4", 8, "1.0.0.2"},
      // No gateway.
      {"10.0.0.1", 32, ""},
      {"10.0.0.1", 33, ""},
      {"10.0.0.1", -1, ""},
      {"", 24, ""},
      {"10.8.0.2 ", 24, ""},
      {" 10.8.0.2", 24, ""},
      {"256.8.0.2", 24, ""},
      {"99999999999999999999.0.0.1", 8, ""},
      {"10.8.0", 24, ""},
      {"10.8.0.2.1", 24, ""},
      {"10..0.2", 24, ""},
      {"10.8.0.", 24, ""},
      {"+10.8.0.2", 24, ""},
      {"10.8.0.x", 24, ""},
      {"fd00::1", 24, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + "/" + std::to_string(c.prefix));
    EXPECT_EQ(DeriveOnLinkGateway(c.address, c.prefix), c.gateway);
  }
}

// Stricter than the gateway derivation, which takes any number of digits. A leading zero does not
// switch to octal: "010" is 10, not 8.
TEST(ParseIpv4Test, AcceptsFourPartsOfUpToThreeDigits) {
  using Octets = std::array<std::uint8_t, 4>;
  struct Case {
    const char* text;
    std::optional<Octets> expected;
  };
  const Case cases[] = {
      {"10.8.0.2", Octets{10, 8, 0, 2}},
      {"0.0.0.0", Octets{0, 0, 0, 0}},
      {"255.255.255.255", Octets{255, 255, 255, 255}},
      {"010.8.0.2", Octets{10, 8, 0, 2}},
      {"0010.8.0.2", std::nullopt},  // four digits
      {"10.8.0.2 ", std::nullopt},
      {"256.0.0.1", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1.2.3.4.", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {".1.2.3", std::nullopt},
      {"1.2.-3.4", std::nullopt},
      {"1.2.3.0x4", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseIpv4(c.text), c.expected);
  }
}

// Groups before "::" fill the bytes from the front and groups after it from the back. In
// 1:2:3:4:5:6::8 seven groups are written, so "::" stands for a single zero group, bytes 12 and
// 13.
TEST(ParseIpv6Test, ReadsGroupsAroundOneDoubleColon) {
  using Bytes = std::array<std::uint8_t, 16>;
  struct Case {
    const char* text;
    // The optional keeps a refusal apart from "::", whose sixteen zero bytes are a valid result.
    std::optional<Bytes> expected;
  };
  const Case cases[] = {
      {"fd00:1234::1", Bytes{0xfd, 0x00, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01}},
      {"::", Bytes{}},
      {"::1", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"1::", Bytes{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"2001:DB8:0:0:0:0:abC:1",
       Bytes{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0x0a, 0xbc, 0, 1}},
      {"1:2:3:4:5:6::8", Bytes{0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 0, 0, 8}},
      {"fd00::1::2", std::nullopt},       // second "::"
      {"fe80::1%3", std::nullopt},        // zone
      {"::ffff:1.2.3.4", std::nullopt},   // dotted tail
      {"1:2:3:4::5:6:7:8", std::nullopt},  // eight groups leave nothing for "::"
      {"1:2:3:4:5:6:7", std::nullopt},    // seven groups without "::"
      {"1:2:3:4:5:6:7:8:9", std::nullopt},
      {"12345::1", std::nullopt},
      {":1::2", std::nullopt},
      {"1:::2", std::nullopt},
      {"1::2:", std::nullopt},
      {"g::1", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseIpv6(c.text), c.expected);
  }
}

}  // namespace
}  // namespace korvanta
