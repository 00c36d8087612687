// The management interface's ports and the login with the per-start password, against
// a management interface on loopback.

#include "runner/vpn/openvpn_management.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "runner/vpn/openvpn_management_port.h"
#include "tests/unit/host/vpn/fake_management_server.h"
#include "tests/unit/host/vpn/vpn_test_support.h"

namespace korvanta {
namespace {

using vpn_test::FakeManagementServer;
using vpn_test::waitUntil;

// The range 41531 to 41599 holds 69 ports, so index 68 is the last one and index 69 starts over.
// Drawing 71 covers one full round and two steps into the next, which shows that the counter goes
// on normally after the wrap.
TEST(OpenVpnManagementPorts, RunFromFirstToLastThenStartOver) {
  ManagementPortCounter counter;
  std::vector<int> ports;
  for (int i = 0; i < 71; ++i) ports.push_back(counter.Next());
  EXPECT_EQ(ports[0], 41531);
  EXPECT_EQ(ports[1], 41532);
  EXPECT_EQ(ports[2], 41533);
  EXPECT_EQ(ports[68], 41599);
  EXPECT_EQ(ports[69], 41531);
  EXPECT_EQ(ports[70], 41532);
}

// Twenty passwords go into a set, where a repeated one would leave fewer than 20 entries. The
// length and the alphabet are checked for each; 32 hex digits can hold 128 bits.
TEST(OpenVpnManagementPassword, IsFreshHexForEveryStart) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const std::string password = MakeManagementPassword();
    EXPECT_EQ(password.size(), 32u);
    EXPECT_EQ(password.find_first_not_of("0123456789abcdef"), std::string::npos) << password;
    seen.insert(password);
  }
  EXPECT_EQ(seen.size(), 20u);
  EXPECT_EQ(ManagementPasswordFileContent("abc"), "abc\n");
}

// Shared setup for logins through OpenManagement, which reports through the failure and afterLogin
// strings. The server is not started here, so that each test can first set what it sends, or leave
// the port without a listener.
class OpenVpnManagementLogin : public ::testing::Test {
 protected:
  OpenVpnManagementLogin() {
    // Three tries 1 ms apart keep the test without a listener short, while the long greeting wait
    // leaves a slow machine time to answer. It is only used up when a peer stays silent.
    timings.managementConnectAttempts = 3;
    timings.managementRetryMs = 1;
    timings.managementGreetingMs = 5000;
  }

  // What OpenVPN's password file would hold.
  const std::function<std::string()> passwordFile = [] { return std::string("s3cret\n"); };
  OpenVpnTimings timings;
  FakeManagementServer server;
  std::string failure;
  std::string afterLogin;
};

TEST_F(OpenVpnManagementLogin, AnswersThePromptAndAsksForStateReports) {
  // Set before listen(), so the text is in place before any client can log in.
  server.sendAfterLogin(">PASSWORD:Need 'Auth' username/password\r\n");
  server.listen(0, passwordFile);
  auto connection = OpenManagement(server.port(), "s3cret", timings, failure, afterLogin);
  ASSERT_NE(connection, nullptr) << failure;
  EXPECT_TRUE(server.passwordAccepted());
  // The server notes the command on its own thread, which may happen after OpenManagement has
  // returned. Comparing at once could find the list still empty.
  ASSERT_TRUE(waitUntil([&] { return !server.commands().empty(); }));
  EXPECT_EQ(server.commands(), std::vector<std::string>{"state on all"});
  // What came with the acceptance is kept for the monitor, the acceptance itself is not.
  EXPECT_EQ(afterLogin.find("password is correct"), std::string::npos) << afterLogin;
  EXPECT_NE(afterLogin.find(">PASSWORD:Need 'Auth' username/password\r\n"), std::string::npos)
      << afterLogin;
}

