/*
 * Checks how loosely typed channel arguments become strings, integers, server lists and tunnel
 * options. Tables of named cases feed one value at a time to a reader and compare the result with
 * a fixed expectation. A missing or unusable value yields a default and not a failure. The tunnel
 * and family readers look in a nested "options" map first, but differ in when they turn to the top
 * level.
 */
#include "channel/channel_args.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace korvanta {
namespace {

TEST(ChannelArgsTest, ReadsAnyValueAsString) {
  struct Case {
    const char* name;
    EncodableValue value;
    std::string expected;
  };
  // Doubles print with six decimals, so 0.1234567 gives 0.123457, and -1e-7 rounds to zero yet
  // keeps its minus sign. Null, lists and maps give an empty string, which a caller cannot tell
  // from a missing key.
  const Case cases[] = {
      {"string", "172.19.0.1", "172.19.0.1"},
      {"bool true", true, "true"},
      {"bool false", false, "false"},
      {"int32 negative", -42, "-42"},
      {"int64 min", std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {"double as %f", 1.5, "1.500000"},
      {"double rounds to 6 places", 0.1234567, "0.123457"},
      {"tiny negative keeps its sign as printf does", -1e-7, "-0.000000"},
      {"large double", 1e20, "100000000000000000000.000000"},
      {"null", EncodableValue(), ""},
      {"list", EncodableList{"a"}, ""},
      {"map", EncodableMap{{"a", "b"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readStringArgument(EncodableMap{{"k", c.value}}, "k"), c.expected);
  }
}

TEST(ChannelArgsTest, MissingKeyAndNonMapArgumentsReadAsEmpty) {
  const EncodableValue notMaps[] = {EncodableValue(), "config", EncodableList{"k"}, 5};
  for (const EncodableValue& arguments : notMaps) {
    EXPECT_EQ(findArgument(arguments, "k"), nullptr);
    EXPECT_EQ(readStringArgument(arguments, "k"), "");
    EXPECT_EQ(readIntArgument(arguments, "k"), 0);
    EXPECT_EQ(readIntArgument(arguments, "k", 30), 30);
  }
  EXPECT_EQ(readStringArgument(EncodableMap{{"other", "x"}}, "k"), "");
}

TEST(ChannelArgsTest, ReadsValuesAsIntegers) {
  struct Case {
    const char* name;
    EncodableValue value;
    std::int32_t withoutDefault;
    std::int32_t withDefault7;
  };
  // Integers are cut to 32 bits and not clamped: 4294967296 + 70000 leaves 70000, and 0x80000000
  // sets just the sign bit, giving -2147483648. Doubles behave differently: the fraction is
  // dropped and 1e300 stops at 2147483647.
  const Case cases[] = {
      {"int32", 10808, 10808, 10808},
      {"int64 keeps the low 32 bits", (std::int64_t{1} << 32) + 70000, 70000, 70000},
      {"int64 -1", std::int64_t{-1}, -1, -1},
      {"int64 into the sign bit", std::int64_t{0x80000000}, std::numeric_limits<std::int32_t>::min(),
       std::numeric_limits<std::int32_t>::min()},
      {"double truncates toward zero", 48.9, 48, 48},
      {"negative double truncates toward zero", -48.9, -48, -48},
      {"huge double saturates", 1e300, std::numeric_limits<std::int32_t>::max(),
       std::numeric_limits<std::int32_t>::max()},
      {"NaN", std::nan(""), 0, 7},
      {"bool true", true, 1, 7},
      {"bool false", false, 0, 7},
      {"numeric string is not a number", "10808", 0, 7},
      {"null", EncodableValue(), 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EncodableValue arguments = EncodableMap{{"k", c.value}};
    // The two reads part ways for bools: without a default true is 1 and false is 0, while with
    // one given both count as unusable and yield 7.
    EXPECT_EQ(readIntArgument(arguments, "k"), c.withoutDefault);
    EXPECT_EQ(readIntArgument(arguments, "k", 7), c.withDefault7);
  }
}

TEST(ChannelArgsTest, SplitsDnsServers) {
  struct Case {
    const char* input;
    std::vector<std::string> expected;
  };
  // Commas separate the entries. Spaces and tabs are trimmed from the ends of a piece, and pieces
  // left empty are dropped, so the first input gives two servers, not three. Inner spaces stay, as
  // in "a b", which also shows that the text is not checked to be an address.
  const Case cases[] = {
      {"  1.1.1.1 ,, 8.8.8.8\t", {"1.1.1.1", "8.8.8.8"}},
      {"8.8.8.8,1.1.1.1", {"8.8.8.8", "1.1.1.1"}},
      {"", {}},
      {" ,\t, ", {}},
      {"\t2001:4860:4860::8888", {"2001:4860:4860::8888"}},
      {"a b,c", {"a b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(splitDnsServers(c.input), c.expected);
  }
}

TEST(ChannelArgsTest, TunOptionsFromTheOptionsMap) {
  // The two adapterName entries show which level is read: once options is a map, the outer name
  // must not come through.
  const EncodableValue arguments = EncodableMap{
      {"config", "{}"},
      {"adapterName", "top-level is ignored"},
      {"options", EncodableMap{{"adapterName", "korvanta"},
                               {"ipv4Address", "172.19.0.1"},
                               {"ipv6Address", "fd00:1234::1"},
                               {"ipv6Prefix", 48.9},
                               {"dns", "  1.1.1.1 ,, 8.8.8.8\t"},
                               {"bypassLan", false},
                               {"mtu", 1500},
                               {"inboundTag", "tun-in"}}},
  };
  TunOptions expected;
  expected.adapterName = "korvanta";
  expected.ipv4Address = "172.19.0.1";
  expected.ipv4Prefix = 30;  // missing
  expected.ipv6Address = "fd00:1234::1";
  expected.ipv6Prefix = 48;
  expected.dnsServers = {"1.1.1.1", "8.8.8.8"};
  expected.bypassLan = false;
  EXPECT_EQ(readTunOptions(arguments), expected);
}

TEST(ChannelArgsTest, TunOptionsFallBackToTheTopLevelWhenOptionsIsNotAMap) {
  const EncodableValue optionsValues[] = {EncodableValue(), "options as text", EncodableList{}};
  for (const EncodableValue& options : optionsValues) {
    EncodableMap arguments{{"adapterName", "korvanta"}, {"ipv4Prefix", 24}, {"dns", "9.9.9.9"}};
    // A null entry is left out rather than stored, so the first pass covers a missing options key;
    // the others cover text and a list.
    if (!options.isNull()) arguments["options"] = options;
    const TunOptions read = readTunOptions(arguments);
    EXPECT_EQ(read.adapterName, "korvanta");
    EXPECT_EQ(read.ipv4Prefix, 24);
    EXPECT_EQ(read.ipv6Prefix, 64);
    EXPECT_EQ(read.dnsServers, std::vector<std::string>{"9.9.9.9"});
  }
  // An empty options map is still a map: nothing falls back, everything is default.
  EXPECT_EQ(readTunOptions(EncodableMap{{"adapterName", "x"}, {"options", EncodableMap{}}}),
            TunOptions{});
  EXPECT_EQ(readTunOptions(EncodableValue()), TunOptions{});
}

// A bool must not turn into a prefix length of 1 or 0, which is what an integer read without a
// default would return; 30 and 64 apply instead.
TEST(ChannelArgsTest, PrefixesTakeTheDefaultForBools) {
  const TunOptions read = readTunOptions(EncodableMap{{"ipv4Prefix", true}, {"ipv6Prefix", false}});
  EXPECT_EQ(read.ipv4Prefix, 30);
  EXPECT_EQ(read.ipv6Prefix, 64);
}

TEST(ChannelArgsTest, BypassLanReadsBoolsAndIntegersElseTrue) {
  struct Case {
    const char* name;
    EncodableValue value;
    bool expected;
  };
  // An int64 is tested at full width: 1 << 40 has 32 zero low bits, so cutting it down first would
  // turn true into false. Strings and doubles are not interpreted; even "false" and 0.0 leave the
  // default true.
  const Case cases[] = {
      {"false", false, false},          {"true", true, true},
      {"int32 0", 0, false},            {"int32 2", 2, true},
      {"int64 0", std::int64_t{0}, false}, {"int64 only high bits", std::int64_t{1} << 40, true},
      {"string false", "false", true},  {"double 0", 0.0, true},
      {"null", EncodableValue(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readTunOptions(EncodableMap{{"bypassLan", c.value}}).bypassLan, c.expected);
  }
  EXPECT_TRUE(readTunOptions(EncodableMap{}).bypassLan);
}

// A start asks for a proxy-only run only when it says so: anything unclear is a tunnel.
TEST(ChannelArgsTest, ProxyOnlyOnlyWhenAskedForPlainly) {
  struct Case {
    const char* name;
    EncodableValue value;
    bool expected;
  };
  // Here the default is false, the reverse of bypassLan, so the text "true" does not switch it on.
  const Case cases[] = {
      {"true", true, true},           {"false", false, false},   {"int32 1", 1, true},
      {"int32 0", 0, false},          {"string true", "true", false},
      {"null", EncodableValue(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readTunOptions(EncodableMap{{"options", EncodableMap{{"proxyOnly", c.value}}}}).proxyOnly,
              c.expected);
  }
  EXPECT_FALSE(readTunOptions(EncodableMap{}).proxyOnly);
}

TEST(ChannelArgsTest, StartFamilyPrefersOptionsThenTopLevelThenXray) {
  struct Case {
    const char* name;
    EncodableValue arguments;
    std::string expected;
  };
  // An empty family inside options counts as missing, and the search moves on to the top level;
  // "xray" is the last resort. The name comes back without a change of case, so a caller comparing
  // it must deal with "OpenVPN" itself.
  const Case cases[] = {
      {"options wins",
       EncodableMap{{"family", "xray"}, {"options", EncodableMap{{"family", "openvpn"}}}},
       "openvpn"},
      {"empty options family falls back",
       EncodableMap{{"family", "openvpn"}, {"options", EncodableMap{{"family", ""}}}}, "openvpn"},
      {"options not a map", EncodableMap{{"family", "openvpn"}, {"options", "x"}}, "openvpn"},
      {"nothing given", EncodableMap{{"options", EncodableMap{}}}, "xray"},
      {"null arguments", EncodableValue(), "xray"},
      {"case kept as sent", EncodableMap{{"family", "OpenVPN"}}, "OpenVPN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readStartFamily(c.arguments), c.expected);
  }
}

}  // namespace
}  // namespace korvanta
