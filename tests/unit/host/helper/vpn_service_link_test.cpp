// Where the user's process finds the VPN service: the helper's channels with the system
// proxy switched here on the user's own desktop settings (KDE's in a temporary
// configuration folder, or Wine's registry), or, with neither helper nor root, an error
// that says why for every call but the proxy's.
#include "runner/helper/vpn_service_link.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "channel/event_channel.h"
#include "channel/method_channel.h"
#include "runner/helper/helper_client.h"
#include "runner/platform/core_texts.h"
#include "runner/platform/local_socket.h"
#include "runner/vpn/vpn_event_poster.h"
#include "tests/support/scratch_desktop_proxy.h"
#include "tests/unit/host/helper/helper_fixture.h"

namespace korvanta {
namespace {

using helper_test::Helper;
namespace fs = std::filesystem;

const EncodableMap kLocalInbounds{{"socksHost", "127.0.0.1"}, {"socksPort", 10808},
                                  {"httpHost", "127.0.0.1"}, {"httpPort", 10809}};
// A backup an earlier run left: the user had no proxy.
constexpr const char* kLeftoverBackup = "korvanta-proxy-backup 1\n0\n";

class VpnServiceLinkTest : public ::testing::Test {
 protected:
  // Every test here may switch the user's proxy settings, if only to put a leftover back.
  void SetUp() override {
    if (const std::string why = desktopProxy.unusableReason(); !why.empty()) GTEST_SKIP() << why;
    fs::create_directories(privateFolder);
    test_support::writeFile(backupFile, kLeftoverBackup);
  }

  VpnServiceLink& link(const std::string& helperSocket) {
    VpnServiceLinkOptions options;
    options.helperSocket = helperSocket;
    options.host.privateFolder = privateFolder;
    options.host.coreDir = dir / "cores";  // holds no core
    options.mayRunService = false;
    link_.emplace(ends, appRunner, hostRunner, std::move(options));
    methods.emplace(link_->messenger(), VpnHost::kMethodChannel);
    return *link_;
  }

  MethodReply call(const std::string& method, const EncodableValue& arguments = {}) {
    std::optional<MethodReply> reply;
    methods->invokeMethod(method, arguments, [&](const MethodReply& r) { reply = r; });
    EXPECT_TRUE(helper_test::pumpUntil(*appRunner, [&] {
      hostRunner->runUntilIdle();
      return reply.has_value();
    })) << method << " was not answered";
    return reply.value_or(MethodReply::notImplemented());
  }

  std::string desktopProxySettings() const { return desktopProxy.settingsText(); }

  test_support::TempDir dir{"korvanta-link-"};
  test_support::ScratchDesktopProxy desktopProxy{dir.path()};
  fs::path privateFolder = dir / "private";
  fs::path backupFile = privateFolder / VpnHost::kProxyBackupFileName;
  std::shared_ptr<QueuedTaskRunner> appRunner = std::make_shared<QueuedTaskRunner>();
  std::shared_ptr<QueuedTaskRunner> hostRunner = std::make_shared<QueuedTaskRunner>();
  InProcessMessenger::Pair ends = InProcessMessenger::createPair(appRunner, hostRunner);
  std::optional<VpnServiceLink> link_;
  std::optional<MethodChannel> methods;
};

TEST_F(VpnServiceLinkTest, TheHelperServesTheVpnAndThisProcessTheUsersProxy) {
  Helper helper;
  ASSERT_EQ(link(helper.socket()).mode(), VpnServiceLink::Mode::helper);
  EXPECT_TRUE(fs::exists(backupFile)) << "the leftover is adopted: the helper's tunnel may be up";

  EXPECT_EQ(call("getStatus"), MethodReply::success("disconnected"));
  std::vector<EncodableValue> events;
  EventChannel stream(link_->messenger(), VpnHost::kEventChannel);
  stream.listen({}, {[&](const EncodableValue& event) { events.push_back(event); }, {}, {}});
  ASSERT_TRUE(helper_test::pumpUntil(*appRunner, [&] { return helper.hub.clientCount() == 1; }));
  ASSERT_EQ(call("getStatus"), MethodReply::success("disconnected"));  // the listen is in
  helper.host->PostVpnEvent(MakeStateEvent("connected", ""));
  EXPECT_TRUE(helper_test::pumpUntil(*appRunner, [&] { return events.size() == 1; }));

  EXPECT_EQ(call("setSystemProxy", kLocalInbounds), MethodReply::success(true));
  EXPECT_NE(desktopProxySettings().find("10808"), std::string::npos) << desktopProxySettings();
  EXPECT_EQ(helper.os.proxySettings.applyCalls, 0);
  EXPECT_EQ(call("clearSystemProxy"), MethodReply::success(true));
  EXPECT_EQ(desktopProxySettings().find("10808"), std::string::npos) << desktopProxySettings();
  EXPECT_FALSE(fs::exists(backupFile));
}

TEST_F(VpnServiceLinkTest, WithoutHelperOrRootEveryCallButTheProxysSaysWhy) {
  const std::string socket = (dir / "nobody-here.sock").string();
  VpnServiceLink& unavailable = link(socket);
  ASSERT_EQ(unavailable.mode(), VpnServiceLink::Mode::unavailable);
  EXPECT_FALSE(fs::exists(backupFile)) << "no helper, so no tunnel: the leftover is put back";
  const std::string& why = unavailable.unavailableText();
  EXPECT_NE(why.find(socket), std::string::npos) << why;
  SysStatus unreachable;
  EXPECT_FALSE(ConnectLocalSocket(socket, unreachable));
  EXPECT_EQ(why, HelperMissingText(socket, unreachable)) << "the system's start instruction";

  for (const char* method : {"requestPermission", "startVpn", "getStatus"}) {
    SCOPED_TRACE(method);
    EXPECT_EQ(call(method), MethodReply::error(VpnServiceLink::kUnavailableError, why));
  }
  EXPECT_EQ(call("clearSystemProxy"), MethodReply::success(true));
}

// A proxy-only connection needs no helper and no root: this process runs it, in a folder
// of its own. Here it gets as far as looking for the core.
TEST_F(VpnServiceLinkTest, WithoutHelperOrRootAProxyOnlyStartRunsInThisProcess) {
  VpnServiceLink& unavailable = link((dir / "nobody-here.sock").string());
  ASSERT_EQ(unavailable.mode(), VpnServiceLink::Mode::unavailable);
  const std::string config =
      R"({"inbounds":[{"tag":"socks-in","protocol":"socks","listen":"127.0.0.1","port":10808}]})";
  const auto startArguments = [&](bool proxyOnly) {
    return EncodableMap{{"config", config},
                        {"options", EncodableMap{{"family", "xray"}, {"proxyOnly", proxyOnly}}}};
  };

  const MethodReply started = call("startVpn", startArguments(true));
  ASSERT_TRUE(started.isError());
  EXPECT_NE(started.errorMessage.find(core_text::XrayMissing(dir / "cores" / kXrayCoreFileName)),
            std::string::npos)
      << started.errorMessage;
  EXPECT_TRUE(fs::is_directory(privateFolder / "proxy"));
  // The tunnel is still nobody's to run.
  EXPECT_EQ(call("startVpn", startArguments(false)),
            MethodReply::error(VpnServiceLink::kUnavailableError, unavailable.unavailableText()));
}

}  // namespace
}  // namespace korvanta
