// The stand-in core's packet and statistics formats, checked in-process: DNS answers on
// IPv4 and IPv6 with checksums recomputed here, malformed packets, the statsquery text.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/xray_standin/dns_answer.h"
#include "tools/xray_standin/ip_udp_packet.h"
#include "tools/xray_standin/stats_counters.h"

namespace korvanta::tools {
namespace {

using Bytes = std::vector<std::uint8_t>;

// These numbers are in host order; appendBe16 puts them on the wire. TXT is the type with no fixed
// address, so its reply must come without an answer record.
constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kTypeAaaa = 28;
constexpr std::uint16_t kTypeTxt = 16;

// A colon in the text selects IPv6. inet_pton then writes 4 or 16 bytes in network order at the
// start of `bytes`, so the text must be a plain numeric address and not a host name.
IpAddress address(const char* text) {
  IpAddress out;
  out.v6 = std::string(text).find(':') != std::string::npos;
  ::inet_pton(out.v6 ? AF_INET6 : AF_INET, text, out.bytes.data());
  return out;
}

// The high byte goes first: 0x8180 becomes 0x81, 0x80. Bits above the lower 16 are dropped.
void appendBe16(Bytes& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// Reads at `at` and `at + 1` without a bounds check, so callers make sure of the size first.
unsigned be16(const Bytes& bytes, std::size_t at) { return (bytes[at] << 8) | bytes[at + 1]; }

// A standard recursive query for www.example.com.
Bytes dnsQuery(std::uint16_t id, std::uint16_t type) {
  Bytes query;
  appendBe16(query, id);
  appendBe16(query, 0x0100);  // recursion desired
  // One question and no answer, authority or additional records. These four counts complete the
  // 12-byte header, which is why the tests find the question at offset 12.
  appendBe16(query, 1);
  appendBe16(query, 0);
  appendBe16(query, 0);
  appendBe16(query, 0);
  // A length byte precedes the letters of a label and a zero ends the name: 4 + 8 + 4 + 1 = 17
  // bytes. With the header, type and class the query is 33 bytes long.
  for (const std::string label : {"www", "example", "com"}) {
    query.push_back(static_cast<std::uint8_t>(label.size()));
    query.insert(query.end(), label.begin(), label.end());
  }
  query.push_back(0);
  appendBe16(query, type);
  appendBe16(query, 1);  // class IN
  return query;
}

// The ones' complement sum over `bytes`, folded; 0xFFFF when a checksum inside is right.
std::uint32_t foldedSum(const Bytes& bytes, std::uint32_t sum = 0) {
  // Adds big-endian 16-bit words; an odd last byte counts as the high half of a word padded with
  // zero. The 33-byte query plus the 8-byte UDP header makes 41 bytes, so this case does occur.
  // Carries are folded back in afterwards: 0x2FFFD becomes 0xFFFD + 2 = 0xFFFF.
  for (std::size_t i = 0; i < bytes.size(); i += 2)
    sum += (bytes[i] << 8) | (i + 1 < bytes.size() ? bytes[i + 1] : 0);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return sum;
}

// Checks the IPv4 header checksum and the UDP checksum as a receiver would.
void expectValidChecksums(const Bytes& packet) {
  const bool v6 = (packet[0] >> 4) == 6;
  // The IPv6 header is fixed at 40 bytes. IPv4 gives its length in 32-bit words in the low nibble,
  // so a first byte of 0x45 means 5 * 4 = 20 bytes.
  const std::size_t header = v6 ? 40 : (packet[0] & 0x0F) * 4u;
  if (!v6) {
    EXPECT_EQ(foldedSum(Bytes(packet.begin(), packet.begin() + 20)), 0xFFFFu);
  }
  // Source and destination lie side by side in both headers, so one slice takes the pair: 8 bytes
  // from offset 12 on IPv4, 32 bytes from offset 8 on IPv6.
  const std::size_t addressAt = v6 ? 8 : 12;
  const std::size_t addressBytes = v6 ? 32 : 8;
  Bytes pseudo(packet.begin() + addressAt, packet.begin() + addressAt + addressBytes);
  const Bytes udp(packet.begin() + header, packet.end());
  // Protocol 17 is UDP. The IPv6 pseudo-header has wider fields, but their upper halves are zero
  // here and add nothing, so the same two words serve both families.
  appendBe16(pseudo, 17);
  appendBe16(pseudo, static_cast<unsigned>(udp.size()));
  EXPECT_NE(be16(udp, 6), 0u) << "the UDP checksum must be present";
  // Passing the first sum on joins the two parts without copying them together. That works because
  // the pseudo-header has an even length, 12 or 36 bytes, and leaves the word boundaries of the
  // UDP part in place.
  EXPECT_EQ(foldedSum(udp, foldedSum(pseudo)), 0xFFFFu);
}

struct DnsCase {
  const char* name;
  const char* client;
  const char* server;
  std::uint16_t type;
  Bytes expectedAddress;  // empty: no answer record
};

TEST(XrayStandinDns, AnswersQueriesToAnyServerWithFixedAddressesAndValidChecksums) {
  const Bytes v4(kFixedIpv4Answer.begin(), kFixedIpv4Answer.end());
  const Bytes v6(kFixedIpv6Answer.begin(), kFixedIpv6Answer.end());
  const DnsCase cases[] = {
      {"IPv4 A", "172.19.0.1", "8.8.8.8", kTypeA, v4},
      {"IPv4 AAAA", "172.19.0.1", "10.53.0.53", kTypeAaaa, v6},
      {"IPv4 TXT", "172.19.0.1", "8.8.8.8", kTypeTxt, {}},
      {"IPv6 A", "fd00:1234::1", "2001:db8::53", kTypeA, v4},
      {"IPv6 AAAA", "fd00:1234::1", "2001:4860:4860::8888", kTypeAaaa, v6},
  };
  for (const DnsCase& row : cases) {
    SCOPED_TRACE(row.name);
    const UdpEndpoint client{address(row.client), 40001};
    const UdpEndpoint server{address(row.server), 53};
    const Bytes query = dnsQuery(0xBEEF, row.type);
    const auto packet = buildUdpPacket(client, server, query);
    ASSERT_TRUE(packet);
    expectValidChecksums(*packet);

    const auto datagram = parseUdpPacket(*packet);
    ASSERT_TRUE(datagram);
    EXPECT_EQ(endpointText(datagram->destination), endpointText(server));
    // Takes the payload the parser returned, not `query`, so an error in building or parsing the
    // packet would also show in the answer.
    const auto answer = answerDnsQuery(datagram->payload);
    ASSERT_TRUE(answer);
    // The endpoints trade places: the reply must seem to come from the server the client asked,
    // whichever address that was.
    const auto reply = buildUdpPacket(datagram->destination, datagram->source, *answer);
    ASSERT_TRUE(reply);
    expectValidChecksums(*reply);

    const auto back = parseUdpPacket(*reply);
    ASSERT_TRUE(back);
    EXPECT_EQ(endpointText(back->source), endpointText(server));
    EXPECT_EQ(endpointText(back->destination), endpointText(client));
    const Bytes message(back->payload.begin(), back->payload.end());
    ASSERT_GE(message.size(), query.size());
    EXPECT_EQ(be16(message, 0), 0xBEEFu);
    EXPECT_EQ(be16(message, 2), 0x8180u) << "response, recursion desired and available, NOERROR";
    EXPECT_EQ(be16(message, 4), 1u);
    EXPECT_EQ(be16(message, 6), row.expectedAddress.empty() ? 0u : 1u);
    // Skips the header, whose flags and answer count may differ, and compares the 21 bytes of
    // name, type and class.
    EXPECT_EQ(Bytes(message.begin() + 12, message.begin() + query.size()),
              Bytes(query.begin() + 12, query.end()))
        << "the question is repeated";
    if (row.expectedAddress.empty()) {
      EXPECT_EQ(message.size(), query.size());
      continue;
    }
    const std::size_t record = query.size();
    // Twelve bytes precede the address: name pointer 2, type 2, class 2, time to live 4 and length
    // 2. An A reply is thus 33 + 12 + 4 = 49 bytes long.
    ASSERT_EQ(message.size(), record + 12 + row.expectedAddress.size());
    // The two top bits mark a compression pointer and the rest is the offset: 0xC00C points at
    // byte 12, where the question's name starts.
    EXPECT_EQ(be16(message, record), 0xC00Cu) << "the name points at the question";
    EXPECT_EQ(be16(message, record + 2), row.type);
    EXPECT_EQ(be16(message, record + 4), 1u);
    EXPECT_EQ(be16(message, record + 10), row.expectedAddress.size());
    EXPECT_EQ(Bytes(message.begin() + record + 12, message.end()), row.expectedAddress);
  }
}

TEST(XrayStandinDns, MalformedOrNonQueryMessagesGetNoAnswer) {
  const Bytes valid = dnsQuery(7, kTypeA);
  // Alters one byte of a query that is answered when left alone, so a refusal can only come from
  // that byte.
  auto changed = [&](std::size_t at, std::uint8_t value) {
    Bytes copy = valid;
    copy[at] = value;
    return copy;
  };
  // Each label has the permitted maximum of 63 bytes, so only the total is wrong: 5 * 64 + 1 = 321
  // bytes of name.
  Bytes longName(valid.begin(), valid.begin() + 12);
  for (int i = 0; i < 5; ++i) {
    longName.push_back(63);
    longName.insert(longName.end(), 63, 'a');
  }
  longName.insert(longName.end(), {0, 0, 1, 0, 1});
  const struct {
    const char* name;
    Bytes message;
  } cases[] = {
      {"empty", {}},
      {"response bit set", changed(2, 0x81)},
      {"inverse query opcode", changed(2, 0x09)},
      {"no question", changed(5, 0)},
      {"compression pointer in the question", changed(12, 0xC0)},
      {"label running past the end", changed(12, 60)},
      {"name longer than 255 bytes", longName},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(answerDnsQuery(row.message));
  }
  ASSERT_TRUE(answerDnsQuery(valid)) << "the unchanged query is answered";
  for (std::size_t size = 0; size < valid.size(); ++size) {
    SCOPED_TRACE("query cut to " + std::to_string(size) + " bytes");
    EXPECT_FALSE(answerDnsQuery({valid.data(), size}));
  }
}

TEST(XrayStandinPacket, RejectsTruncatedFragmentedAndNonUdpPackets) {
  const Bytes query = dnsQuery(1, kTypeA);
  for (const char* server : {"10.53.0.53", "2001:db8::53"}) {
    SCOPED_TRACE(server);
    const bool v6 = std::string(server).find(':') != std::string::npos;
    const auto packet =
        buildUdpPacket({address(v6 ? "fd00::2" : "172.19.0.2"), 5353}, {address(server), 53}, query);
    ASSERT_TRUE(packet);
    ASSERT_TRUE(parseUdpPacket(*packet));
    // The headers still state the full length, so a prefix must be refused even when the cut falls
    // inside the payload.
    for (std::size_t size = 0; size < packet->size(); ++size) {
      SCOPED_TRACE("packet cut to " + std::to_string(size) + " bytes");
      EXPECT_FALSE(parseUdpPacket({packet->data(), size}));
    }
    Bytes otherProtocol = *packet;
    otherProtocol[v6 ? 6 : 9] = 6;  // TCP
    EXPECT_FALSE(parseUdpPacket(otherProtocol));
    Bytes longUdp = *packet;
    // The length field sits 4 bytes into the UDP header. Raising its low byte turns 41 into 42,
    // one byte more than the packet holds.
    const std::size_t udpLengthAt = (v6 ? 40 : 20) + 4;
    longUdp[udpLengthAt + 1] = static_cast<std::uint8_t>(longUdp[udpLengthAt + 1] + 1);
    EXPECT_FALSE(parseUdpPacket(longUdp)) << "UDP length beyond the IP payload";
    // Only the IPv4 header has fragment flags at byte 6; on IPv6 that byte is the next header.
    if (!v6) {
      Bytes fragment = *packet;
      fragment[6] |= 0x20;  // more fragments
      EXPECT_FALSE(parseUdpPacket(fragment));
    }
  }
  // Version nibble 5 is neither IPv4 nor IPv6.
  EXPECT_FALSE(parseUdpPacket(Bytes{0x50, 0, 0, 0}));
}

// A counter at zero keeps its name but gets no value line, and an empty list prints as a bare
// object without "stat".
TEST(XrayStandinStats, StatsQueryTextMatchesTheCore) {
  EXPECT_EQ(formatStatsQueryOutput({}), "{}");
  EXPECT_EQ(formatStatsQueryOutput({{"inbound>>>tun-in>>>traffic>>>uplink", 1200},
                                    {"inbound>>>tun-in>>>traffic>>>downlink", 0}}),
            "{\n"
            "    \"stat\": [\n"
            "        {\n"
            "            \"name\": \"inbound>>>tun-in>>>traffic>>>uplink\",\n"
            "            \"value\": 1200\n"
            "        },\n"
            "        {\n"
            "            \"name\": \"inbound>>>tun-in>>>traffic>>>downlink\"\n"
            "        }\n"
            "    ]\n"
            "}");
}

TEST(XrayStandinStats, RepliesOfTheStatisticsPortRoundTripAndForeignTextIsRefused) {
  const std::vector<StatCounter> counters{{"inbound>>>api>>>traffic>>>downlink", 5},
                                          {"outbound>>>proxy>>>traffic>>>uplink", 0}};
  const auto decoded = decodeStatsReply(encodeStatsReply(counters));
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->size(), 2u);
  EXPECT_EQ((*decoded)[0].name, counters[0].name);
  EXPECT_EQ((*decoded)[0].value, 5);
  EXPECT_EQ((*decoded)[1].name, counters[1].name);

  // The last text carries the expected format name but gives the value as a string, so a matching
  // marker alone is not enough to be accepted.
  for (const char* foreign :
       {"", "HTTP/1.1 400 Bad Request\r\n", "{}", R"({"format":"other","counters":[]})",
        R"({"format":"xray-standin-stats/1","counters":[{"name":"x","value":"5"}]})"}) {
    SCOPED_TRACE(foreign);
    EXPECT_FALSE(decodeStatsReply(foreign));
  }
}

}  // namespace
}  // namespace korvanta::tools
