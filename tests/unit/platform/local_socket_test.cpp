// The helper's socket on the real system: who may connect, who the kernel says is
// calling, and what a listener does with the path it is given.
#include "runner/platform/local_socket.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/temp_dir.h"

namespace korvanta {
namespace {

using test_support::TempDir;

// Both ends live in this process, so the identity reported for the caller must be the test's own
// pid, uid and gid.
TEST(LocalSocket, TheKernelNamesTheCallerAndBytesCrossBothWays) {
  TempDir dir("korvanta-socket-");
  const std::string path = (dir.path() / "helper.sock").string();
  SysStatus error;
  // The test's own group is used because an unprivileged process may hand a file only to a group
  // it belongs to.
  auto listener = ListenLocalSocket({path, static_cast<std::uint32_t>(::getgid())}, error);
  ASSERT_TRUE(listener) << error.message;
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0660u);
  EXPECT_EQ(info.st_gid, ::getgid());

  // Connecting succeeds before accept is called, since the kernel queues the connection on the
  // listening socket. That lets one thread play both sides.
  auto client = ConnectLocalSocket(path, error);
  ASSERT_TRUE(client) << error.message;
  auto served = listener->accept(error);
  ASSERT_TRUE(served) << error.message;
  const std::optional<PeerIdentity> peer = served->peer();
  ASSERT_TRUE(peer);
  EXPECT_EQ(peer->pid, ::getpid());
  EXPECT_EQ(peer->uid, ::getuid());
  EXPECT_EQ(peer->gid, ::getgid());

  const std::uint8_t hello[] = {1, 2, 3};
  ASSERT_TRUE(client->write(hello));
  std::uint8_t buffer[8] = {};
  // The buffer has room for 8 bytes, yet read must return with the 3 that are there and not wait
  // to fill it.
  ASSERT_EQ(served->read(buffer, sizeof buffer), 3u);
  EXPECT_EQ(buffer[2], 3);
  // Shutting one end down ends the other's read.
  client->shutdown();
  EXPECT_EQ(served->read(buffer, sizeof buffer), 0u);
}

TEST(LocalSocket, WithoutAGroupOnlyTheOwnerMayConnect) {
  TempDir dir("korvanta-socket-");
  const std::string path = (dir.path() / "helper.sock").string();
  SysStatus error;
  auto listener = ListenLocalSocket({path, std::nullopt}, error);
  ASSERT_TRUE(listener) << error.message;
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(LocalSocket, AStaleSocketIsReplacedButNoOtherFile) {
  TempDir dir("korvanta-socket-");
  const std::string path = (dir.path() / "helper.sock").string();
  SysStatus error;
  { auto first = ListenLocalSocket({path, std::nullopt}, error); }
  // The first listener is gone by now, and its path must be usable again without any cleaning up
  // by the caller.
  auto second = ListenLocalSocket({path, std::nullopt}, error);
  EXPECT_TRUE(second) << error.message;
  second.reset();

  const std::string file = (dir.path() / "notes.txt").string();
  std::ofstream(file) << "mine";
  EXPECT_FALSE(ListenLocalSocket({file, std::nullopt}, error));
  // This is the listener's own answer: a plain bind to a path that exists reports EADDRINUSE.
  EXPECT_EQ(error.code, EEXIST);
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(LocalSocket, NoHelperListening) {
  TempDir dir("korvanta-socket-");
  SysStatus error;
  EXPECT_FALSE(ConnectLocalSocket((dir.path() / "absent.sock").string(), error));
  EXPECT_EQ(error.code, ENOENT);
  // A Unix socket address on Linux has room for 108 bytes of path. A longer one must be refused,
  // as cutting it short would name a different socket.
  EXPECT_FALSE(ConnectLocalSocket(std::string(200, 'x'), error));
  EXPECT_EQ(error.code, ENAMETOOLONG);
}

TEST(LocalSocket, ShutdownEndsAWaitingAccept) {
  TempDir dir("korvanta-socket-");
  SysStatus error;
  auto listener = ListenLocalSocket({(dir.path() / "helper.sock").string(), std::nullopt}, error);
  ASSERT_TRUE(listener);
  std::thread waiter([&] {
    SysStatus acceptError;
    // No connection together with no error is how a caller tells an orderly stop from a failed
    // accept.
    EXPECT_FALSE(listener->accept(acceptError));
    EXPECT_TRUE(acceptError.ok()) << acceptError.message;
  });
  // Gives the waiter time to block in accept. Should it be late, accept must still return after
  // the shutdown, or join would hang.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  listener->shutdown();
  waiter.join();
}

TEST(LocalSocket, GroupMembership) {
  struct Case {
    PeerIdentity peer;
    std::uint32_t group;
    bool member;
  };
  // The peer fields are pid, uid, gid and supplementary groups. Root passes by its uid alone, with
  // 999 in neither its gid nor its list.
  const Case cases[] = {
      {{1, 0, 0, {}}, 999, true},             // root
      {{1, 1000, 999, {}}, 999, true},        // its group
      {{1, 1000, 100, {27, 999}}, 999, true}, // a supplementary group
      {{1, 1000, 100, {27}}, 999, false},
  };
  for (const Case& c : cases) EXPECT_EQ(PeerInGroup(c.peer, c.group), c.member) << c.peer.uid;
  EXPECT_EQ(GroupIdByName("root"), std::optional<std::uint32_t>(0));
  EXPECT_FALSE(GroupIdByName("korvanta-no-such-group"));
}

TEST(LocalSocket, CallerCheckAdmitsGroupMembersOrRootAloneWithoutAGroup) {
  CallerPolicy policy;
  policy.groupName = "korvanta";
  policy.groupId = 999;
  const PeerIdentity member{7, 1000, 100, {999}};
  const PeerIdentity outsider{8, 1001, 100, {27}};
  const PeerIdentity root{9, 0, 0, {}};
  EXPECT_TRUE(CheckCaller(member, policy).admitted);
  EXPECT_EQ(CheckCaller(member, policy).who, "uid 1000 pid 7");
  const CallerVerdict refused = CheckCaller(outsider, policy);
  EXPECT_FALSE(refused.admitted);
  EXPECT_EQ(refused.reason, "not in group korvanta");
  EXPECT_EQ(refused.refusal, "permission denied: user 1001 is not in group korvanta");
  // A group that does not exist on this machine leaves root alone.
  policy.groupId.reset();
  // The name is still set, but membership is decided by the id. Without one, being in 999 no
  // longer helps and only uid 0 gets in.
  EXPECT_FALSE(CheckCaller(member, policy).admitted);
  EXPECT_TRUE(CheckCaller(root, policy).admitted);
}

}  // namespace
}  // namespace korvanta
