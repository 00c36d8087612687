/*
 * Runs the resolver against live DNS responders inside a private network namespace and compares
 * the returned addresses as sorted text. The fixture enters the namespace, starts one responder
 * that answers and one that stays silent, then writes a resolv.conf naming the first. Tests steer
 * a single resolver object between calls by rewriting that file or changing the responder's
 * answers. An unknown name, an empty name and a time-out are all expected to give an empty list.
 */
#include "runner/platform/linux/name_resolver.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/netns/support/dns_responder.h"
#include "tests/netns/support/network_namespace.h"
#include "tests/support/temp_dir.h"

namespace korvanta {
namespace {

using test::DnsResponder;
using test::NetworkNamespace;
using test::ScopedNamespaceEntry;
using test_support::TempDir;
using test_support::writeFile;

const IpAddress kV4 = IpAddress::v4(10, 1, 2, 3);
const IpAddress kOtherV4 = IpAddress::v4(10, 9, 9, 9);
const IpAddress kV6 = IpAddress::v6({0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5});

std::vector<std::string> texts(const std::vector<IpAddress>& addresses) {
  std::vector<std::string> out;
  for (const auto& address : addresses) out.push_back(formatIp(address));
  std::sort(out.begin(), out.end());
  return out;
}

// A namespace of its own whose loopback carries a DNS server at 127.0.0.1 and a silent
// one at 127.0.0.2; the resolver reads the test's own resolv.conf.
class NameResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NetworkNamespace::available()) GTEST_SKIP() << "needs root and network namespaces";
    namespace_ = std::make_unique<NetworkNamespace>();
    // Entered before the responders are built, so that sockets they open on this thread belong to
    // the namespace, not the host.
    entry_ = std::make_unique<ScopedNamespaceEntry>(*namespace_);
    ASSERT_EQ(namespace_->run("ip addr add 127.0.0.2/8 dev lo").exitCode, 0);
    server_ = std::make_unique<DnsResponder>("127.0.0.1");
    silent_ = std::make_unique<DnsResponder>("127.0.0.2", DnsResponder::Mode::Silent);
    server_->setAnswers("vpn.korvanta.test", {kV4, kV6});
    server_->setAnswers("v4only.korvanta.test", {kOtherV4});
    useServers("nameserver 127.0.0.1\n");
  }
  void TearDown() override {
    // Reverse of the set-up order, so the thread leaves the namespace before it is destroyed.
    // After a skipped SetUp the pointers are null and reset does nothing.
    silent_.reset();
    server_.reset();
    entry_.reset();
    namespace_.reset();
  }
  void useServers(const std::string& text) { writeFile(conf_ / "resolv.conf", text); }

  TempDir conf_;
  std::unique_ptr<NetworkNamespace> namespace_;
  std::unique_ptr<ScopedNamespaceEntry> entry_;
  std::unique_ptr<DnsResponder> server_;
  std::unique_ptr<DnsResponder> silent_;
  // Must stay declared after conf_, whose path its initializer uses. It is constructed before
  // SetUp writes the file.
  CaresNameResolver resolver_{conf_ / "resolv.conf"};
};

TEST_F(NameResolverTest, ReturnsTheAAndAaaaAnswersOfTheConfiguredServer) {
  const struct {
    const char* host;
    std::vector<std::string> expected;
  } cases[] = {
      {"vpn.korvanta.test", {"10.1.2.3", "fd00::5"}},
      {"VPN.Korvanta.Test", {"10.1.2.3", "fd00::5"}},
      {"v4only.korvanta.test", {"10.9.9.9"}},
      {"missing.korvanta.test", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(texts(resolver_.resolve(c.host, 5000)), c.expected);
  }
}

TEST_F(NameResolverTest, EveryCallSeesTheCurrentConfigurationAndAnswers) {
  EXPECT_EQ(texts(resolver_.resolve("v4only.korvanta.test", 5000)),
            std::vector<std::string>{"10.9.9.9"});

  server_->setAnswers("v4only.korvanta.test", {kV4});
  EXPECT_EQ(texts(resolver_.resolve("v4only.korvanta.test", 5000)),
            std::vector<std::string>{"10.1.2.3"})
      << "an earlier answer was kept";

  useServers("nameserver 127.0.0.2\n");
  // Counted after the switch, so an unchanged number proves the next call never reached the old
  // server.
  const int asked = server_->questions();
  EXPECT_TRUE(resolver_.resolve("v4only.korvanta.test", 600).empty());
  EXPECT_EQ(server_->questions(), asked) << "the replaced server was still asked";

  useServers("nameserver 127.0.0.1\n");
  EXPECT_EQ(texts(resolver_.resolve("v4only.korvanta.test", 5000)),
            std::vector<std::string>{"10.1.2.3"});
}

TEST_F(NameResolverTest, MovesOnFromASilentServerWithinTheTimeOut) {
  useServers("nameserver 127.0.0.2\nnameserver 127.0.0.1\n");
  // The 6000 ms must cover both the wait on the silent first server and the second one's answer.
  EXPECT_EQ(texts(resolver_.resolve("vpn.korvanta.test", 6000)),
            (std::vector<std::string>{"10.1.2.3", "fd00::5"}));
}

TEST_F(NameResolverTest, GivesNothingWhenNoServerAnswersInTime) {
  useServers("nameserver 127.0.0.2\n");
  EXPECT_TRUE(resolver_.resolve("vpn.korvanta.test", 500).empty());
  // A budget of zero must also give an empty list.
  EXPECT_TRUE(resolver_.resolve("vpn.korvanta.test", 0).empty());
}

}  // namespace
}  // namespace korvanta
