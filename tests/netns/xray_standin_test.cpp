// The stand-in Xray core inside a network namespace of the test's own: the tun device it
// creates from the app's configuration, DNS answered through that device, statistics,
// and the device going away with the process.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/support/child_process.h"
#include "tests/netns/support/network_namespace.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/tools/xray_standin_support.h"

namespace korvanta::test {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;
using test_support::ChildProcess;
using test_support::EnvOverrides;
using test_support::TempDir;

// The device the app's configuration names, with its MTU and gateway prefixes.
constexpr const char* kDevice = "korvanta";
constexpr const char* kDnsServerV4 = "10.53.0.53";
constexpr const char* kDnsServerV6 = "fd53::53";

// Starts the core on the app's configuration, with the file and the log both in `dir`. A child
// process inherits the network namespace of the thread that starts it, so the calling thread
// enters `ns` just for the launch; `inside` is destroyed after the return value has been built,
// which puts the thread back.
std::unique_ptr<ChildProcess> startCore(const NetworkNamespace& ns, const TempDir& dir,
                                        const EnvOverrides& env = {}) {
  test_support::writeFile(dir / "xray_config.json", test_support::appXrayConfig().dump(2));
  const ScopedNamespaceEntry inside(ns);
  return std::make_unique<ChildProcess>(
      std::vector<std::string>{test_support::standinBinary().string(), "run", "-c",
                               (dir / "xray_config.json").string(), "-format", "json"},
      dir / "xray.log", env);
}

// The exit code of `ip link show` is the whole answer, so a failure of the command for another
// reason also reads as no device.
bool deviceExists(const NetworkNamespace& ns) {
  return ns.run(std::string("ip link show dev ") + kDevice).exitCode == 0;
}

// The device may outlive its last descriptor by a moment while the kernel unregisters it.
bool deviceGone(const NetworkNamespace& ns) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // The device is looked at before the deadline, so one that vanishes during the last sleep still
  // counts as gone.
  while (deviceExists(ns)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// Builds a recursive query with one question for probe.example.org. The result is 35 bytes
// whatever the type: a 12-byte header, 18 bytes of labels, the closing zero, then two bytes each
// for type and class. An id of 0x4001 goes out as 0x40, 0x01, high byte first.
Bytes dnsQuery(std::uint16_t id, std::uint16_t type) {
  Bytes query = {static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 0x01, 0x00,
                 0, 1, 0, 0, 0, 0, 0, 0};
  for (const std::string label : {"probe", "example", "org"}) {
    // Each label follows its length in one byte: 5 "probe", 7 "example", 3 "org".
    query.push_back(static_cast<std::uint8_t>(label.size()));
    query.insert(query.end(), label.begin(), label.end());
  }
  // The zero ends the name; type 28 becomes 0, 28, and the last pair is class 1, Internet.
  query.insert(query.end(), {0, static_cast<std::uint8_t>(type >> 8),
                             static_cast<std::uint8_t>(type), 0, 1});
  return query;
}

struct Exchange {
  std::string client;  // the local endpoint as the core's access log writes it
  // Stays empty when connecting, sending or receiving fails or times out, so check its size before
  // reading from it.
  Bytes reply;
};

// Sends `query` from a fresh UDP socket of the calling thread's namespace and waits a
// few seconds for the reply.
Exchange exchange(const char* server, const Bytes& query) {
  // Only IPv6 addresses contain a colon, so the text itself selects the family.
  const bool v6 = std::string(server).find(':') != std::string::npos;
  sockaddr_storage target{};
  socklen_t targetSize = 0;
  if (v6) {
    auto* address = reinterpret_cast<sockaddr_in6*>(&target);
    address->sin6_family = AF_INET6;
    address->sin6_port = htons(53);
    ::inet_pton(AF_INET6, server, &address->sin6_addr);
    targetSize = sizeof *address;
  } else {
    auto* address = reinterpret_cast<sockaddr_in*>(&target);
    address->sin_family = AF_INET;
    address->sin_port = htons(53);
    ::inet_pton(AF_INET, server, &address->sin_addr);
    targetSize = sizeof *address;
  }
  const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  // Without a limit, recv would block the test forever when no answer comes; with it, a missing
  // answer becomes an empty reply after three seconds.
  const timeval timeout{3, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  Exchange result;
  // Connecting a UDP socket sends nothing, but it makes the kernel choose the source address and
  // port. getsockname can then report the endpoint that the core sees, and recv takes datagrams
  // from this server only.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&target), targetSize) == 0 &&
      ::send(fd, query.data(), query.size(), 0) == static_cast<ssize_t>(query.size())) {
    sockaddr_storage local{};
    socklen_t localSize = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize);
    char text[INET6_ADDRSTRLEN] = {};
    if (v6) {
      const auto* address = reinterpret_cast<sockaddr_in6*>(&local);
      ::inet_ntop(AF_INET6, &address->sin6_addr, text, sizeof text);
      result.client = "[" + std::string(text) + "]:" + std::to_string(ntohs(address->sin6_port));
    } else {
      const auto* address = reinterpret_cast<sockaddr_in*>(&local);
      ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
      result.client = std::string(text) + ":" + std::to_string(ntohs(address->sin_port));
    }
    Bytes buffer(1500);
    const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (got > 0) result.reply.assign(buffer.begin(), buffer.begin() + got);
  }
  ::close(fd);
  return result;
}

// Reads two bytes in network order, so 0x81, 0x80 gives 0x8180. There is no bounds check: `at + 1`
// must lie inside `bytes`.
unsigned be16(const Bytes& bytes, std::size_t at) { return (bytes[at] << 8) | bytes[at + 1]; }

// A counter without a value member reads as 0. A name that is not listed fails the test and
// returns -1, which cannot match a byte count.
std::int64_t counterValue(const Json& stats, const std::string& name) {
  for (const Json& counter : stats.at("stat"))
    if (counter.at("name") == name) return counter.value("value", std::int64_t{0});
  ADD_FAILURE() << "no counter " << name;
  return -1;
}

TEST(XrayStandinNetns, CreatesTheDeviceAnswersDnsThroughItCountsTrafficAndRemovesItOnSigterm) {
  if (!NetworkNamespace::available()) GTEST_SKIP() << "needs root and iproute2";
  // The namespace and the folder are declared before the core, so they are destroyed after it.
  NetworkNamespace ns;
  TempDir dir;
  auto core = startCore(ns, dir);
  ASSERT_TRUE(test_support::waitForOutput(*core, test_support::kStartedLine)) << core->output();

  // The device as the core leaves it: MTU, up, the gateway prefixes, no routes of its own.
  const auto link = ns.run(std::string("ip -o link show dev ") + kDevice);
  ASSERT_EQ(link.exitCode, 0) << link.output;
  EXPECT_NE(link.output.find(" mtu 1400 "), std::string::npos) << link.output;
  // The flag must stand between separators, so "LOWER_UP" alone does not pass for "UP".
  EXPECT_TRUE(std::regex_search(link.output, std::regex("[<,]UP[,>]"))) << link.output;
  const auto addresses = ns.run(std::string("ip -o addr show dev ") + kDevice);
  EXPECT_NE(addresses.output.find("inet 172.19.0.1/30 "), std::string::npos) << addresses.output;
  EXPECT_NE(addresses.output.find("inet6 fd00:1234::1/64 "), std::string::npos)
      << addresses.output;
  const auto defaults = ns.run("ip route show default; ip -6 route show default");
  EXPECT_EQ(defaults.output.find(kDevice), std::string::npos) << defaults.output;

  // The core sets no routes, so these two steer the test's queries into the device. They can be
  // added only once the device exists, hence after the wait for the started line.
  const auto routes = ns.run(std::string("ip route add ") + kDnsServerV4 + "/32 dev " + kDevice +
                             " && ip -6 route add " + kDnsServerV6 + "/128 dev " + kDevice);
  ASSERT_EQ(routes.exitCode, 0) << routes.output;

  const Bytes fixedV4 = {198, 18, 0, 1};
  const Bytes fixedV6 = {0xfc, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  // Types 1, 28 and 16 are A, AAAA and TXT. Both address types are asked over IPv4 and over IPv6,
  // since the record wanted does not depend on the transport.
  const struct {
    const char* server;
    std::uint16_t type;
    Bytes address;  // empty: an empty NOERROR answer
  } cases[] = {
      {kDnsServerV4, 1, fixedV4},  {kDnsServerV4, 28, fixedV6}, {kDnsServerV4, 16, {}},
      {kDnsServerV6, 1, fixedV4},  {kDnsServerV6, 28, fixedV6},
  };
  // Two measures are kept because the counters differ: the DNS outbound counts payloads, the tun
  // inbound whole packets. Five queries of 35 bytes make 175 payload bytes, but 3 * 63 + 2 * 83 =
  // 355 packet bytes.
  std::int64_t queryBytes = 0;
  std::int64_t queryPacketBytes = 0;
  std::int64_t replyPacketBytes = 0;
  {
    const ScopedNamespaceEntry inside(ns);
    std::uint16_t id = 0x4000;
    for (const auto& row : cases) {
      SCOPED_TRACE(std::string(row.server) + " type " + std::to_string(row.type));
      const Bytes query = dnsQuery(++id, row.type);
      const Exchange result = exchange(row.server, query);
      // Stops the test before the fixed offsets below are read from a missing or short reply.
      ASSERT_GE(result.reply.size(), query.size()) << "no answer through the device";
      const Bytes& reply = result.reply;
      EXPECT_EQ(be16(reply, 0), id);
      // The mask keeps the response bit and the four-bit result code. 0x8180 gives 0x8000 and
      // passes; a name error, 0x8183, gives 0x8003 and fails.
      EXPECT_EQ(be16(reply, 2) & 0x800F, 0x8000u) << "a response with NOERROR";
      EXPECT_EQ(be16(reply, 6), row.address.empty() ? 0u : 1u);
      if (!row.address.empty()) {
        // The address is the data of the sole answer record and ends the message, so comparing the
        // last 4 or 16 bytes saves parsing the record.
        EXPECT_EQ(Bytes(reply.end() - static_cast<long>(row.address.size()), reply.end()),
                  row.address);
      }
      const bool v6 = std::string(row.server).find(':') != std::string::npos;
      const std::string server = v6 ? "[" + std::string(row.server) + "]" : row.server;
      const std::string line = " from " + result.client + " accepted udp:" + server +
                               ":53 [tun-in >> dnsOut]";
      EXPECT_NE(core->output().find(line), std::string::npos) << line << "\n" << core->output();
      queryBytes += static_cast<std::int64_t>(query.size());
      // An IP header of 40 or 20 bytes and a UDP header of 8 come on top of the payload: 35 bytes
      // make a packet of 63 over IPv4 and 83 over IPv6.
      queryPacketBytes += (v6 ? 40 : 20) + 8 + static_cast<std::int64_t>(query.size());
      replyPacketBytes += (v6 ? 40 : 20) + 8 + static_cast<std::int64_t>(reply.size());
    }

    const auto query = test_support::runCommand(
        {test_support::standinBinary().string(), "api", "statsquery",
         "--server=127.0.0.1:10085"},
        10s);
    ASSERT_TRUE(query.succeeded()) << query.describe();
    const Json stats = Json::parse(query.out);
    // The ordered JSON type keeps members in the order they were read, so dumping them again
    // reproduces the text and any difference is one of layout.
    EXPECT_EQ(query.out, stats.dump(4) + "\n") << "four-space indent, \": \" after names";
    EXPECT_EQ(counterValue(stats, "inbound>>>tun-in>>>traffic>>>downlink"), replyPacketBytes)
        << "every packet written to the device is one of the answers";
    EXPECT_GE(counterValue(stats, "inbound>>>tun-in>>>traffic>>>uplink"), queryPacketBytes)
        << "every query packet read from the device counts, besides the kernel's own";
    EXPECT_EQ(counterValue(stats, "outbound>>>dnsOut>>>traffic>>>uplink"), queryBytes);
    for (const Json& counter : stats.at("stat")) {
      SCOPED_TRACE(counter.dump());
      if (counter.contains("value")) {
        EXPECT_TRUE(counter.at("value").is_number_integer());
        EXPECT_NE(counter.at("value"), 0) << "a zero counter has no value member";
      }
      // Nothing here goes through the SOCKS inbound, so its counter stands for the zero case.
      if (counter.at("name") == "inbound>>>socks-in>>>traffic>>>uplink") {
        EXPECT_FALSE(counter.contains("value"));
      }
    }
  }

  core->stop();
  EXPECT_EQ(core->exitDescription(), "exited with code 0");
  EXPECT_TRUE(deviceGone(ns)) << "the device must disappear with the process";
}

TEST(XrayStandinNetns, ExitSwitchesAndTakenNamesEndTheCoreWithoutLeavingADevice) {
  if (!NetworkNamespace::available()) GTEST_SKIP() << "needs root and iproute2";
  const struct {
    const char* name;
    // Rows that need no preparation use "true", which does nothing and succeeds, so each row
    // passes the same check.
    std::string setup;  // shell command run in the namespace first
    EnvOverrides env;
    const char* exit;
    const char* output;  // expected in the core's output
  } cases[] = {
      {"exit code after start", "true",
       {{"XRAY_STANDIN_EXIT_CODE", "5"}, {"XRAY_STANDIN_EXIT_AFTER_MS", "500"}},
       "exited with code 5", test_support::kStartedLine},
      {"exit before the device", "true",
       {{"XRAY_STANDIN_EXIT_BEFORE_TUN", "1"}, {"XRAY_STANDIN_EXIT_CODE", "9"}},
       "exited with code 9", "failed to create tun device"},
      {"device name taken",
       std::string("ip link add ") + kDevice + " type veth peer name taken-peer",
       {},
       "exited with code 23", "failed to start tun inbound [tun-in]"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // A fresh namespace for each row keeps a taken device name from reaching the next one.
    NetworkNamespace ns;
    TempDir dir;
    ASSERT_EQ(ns.run(row.setup).exitCode, 0);
    // Has to be noted before the core starts; afterwards a device of that name could be the core's
    // own.
    const bool takenBefore = deviceExists(ns);
    auto core = startCore(ns, dir, row.env);
    ASSERT_TRUE(test_support::waitForEnd(*core)) << core->output();
    EXPECT_EQ(core->exitDescription(), row.exit) << core->output();
    EXPECT_NE(core->output().find(row.output), std::string::npos) << core->output();
    // The veth of the last row must survive the core's failure, while in the other rows the name
    // must be free again, at once or within the wait.
    if (takenBefore) {
      EXPECT_TRUE(deviceExists(ns)) << "a device the core did not create stays";
    } else {
      EXPECT_TRUE(deviceGone(ns));
    }
  }
}

}  // namespace
}  // namespace korvanta::test
