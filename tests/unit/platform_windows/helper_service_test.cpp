// korvanta-helper.exe as a Windows service: --install registers and starts it with the
// options given, it serves its pipe (judging callers by its own program folder), and
// --uninstall stops and removes it. Under Wine this runs against Wine's own service
// manager, in the test prefix.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "channel/method_channel.h"
#include "runner/helper/helper_client.h"
#include "runner/helper/helper_server.h"
#include "runner/platform/exe_directory.h"
#include "runner/platform/process.h"
#include "runner/platform/windows/process_launcher.h"
#include "runner/vpn/vpn_host.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/host/helper/helper_fixture.h"

namespace korvanta {
namespace {

using namespace std::chrono_literals;

// The helper program's output and exit code for one command.
struct HelperRunResult {
  std::string output;
  std::optional<int> exitCode;
};

// The build's helper, beside the test programs' folder (a Windows path, as Wine sees it).
std::string HelperProgram() { return (ExeDirectory().parent_path() / "runner" / "korvanta-helper.exe").string(); }

HelperRunResult RunHelper(const std::vector<std::string>& arguments) {
  WindowsProcessLauncher launcher;
  SysStatus error;
  std::unique_ptr<ChildProcess> child = launcher.spawn({HelperProgram(), arguments, "", false}, error);
  if (!child) return {"cannot start: " + error.message, std::nullopt};
  HelperRunResult run;
  char buffer[512];
  while (true) {
    const OutputRead read = child->readOutput(buffer, sizeof buffer, 30000);
    if (read.status != ReadStatus::Data) break;
    run.output.append(buffer, read.bytes);
  }
  child->waitForExit(30000);
  run.exitCode = child->exitCode();
  return run;
}

std::optional<MethodReply> AskStatus(const std::string& pipe, SysStatus& error) {
  auto runner = std::make_shared<QueuedTaskRunner>();
  std::unique_ptr<StreamMessenger> messenger = ConnectHelper(pipe, runner, error);
  if (!messenger) return std::nullopt;
  MethodChannel methods(*messenger, VpnHost::kMethodChannel);
  std::optional<MethodReply> answer;
  methods.invokeMethod("getStatus", {}, [&](const MethodReply& reply) { answer = reply; });
  helper_test::pumpUntil(*runner, [&] { return answer.has_value(); });
  return answer;
}

TEST(HelperService, InstallsServesItsPipeWithTheGivenOptionsAndUninstalls) {
  test_support::TempDir state("korvanta-service-");
  const std::string pipe = R"(\\.\pipe\korvanta-test-service-)" + std::to_string(GetCurrentProcessId());
  // A trailing backslash must survive the service's command line.
  const HelperRunResult install = RunHelper({"--install", "--pipe", pipe, "--state-dir", state.path().string() + "\\"});
  ASSERT_EQ(install.exitCode, std::optional<int>(0)) << install.output;
  EXPECT_NE(install.output.find("registered and running"), std::string::npos) << install.output;

  // The service may take a moment to open its pipe.
  SysStatus error;
  std::optional<MethodReply> answer;
  for (int attempt = 0; attempt < 100 && !answer; ++attempt) {
    answer = AskStatus(pipe, error);
    if (!answer) std::this_thread::sleep_for(100ms);
  }
  const HelperRunResult uninstall = RunHelper({"--uninstall"});
  const std::string log = test_support::readFile(state.path() / "helper.log");
  ASSERT_TRUE(answer) << error.message;
  // This test program lies outside the helper's folder: the service refuses it, by name.
  ASSERT_TRUE(answer->isError()) << log;
  EXPECT_EQ(answer->errorCode, HelperServer::kPermissionDenied);
  EXPECT_EQ(answer->errorMessage, "permission denied: korvanta_platform_tests.exe is not one of Korvanta's programs");

  EXPECT_EQ(uninstall.exitCode, std::optional<int>(0)) << uninstall.output;
  EXPECT_NE(log.find("serving on " + pipe), std::string::npos) << log;
  EXPECT_NE(log.find("refused pid " + std::to_string(GetCurrentProcessId())), std::string::npos) << log;
  EXPECT_NE(log.find("stopping on the service manager's request"), std::string::npos) << log;
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(ConnectLocalSocket(pipe, error)) << "the pipe ends with the service";

  const HelperRunResult again = RunHelper({"--uninstall"});
  EXPECT_EQ(again.exitCode, std::optional<int>(1));
  EXPECT_NE(again.output.find("is not registered"), std::string::npos) << again.output;
}

TEST(HelperService, WithoutTheServiceManagerItSaysHowToRunIt) {
  const HelperRunResult run = RunHelper({});
  EXPECT_EQ(run.exitCode, std::optional<int>(1));
  EXPECT_NE(run.output.find("--install"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("--console"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace korvanta
