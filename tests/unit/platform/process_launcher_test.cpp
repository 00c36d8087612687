/*
 * Starts real programs through LinuxProcessLauncher and checks what the caller sees of them:
 * joined output, exit codes, time limits, termination and start errors. Most tests spawn a short
 * shell script with the helpers below, read its output until it closes or until an agreed line
 * appears, and then wait for or end the child. Scripts that must be ready before a signal arrives
 * announce it with a line, because a signal sent earlier would meet a shell that has not set its
 * trap. The last group works from a recorded identity instead of the child object, and checks that
 * a process which does not match the record is left running.
 */
#include "runner/platform/linux/process_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace korvanta {
namespace {

using test_support::TempDir;

ProcessSpec shell(const std::string& script) { return {"/bin/sh", {"-c", script}, ""}; }

// Everything the child prints until its output closes.
std::string readAll(ChildProcess& child) {
  // The 10 second limit applies to each read, not to the whole output. A timeout is reported as a
  // test failure, but the text collected so far is still returned so the caller's comparison can
  // show it.
  std::string out;
  char buffer[256];
  for (;;) {
    const OutputRead read = child.readOutput(buffer, sizeof buffer, 10000);
    if (read.status != ReadStatus::Data) {
      EXPECT_EQ(read.status, ReadStatus::Closed);
      return out;
    }
    out.append(buffer, read.bytes);
  }
}

// Reads until `line` has arrived (the child is ready for what the test does next).
void awaitLine(ChildProcess& child, const std::string& line) {
  std::string out;
  char c;
  while (out.find(line + "\n") == std::string::npos) {
    // Reading one byte at a time leaves everything after the awaited line in the pipe for the next
    // reader. The ASSERT below leaves just this helper, so the calling test goes on after a
    // failure.
    const OutputRead read = child.readOutput(&c, 1, 10000);
    ASSERT_EQ(read.status, ReadStatus::Data) << "waiting for '" << line << "', got '" << out << "'";
    out.push_back(c);
  }
}

// True once `pid` is gone or only a zombie (waits while the kernel finishes a kill).
bool processEnded(pid_t pid) {
  // 500 tries 10 ms apart give the kernel about 5 seconds.
  for (int attempt = 0; attempt < 500; ++attempt) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name in this file stands in parentheses and may itself contain spaces or
    // parentheses, so the last ')' is the one that ends it. The state letter follows after one
    // space: in "123 (sleep) Z 1" it is at close + 2.
    const auto close = content.rfind(')');
    if (content.empty() || (close != std::string::npos && content.compare(close + 2, 1, "Z") == 0))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The launcher is gone when this returns, so the tests also rely on a child outliving the launcher
// that made it. The result is null on failure, and callers check it before use.
std::unique_ptr<ChildProcess> start(const ProcessSpec& spec) {
  LinuxProcessLauncher launcher;
  SysStatus error;
  auto child = launcher.spawn(spec, error);
  EXPECT_TRUE(error.ok()) << error.message;
  return child;
}

// A shell that ignores SIGTERM with a background sleep that ignores it too, once both
// run; `grandchild` is the sleep's pid.
std::unique_ptr<ChildProcess> startStubbornGroup(pid_t& grandchild) {
  // An ignored signal stays ignored across fork and exec, so setting the trap first makes the
  // sleep ignore SIGTERM as well. The shell prints the sleep's pid on the first line and "ready"
  // on the second.
  auto child = start(shell("trap '' TERM; sleep 30 & echo $!; echo ready; wait; wait"));
  if (!child) return child;
  std::string first;
  char c;
  while (child->readOutput(&c, 1, 10000).status == ReadStatus::Data && c != '\n') first += c;
  // The loop stops at the first line break, so the text holds just the digits of the pid and
  // "ready" is still unread.
  grandchild = std::stoi(first);
  awaitLine(*child, "ready");
  return child;
}

TEST(ProcessLauncherTest, JoinsStandardOutputAndErrorInWritingOrder) {
  // The order can be kept only when both streams share one pipe. With two pipes the reader could
  // not tell whether "two" came before "three".
  auto child = start(shell("echo one; echo two >&2; echo three; echo four >&2"));
  ASSERT_TRUE(child);
  EXPECT_EQ(readAll(*child), "one\ntwo\nthree\nfour\n");
  EXPECT_TRUE(child->waitForExit(10000));
}

TEST(ProcessLauncherTest, PassesArgumentsVerbatimWithoutAShell) {
  // printf repeats its format for each argument, so every argument ends with a bar. The empty one
  // shows as two bars in a row, and $HOME and * would look different had a shell expanded them.
  auto child = start({"/usr/bin/printf", {"%s|", "a b", "$HOME", "*", "", "'q'"}, ""});
  ASSERT_TRUE(child);
  EXPECT_EQ(readAll(*child), "a b|$HOME|*||'q'|");
}

TEST(ProcessLauncherTest, RunsInTheGivenWorkingDirectory) {
  TempDir dir;
  auto child = start({"/bin/pwd", {"-P"}, dir.path().string()});
  ASSERT_TRUE(child);
  // pwd -P prints the path with links resolved, so the expected path must be resolved too, in case
  // the temporary folder is reached through a link.
  EXPECT_EQ(readAll(*child), std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(ProcessLauncherTest, ReportsExitCodesAndSignalsAs128PlusTheSignal) {
  // A shell signals itself through $$, so the direct child dies of the signal. SIGTERM is 15 and
  // gives 143, SIGKILL is 9 and gives 137, SIGHUP is 1 and gives 129.
  const struct {
    const char* script;
    int code;
  } cases[] = {
      {"exit 0", 0},
      {"exit 3", 3},
      {"exit 255", 255},
      {"kill -TERM $$", 128 + SIGTERM},
      {"kill -KILL $$", 128 + SIGKILL},
      {"kill -HUP $$", 128 + SIGHUP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto child = start(shell(c.script));
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->waitForExit(10000));
    EXPECT_EQ(child->exitCode(), c.code);
  }
}

TEST(ProcessLauncherTest, ExitCodeIsAbsentWhileTheChildRuns) {
  auto child = start({"/bin/sleep", {"30"}, ""});
  ASSERT_TRUE(child);
  // A limit of 0 asks once without waiting. Neither this nor the short wait may record an exit
  // code while the child lives.
  EXPECT_FALSE(child->waitForExit(0));
  EXPECT_FALSE(child->waitForExit(50));
  EXPECT_EQ(child->exitCode(), std::nullopt);
  child->terminate(10000);
  EXPECT_TRUE(child->waitForExit(0));
  // 143 and not 137: a plain sleep ends on SIGTERM, so the kill that follows the grace period was
  // not needed.
  EXPECT_EQ(child->exitCode(), 128 + SIGTERM);
}

TEST(ProcessLauncherTest, TerminateKillsAChildThatIgnoresSigtermAndWhatItStarted) {
  // The shell and its background sleep both ignore SIGTERM; only the kill ends them.
  pid_t grandchild = 0;
  auto child = startStubbornGroup(grandchild);
  ASSERT_TRUE(child);

  // The group gets 200 ms to react to SIGTERM and is then killed, which gives 128 + 9 = 137.
  child->terminate(200);
  EXPECT_TRUE(child->waitForExit(0));
  EXPECT_EQ(child->exitCode(), 128 + SIGKILL);
  // The sleep is a child of the shell, not of this test, so it may stay a zombie until another
  // process reaps it. processEnded counts that as ended.
  EXPECT_TRUE(processEnded(grandchild)) << "the background sleep survived";
}

TEST(ProcessLauncherTest, TerminateOfAnEndedChildKeepsItsExitCode) {
  auto child = start(shell("exit 5"));
  ASSERT_TRUE(child);
  ASSERT_TRUE(child->waitForExit(10000));
  // The child has already been waited for, so its status must come from what was stored: 5 stays 5
  // and does not turn into a signal code.
  child->terminate(100);
  EXPECT_EQ(child->exitCode(), 5);
}

TEST(ProcessLauncherTest, ChildLeadsItsOwnProcessGroup) {
  // Field 5 of /proc/PID/stat is the process group.
  auto child = start(shell("echo $$; cut -d' ' -f5 /proc/$$/stat"));
  ASSERT_TRUE(child);
  const std::string expected = std::to_string(child->pid()) + "\n";
  // The shell prints its own pid and then its group. Both equal the pid known to the launcher only
  // if the child leads its group, and signalling the whole group on termination depends on that.
  EXPECT_EQ(readAll(*child), expected + expected);
}

TEST(ProcessLauncherTest, ReadOutputTimesOutOnSilenceAndClosesWhenTheChildEnds) {
  auto child = start({"/bin/sleep", {"30"}, ""});
  ASSERT_TRUE(child);
  char buffer[16];
  EXPECT_EQ(child->readOutput(buffer, sizeof buffer, 0).status, ReadStatus::Timeout);
  EXPECT_EQ(child->readOutput(buffer, sizeof buffer, 50).status, ReadStatus::Timeout);
  child->terminate(10000);
  // The end of the sleep closes the last writing end of the pipe, so silence now reads as Closed
  // and no longer as Timeout.
  EXPECT_EQ(child->readOutput(buffer, sizeof buffer, 10000).status, ReadStatus::Closed);

  auto printer = start({"/usr/bin/printf", {"abc"}, ""});
  ASSERT_TRUE(printer);
  const OutputRead data = printer->readOutput(buffer, sizeof buffer, 10000);
  ASSERT_EQ(data.status, ReadStatus::Data);
  EXPECT_EQ(std::string(buffer, data.bytes), "abc");
  EXPECT_EQ(printer->readOutput(buffer, sizeof buffer, 10000).status, ReadStatus::Closed);
  printer->closeOutput();
  // Reading after closeOutput still answers Closed, so a late reader needs no check of its own.
  EXPECT_EQ(printer->readOutput(buffer, sizeof buffer, 0).status, ReadStatus::Closed);
}

TEST(ProcessLauncherTest, ChildHasNoStandardInput) {
  // The first line shows where descriptor 0 of the shell points. The read then meets the end of
  // input at once, so a program that asks for input cannot hang.
  auto child = start(shell("readlink /proc/$$/fd/0; if read line; then echo got; else echo eof; fi"));
  ASSERT_TRUE(child);
  EXPECT_EQ(readAll(*child), "/dev/null\neof\n");
}

TEST(ProcessLauncherTest, ChildGetsNeitherTheHostsDescriptorsNorItsIgnoredSignals) {
  const int leaked = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(leaked, 0);
  // A copy made by dup2 does not carry close-on-exec, so descriptor 100 would reach the child
  // unless the launcher keeps it out. The fixed high number is easy to look for in the listing.
  ASSERT_EQ(::dup2(leaked, 100), 100);
  ::close(leaked);
  struct sigaction ignore {};
  struct sigaction before {};
  // Signals ignored by the parent stay ignored across exec, so the launcher has to reset them in
  // the child.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &before);

  auto child = start(shell("ls /proc/$$/fd; grep SigIgn /proc/$$/status"));
  ::sigaction(SIGPIPE, &before, nullptr);
  ::close(100);
  // Checked only after the handler and descriptor 100 are put back, because leaving here earlier
  // would keep SIGPIPE ignored for the tests that follow.
  ASSERT_TRUE(child);
  const std::string out = readAll(*child);
  // The line breaks on both sides keep a number such as 1001 from matching.
  EXPECT_EQ(out.find("\n100\n"), std::string::npos) << out;
  const auto mask = out.find("SigIgn:\t");
  ASSERT_NE(mask, std::string::npos) << out;
  // The label with its tab is 8 characters long and 16 hex digits follow. Signal n is bit n - 1,
  // so SIGPIPE, 13, is bit 12 or 0x1000.
  const unsigned long long ignored = std::stoull(out.substr(mask + 8, 16), nullptr, 16);
  EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u) << "SIGPIPE arrived ignored: " << out;
}

TEST(ProcessLauncherTest, SpawnFailureSaysWhy) {
  TempDir dir;
  test_support::writeFile(dir / "not-executable", "#!/bin/sh\necho hi\n");
  const struct {
    const char* name;
    ProcessSpec spec;
    int code;
  } cases[] = {
      {"missing program", {(dir / "no-such-program").string(), {}, ""}, ENOENT},
      {"a folder", {dir.path().string(), {}, ""}, EACCES},
      {"no execute permission", {(dir / "not-executable").string(), {}, ""}, EACCES},
      {"missing working folder", {"/bin/true", {}, (dir / "gone").string()}, ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinuxProcessLauncher launcher;
    SysStatus error;
    // Errors that arise in the new process, such as a failed exec or change of folder, must come
    // back through spawn itself as a null child with the errno value, not as an exit code later.
    EXPECT_EQ(launcher.spawn(c.spec, error), nullptr);
    EXPECT_EQ(error.code, c.code);
    EXPECT_FALSE(error.message.empty());
  }
}

TEST(ProcessLauncherTest, ThreadsWaitingTogetherAllSeeTheSameExitCode) {
  auto child = start(shell("sleep 0.2; exit 7"));
  ASSERT_TRUE(child);
  // Sized before the threads start, so the references they hold stay valid and each thread writes
  // its own element. A wait that times out leaves its element empty, and the comparison with 7
  // fails.
  std::vector<std::optional<int>> codes(4);
  std::vector<std::thread> waiters;
  for (auto& code : codes) {
    waiters.emplace_back([&child, &code] {
      if (child->waitForExit(10000)) code = child->exitCode();
    });
  }
  for (auto& waiter : waiters) waiter.join();
  for (const auto& code : codes) EXPECT_EQ(code, 7);
}

TEST(ProcessLauncherTest, DroppingARunningChildLeavesItRunningAndReapsItLater) {
  TempDir dir;
  const auto gate = dir / "go";
  pid_t pid;
  {
    auto child = start(shell("while [ ! -e '" + gate.string() + "' ]; do sleep 0.02; done"));
    ASSERT_TRUE(child);
    // Copied out because the child object is destroyed at the end of this block while the process
    // goes on.
    pid = child->pid();
  }
  // Signal 0 delivers nothing and just asks whether the pid exists.
  EXPECT_EQ(::kill(pid, 0), 0) << "the child was ended with its object";
  test_support::writeFile(gate, "");
  // Gone from the process table, not a zombie: someone reaped it.
  bool gone = false;
  for (int attempt = 0; attempt < 500 && !gone; ++attempt) {
    gone = !std::filesystem::exists("/proc/" + std::to_string(pid));
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
}

// Processes that outlive their parent are found again by pid, image and start time, and
// only the very process that was recorded is ended.
TEST(OrphanProcessTest, IdentifyNamesTheRunningImageAndItsStartTime) {
  LinuxProcessLauncher launcher;
  auto child = start({"/bin/sleep", {"30"}, ""});
  ASSERT_TRUE(child);
  const auto identity = launcher.identify(child->pid());
  ASSERT_TRUE(identity.has_value());
  EXPECT_EQ(identity->pid, child->pid());
  // Compared in resolved form, since /bin or sleep itself may be a link and the kernel names the
  // real image.
  EXPECT_EQ(identity->executable, std::filesystem::canonical("/bin/sleep").string());
  EXPECT_GT(identity->startTime, 0u);
  // Two looks at the same process must be equal, because end relies on comparing a fresh look with
  // the record.
  EXPECT_EQ(launcher.identify(child->pid()), identity);
  child->terminate(1000);
  EXPECT_EQ(launcher.identify(child->pid()), std::nullopt) << "an ended child reads as gone";
  EXPECT_EQ(launcher.identify(0), std::nullopt);
}

TEST(OrphanProcessTest, EndsOnlyTheRecordedProcessAndItsGroup) {
  LinuxProcessLauncher launcher;
  // The shell and its background sleep ignore SIGTERM: only the kill after the wait ends them.
  pid_t grandchild = 0;
  auto child = startStubbornGroup(grandchild);
  ASSERT_TRUE(child);
  const auto identity = launcher.identify(child->pid());
  ASSERT_TRUE(identity.has_value());

  struct Case {
    const char* name;
    ProcessIdentity who;
  };
  ProcessIdentity later = *identity;
  later.startTime += 1;  // the pid reused by a process started later
  ProcessIdentity other = *identity;
  other.executable = "/usr/bin/xray";
  for (const Case& wrong : {Case{"start time", later}, Case{"executable", other}}) {
    // A mismatch means the recorded process is already gone, so end reports success without
    // signalling the stranger that now has the pid.
    EXPECT_TRUE(launcher.end(wrong.who, 100)) << wrong.name;
    EXPECT_FALSE(child->waitForExit(0)) << "ended a process with another " << wrong.name;
  }

  EXPECT_TRUE(launcher.end(*identity, 200));
  // The kill went through the launcher, not the child object. The process is still a child of this
  // test, so its object can collect the exit code.
  EXPECT_TRUE(child->waitForExit(5000));
  EXPECT_EQ(child->exitCode(), 128 + SIGKILL);
  EXPECT_TRUE(processEnded(grandchild)) << "the process group survived";
}

}  // namespace
}  // namespace korvanta
