// The helper's named pipe and its judgement of callers: who may use the VPN service on
// Windows, and a refused caller's single answer through the real pipe.
#include <windows.h>

#include <gtest/gtest.h>

#include "channel/method_channel.h"
#include "runner/helper/helper_client.h"
#include "runner/platform/local_socket.h"
#include "runner/platform/windows/caller_identity.h"
#include "tests/unit/host/helper/helper_fixture.h"
#include "tests/unit/platform_windows/support/wine.h"

namespace korvanta {
namespace {

using helper_test::Helper;
using helper_test::pumpUntil;

// The process id and account are fixed, because the cases below expect them in the verdict's
// texts.
PeerIdentity Caller(bool system, bool administrator, bool interactive, const char* program) {
  PeerIdentity peer;
  peer.pid = 4242;
  peer.account = "S-1-5-21-1-2-3-1001";
  peer.system = system;
  peer.administrator = administrator;
  peer.interactive = interactive;
  peer.executable = program;
  return peer;
}

TEST(HelperCallerCheck, AdmitsPrivilegedOrInteractiveUsersRunningKorvantasOwnPrograms) {
  CallerPolicy policy;
  policy.programFolder = R"(C:\Program Files\Korvanta)";
  struct Case {
    const char* name;
    PeerIdentity peer;
    bool admitted;
    const char* refusal;
  };
  // Two rules must both hold: the user is SYSTEM, an administrator or interactive, and the program
  // lies directly in the program folder. Each refused case breaks just one. The network logon runs
  // the right program, while tool.exe and x.exe are run by an interactive administrator, so the
  // refusal text shows which rule spoke.
  const Case cases[] = {
      {"interactive user, the window", Caller(false, false, true, R"(C:\Program Files\Korvanta\Korvanta.exe)"), true, ""},
      {"administrator, the CLI", Caller(false, true, false, R"(C:\Program Files\Korvanta\korvanta-cli.exe)"), true, ""},
      {"LocalSystem", Caller(true, false, false, R"(C:\Program Files\Korvanta\korvanta-cli.exe)"), true, ""},
      {"folder in another case", Caller(false, false, true, R"(c:\program files\KORVANTA\Korvanta.exe)"), true, ""},
      {"a network logon, nothing else",
       Caller(false, false, false, R"(C:\Program Files\Korvanta\Korvanta.exe)"), false,
       "permission denied: user S-1-5-21-1-2-3-1001 is neither an administrator nor logged on at this machine"},
      {"another program", Caller(false, true, true, R"(C:\Users\a\Downloads\tool.exe)"), false,
       "permission denied: tool.exe is not one of Korvanta's programs"},
      {"a folder beneath Korvanta's", Caller(false, true, true, R"(C:\Program Files\Korvanta\plugins\x.exe)"), false,
       "permission denied: x.exe is not one of Korvanta's programs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CallerVerdict verdict = CheckCaller(c.peer, policy);
    EXPECT_EQ(verdict.admitted, c.admitted);
    EXPECT_EQ(verdict.refusal, c.refusal);
    // The caller is described by its process id whether it is admitted or refused.
    EXPECT_NE(verdict.who.find("pid 4242"), std::string::npos) << verdict.who;
  }
  policy.programFolder.clear();  // any program, the user rule still holds
  // With the folder cleared, the same program passes for an interactive user and is refused
  // without one, so only the user decides.
  EXPECT_TRUE(CheckCaller(Caller(false, false, true, R"(D:\x.exe)"), policy).admitted);
  EXPECT_FALSE(CheckCaller(Caller(false, false, false, R"(D:\x.exe)"), policy).admitted);
}

TEST(HelperCallerCheck, ThisProcessIsIdentifiedByItsTokenAndImage) {
  const std::optional<PeerIdentity> self = win::IdentifyProcess(GetCurrentProcessId());
  ASSERT_TRUE(self);
  EXPECT_EQ(self->pid, static_cast<std::int64_t>(GetCurrentProcessId()));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test;
  // every SID's text begins with S-1-.
  EXPECT_EQ(self->account.rfind("S-1-", 0), 0u) << self->account;
  // This is the file name of the test program itself. Renaming it breaks this line and the refusal
  // text expected in the pipe test below.
  EXPECT_EQ(self->executable.filename(), "korvanta_platform_tests.exe");
  EXPECT_FALSE(win::IdentifyProcess(0xFFFFFFF0u));  // no such process
}

// One user process asking the helper for its status through the pipe.
std::optional<MethodReply> AskStatus(const Helper& helper, SysStatus& error) {
  auto runner = std::make_shared<QueuedTaskRunner>();
  std::unique_ptr<StreamMessenger> messenger = ConnectHelper(helper.socket(), runner, error);
  // No connection gives no value, and the reason is left in the caller's error. That differs from
  // a refusal, which arrives as an error reply.
  if (!messenger) return std::nullopt;
  // The channel uses the messenger, so it is declared after it and destroyed before it.
  MethodChannel methods(*messenger, VpnHost::kMethodChannel);
  std::optional<MethodReply> answer;
  methods.invokeMethod("getStatus", {}, [&](const MethodReply& reply) { answer = reply; });
  // The call above does not hand back the answer; it arrives through the callback while the tasks
  // queued on the runner are run here.
  pumpUntil(*runner, [&] { return answer.has_value(); });
  return answer;
}

TEST(HelperPipe, ServesAnAdmittedCallerAndAnswersARefusedOneWithTheReason) {
  SysStatus error;
  {
    // The inner block ends this helper before the refusing one below is created.
    Helper admitting;  // this test program's own folder
    const std::optional<MethodReply> status = AskStatus(admitting, error);
    ASSERT_TRUE(status) << error.message;
    ASSERT_TRUE(status->isSuccess()) << status->errorMessage;
    EXPECT_EQ(status->value, EncodableValue("disconnected"));
  }
  CallerPolicy elsewhere;
  // The test program does not run from this folder, so the program rule must turn it away.
  elsewhere.programFolder = R"(C:\Program Files\Korvanta)";
  Helper refusing(elsewhere);
  const std::optional<MethodReply> refused = AskStatus(refusing, error);
  // A refused caller still gets connected and receives a reply; the connection is not just dropped
  // without a word.
  ASSERT_TRUE(refused) << error.message;
  ASSERT_TRUE(refused->isError());
  EXPECT_EQ(refused->errorCode, HelperServer::kPermissionDenied);
  EXPECT_EQ(refused->errorMessage, "permission denied: korvanta_platform_tests.exe is not one of Korvanta's programs");
  // The refused caller must not be counted among the hub's clients.
  EXPECT_EQ(refusing.hub.clientCount(), 0u);
}

TEST(HelperPipe, NamesThatAreNoLocalPipeOrHaveNoListenerAreRefused) {
  SysStatus error;
  // A file path is no pipe name and is rejected as EINVAL. The name further down is well formed
  // but has no listener, which gives ENOENT, so callers can tell a bad name from a helper that is
  // not running.
  EXPECT_FALSE(ListenLocalSocket({"C:/not-a-pipe", std::nullopt}, error));
  EXPECT_EQ(error.code, EINVAL);
  EXPECT_FALSE(ConnectLocalSocket(R"(\\.\pipe\korvanta-test-nobody-here)", error));
  EXPECT_EQ(error.code, ENOENT) << error.message;
}

TEST(HelperPipe, AnotherListenerCannotTakeANameInUse) {
  if (test_support::RunningUnderWine())
    GTEST_SKIP() << "Wine 8 ignores FILE_FLAG_FIRST_PIPE_INSTANCE: a second server of the name is "
                    "created there, where Windows refuses it";
  // The process id in the name keeps test runs going on at the same time from taking each other's
  // pipe.
  const std::string name = R"(\\.\pipe\korvanta-test-squat-)" + std::to_string(GetCurrentProcessId());
  SysStatus error;
  const std::unique_ptr<LocalSocketListener> first = ListenLocalSocket({name, std::nullopt}, error);
  ASSERT_TRUE(first) << error.message;
  // The first listener is still alive here, and that is what makes the name taken; destroying it
  // earlier would void the check.
  EXPECT_FALSE(ListenLocalSocket({name, std::nullopt}, error));
  EXPECT_EQ(error.code, EADDRINUSE) << error.message;
}

}  // namespace
}  // namespace korvanta