// The answer is what follows "Need " up to the line end, and it is found behind other lines too.
// Without a line feed the query counts as incomplete, since "username/pass" would otherwise be
// taken for the whole name. A report of a failed login is no query.
TEST(OpenVpnPasswordQuery, NamesWhatOpenVpnAsksFor) {
  const struct {
    const char* text;
    const char* query;
  } cases[] = {
      {">PASSWORD:Need 'Auth' username/password\r\n", "'Auth' username/password"},
      {"SUCCESS: x\r\n>PASSWORD:Need 'Private Key' password\n", "'Private Key' password"},
      {">PASSWORD:Need 'Auth' username/pass", ""},  // cut off: wait for the rest
      {">PASSWORD:Verification Failed: 'Auth'\r\n", ""},
      {"1700000000,CONNECTING,,,,,,\r\nEND\r\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PasswordQuery(c.text), c.query) << c.text;
}

TEST(OpenVpnReportedServer, TakesTheLastStateThatNamesOne) {
  struct Case {
    std::string text;
    std::string server;
  };
  const std::vector<Case> cases = {
      // The answer to "state", then notifications; the last that names a server wins.
      {"1700000000,CONNECTED,SUCCESS,10.8.0.2,203.0.113.5,1194,,\r\nEND\r\n", "203.0.113.5"},
      {">STATE:1700000000,CONNECTED,SUCCESS,10.8.0.2,203.0.113.5,1194,,\r\n"
       ">STATE:1700000050,RECONNECTING,ping-restart,,,,,\r\n"
       ">STATE:1700000060,CONNECTED,SUCCESS,10.8.0.2,2001:db8::7,1194,,\r\n",
       "2001:db8::7"},
      {">STATE:1700000000,CONNECTED,SUCCESS,10.8.0.2,203.0.113.5,1194,,\r\n"
       ">STATE:1700000050,RECONNECTING,ping-restart,,,,,\r\n",
       "203.0.113.5"},
      {"1700000000,CONNECTING,,,,,,\r\nEND\r\n", ""},
      // Not whole yet, or not a state line at all.
      {">STATE:1700000000,CONNECTED,SUCCESS,10.8.0.2,203.0.113.5,1194", ""},
      {">INFO:OpenVPN Management Interface,a,b,c,198.51.100.1,x\r\n", ""},
      {"TCP/UDP read bytes,1,2,3,4,5\r\n", ""},
      // A server field with a space or control bytes is no address; an earlier report stays.
      {">STATE:1700000000,CONNECTED,SUCCESS,10.8.0.2,203.0.113.5,1194,,\r\n"
       "1700000050,CONNECTED,SUCCESS,10.8.0.2,\r\x1b[2J evil,1194\r\n",
       "203.0.113.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReportedServerAddress(c.text), c.server) << c.text;
}

TEST_F(OpenVpnManagementLogin, RefusedPasswordGivesNoConnection) {
  server.listen(0, passwordFile);
  EXPECT_EQ(OpenManagement(server.port(), "guess", timings, failure, afterLogin), nullptr);
  EXPECT_EQ(failure, "password refused");
  // No wait is needed: the server reads commands only after accepting the password and closes the
  // connection otherwise, so none can arrive later.
  EXPECT_TRUE(server.commands().empty());
}

// The port is free but has no listener, so all the configured attempts are used up before the
// failure is reported.
TEST_F(OpenVpnManagementLogin, NothingListening) {
  EXPECT_EQ(OpenManagement(test_support::unusedLoopbackPort(), "s3cret", timings, failure, afterLogin), nullptr);
  EXPECT_EQ(failure, "connect failed");
}

TEST_F(OpenVpnManagementLogin, SilentPeerIsNoOpenVpn) {
  // Listening without ever answering: the connection is accepted by the kernel only.
  const test_support::SocketHandle fd = test_support::tcpSocket();
  // The port stays zero, which lets the system pick a free one; getsockname reads it back for the
  // client below.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Listening is enough for the system to complete the connection, so connecting succeeds and the
  // failure has to come from the missing prompt.
  ASSERT_EQ(::listen(fd, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // Overrides the fixture's 5000 ms, which this test would otherwise wait out in full.
  timings.managementGreetingMs = 20;
  EXPECT_EQ(OpenManagement(ntohs(address.sin_port), "s3cret", timings, failure, afterLogin), nullptr);
  EXPECT_EQ(failure, "no password prompt (timed out)");
  test_support::closeSocket(fd);
}

}  // namespace
}  // namespace korvanta
