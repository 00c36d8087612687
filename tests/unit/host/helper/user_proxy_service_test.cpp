// The system proxy switch of the user's own process, over the in-process channel on the
// fake desktop settings: the two proxy calls, what becomes of a backup an earlier run
// left, and every other call handed on.
#include "runner/helper/user_proxy_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "runner/platform/fake/fake_file_store.h"
#include "runner/platform/fake/fake_proxy_settings.h"
#include "runner/vpn/vpn_host.h"
#include "tests/unit/channel/channel_fixture.h"

namespace korvanta {
namespace {

namespace fs = std::filesystem;
using Leftover = UserProxyService::Leftover;

const EncodableMap kLocalInbounds{{"socksHost", "127.0.0.1"}, {"socksPort", 10808},
                                  {"httpHost", "127.0.0.1"}, {"httpPort", 10809}};

class UserProxyServiceTest : public ::testing::Test {
 protected:
  // The user's own settings are a manual proxy with values unlike the local inbounds, so a
  // restored desktop cannot be mistaken for a switched one.
  UserProxyServiceTest() {
    own.mode = DesktopProxy::Mode::Manual;
    own.httpHost = "10.0.0.1";
    own.httpPort = 3128;
    own.ignoreHosts = "localhost,*.corp";
    desktop.current = own;
    files.addFolder(backupFile.parent_path());
  }

  // Emplacing destroys the service of an earlier start before the new one is built. What happens
  // to a leftover backup is finished by the time this returns, without a call on the channel.
  UserProxyService& start(Leftover leftover, UserProxyService::CallHandler otherCalls = nullptr) {
    service.emplace(desktop, files, backupFile, leftover, std::move(otherCalls));
    service->Register(f.host());
    return *service;
  }

  // The reply is written to a local variable, so it has to arrive during deliverAll. If none came,
  // the test is marked failed and a "not implemented" reply stands in, rather than reading an
  // empty optional.
  MethodReply call(const std::string& method, const EncodableValue& arguments = {}) {
    std::optional<MethodReply> reply;
    methods.invokeMethod(method, arguments, [&](const MethodReply& r) { reply = r; });
    f.deliverAll();
    EXPECT_TRUE(reply.has_value()) << method << " was not answered";
    return reply.value_or(MethodReply::notImplemented());
  }

  // What an earlier run that switched the proxy and never cleared it leaves behind.
  void leaveSwitchedBackup() {
    // The earlier run gets channel ends of its own, so its registration does not touch those the
    // tests call through. It goes out of scope without a clear, which leaves both the switched
    // desktop and the backup file.
    korvanta::testing::ChannelFixture ends;
    UserProxyService earlier(desktop, files, backupFile, Leftover::restore);
    earlier.Register(ends.host());
    MethodChannel(ends.app(), VpnHost::kMethodChannel).invokeMethod("setSystemProxy", kLocalInbounds);
    ends.deliverAll();
    ASSERT_EQ(desktop.current.socksPort, 10808);
    ASSERT_TRUE(files.exists(backupFile));
  }

  FakeFileStore files;
  const fs::path backupFile = fs::path("/in-memory/private") / VpnHost::kProxyBackupFileName;
  DesktopProxy own;
  FakeProxySettings desktop;
  korvanta::testing::ChannelFixture f;
  MethodChannel methods{f.app(), VpnHost::kMethodChannel};
  // Declared last so that it is destroyed first, before the settings, files and channel it was
  // given.
  std::optional<UserProxyService> service;
};

TEST_F(UserProxyServiceTest, SetSwitchesTheUsersDesktopAndClearPutsItBack) {
  start(Leftover::adopt);
  // A call without arguments is refused before anything is touched: no settings applied, no backup
  // written.
  EXPECT_EQ(call("setSystemProxy"), MethodReply::error("ARGS", "Missing arguments"));
  EXPECT_EQ(desktop.applyCalls, 0);
  EXPECT_FALSE(files.exists(backupFile));

  EXPECT_EQ(call("setSystemProxy", EncodableMap{{"socksPort", 20808}, {"httpHost", ""}}),
            MethodReply::success(true));
  EXPECT_EQ(desktop.current,
            (DesktopProxy{DesktopProxy::Mode::Manual, "127.0.0.1", 20808, "127.0.0.1", 10809,
                          own.ignoreHosts, ""}));
  EXPECT_TRUE(files.exists(backupFile));

  EXPECT_EQ(call("clearSystemProxy"), MethodReply::success(true));
  EXPECT_EQ(desktop.current, own);
  EXPECT_FALSE(files.exists(backupFile));
}

TEST_F(UserProxyServiceTest, ALeftoverBackupIsRestoredOrAdopted) {
  for (const Leftover leftover : {Leftover::restore, Leftover::adopt}) {
    const bool adopt = leftover == Leftover::adopt;
    SCOPED_TRACE(adopt ? "adopt" : "restore");
    desktop.current = own;
    leaveSwitchedBackup();
    const DesktopProxy switched = desktop.current;
    // Counted after the earlier run has made its own snapshot, so the difference below belongs to
    // this service alone.
    const int snapshots = desktop.snapshotCalls;
    start(leftover);
    // Restore puts the user's settings back and removes the file at once; adopt leaves the proxy
    // on and keeps the file for a later clear.
    EXPECT_EQ(desktop.current, adopt ? switched : own);
    EXPECT_EQ(files.exists(backupFile), adopt);

    // A switch never takes the proxy-on settings as the user's own; a clear puts back
    // the settings from before the earlier run's switch.
    EXPECT_EQ(call("setSystemProxy", kLocalInbounds), MethodReply::success(true));
    EXPECT_EQ(call("clearSystemProxy"), MethodReply::success(true));
    EXPECT_EQ(desktop.current, own);
    EXPECT_FALSE(files.exists(backupFile));
    // After a restore the backup is gone, so the switch takes one new snapshot. After an adopt the
    // old backup still holds the user's settings and none is taken; a new one would record the
    // local proxy as the user's own.
    EXPECT_EQ(desktop.snapshotCalls, snapshots + (adopt ? 0 : 1));
    // Ends this service before the next round plays an earlier run on the same desktop and backup
    // file.
    service.reset();
  }
}

TEST_F(UserProxyServiceTest, ADamagedLeftoverIsSetAsideAndNeverApplied) {
  for (const Leftover leftover : {Leftover::restore, Leftover::adopt}) {
    SCOPED_TRACE(leftover == Leftover::adopt ? "adopt" : "restore");
    files.addFile(backupFile, "korvanta-proxy-backup 1\n999\ncut short");
    // Emptied each round, so the check below sees only what this round restored.
    desktop.restoredSnapshots.clear();
    start(leftover);
    EXPECT_FALSE(files.exists(backupFile));
    EXPECT_EQ(files.content(backupFile.string() + ".corrupt"),
              "korvanta-proxy-backup 1\n999\ncut short");
    // With the damaged file moved away there is nothing to restore, yet the clear still succeeds
    // and leaves the desktop as it was.
    EXPECT_EQ(call("clearSystemProxy"), MethodReply::success(true));
    EXPECT_TRUE(desktop.restoredSnapshots.empty());
    EXPECT_EQ(desktop.current, own);
    service.reset();
  }
}

TEST_F(UserProxyServiceTest, OtherCallsAreHandedOn) {
  start(Leftover::adopt);
  // Without a handler for other calls, the service itself answers "not implemented".
  EXPECT_EQ(call("startVpn", kLocalInbounds), MethodReply::notImplemented());

  std::vector<std::string> handedOn;
  start(Leftover::adopt, [&](const MethodCall& c, const MethodResult& result) {
    handedOn.push_back(c.method);
    result.error("UNAVAILABLE", "no service");
  });
  EXPECT_EQ(call("startVpn", kLocalInbounds), MethodReply::error("UNAVAILABLE", "no service"));
  EXPECT_EQ(call("clearSystemProxy"), MethodReply::success(true));
  // The clear was answered by the service and never reached the handler, although one was set.
  EXPECT_EQ(handedOn, std::vector<std::string>{"startVpn"});
}

}  // namespace
}  // namespace korvanta
