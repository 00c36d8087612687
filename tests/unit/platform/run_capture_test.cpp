#include <signal.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "runner/platform/linux/process_launcher.h"
#include "runner/platform/process.h"

namespace korvanta {
namespace {

ProcessSpec shell(const std::string& script) { return {"/bin/sh", {"-c", script}, ""}; }

TEST(RunCaptureTest, CollectsEverythingTheChildPrinted) {
  LinuxProcessLauncher launcher;
  EXPECT_EQ(RunCapture(launcher, shell("echo out; echo err >&2; printf tail")),
            "out\nerr\ntail");
}

TEST(RunCaptureTest, NothingWhenTheChildCannotStartOrPrintsNothing) {
  LinuxProcessLauncher launcher;
  EXPECT_EQ(RunCapture(launcher, {"/nonexistent/korvanta-program", {}, ""}), std::nullopt);
  EXPECT_EQ(RunCapture(launcher, shell("exit 3")), std::nullopt);
}

TEST(RunCaptureTest, KeepsOnlyTheLimitButLetsTheChildFinish) {
  LinuxProcessLauncher launcher;
  // 1 MiB of output against a 100-byte limit: the pipe keeps being drained, or the
  // child would block and the second marker would never be written.
  const auto out = RunCapture(launcher,
                              shell("printf start; head -c 1048576 /dev/zero | tr '\\0' x; "
                                    "echo done >&2"),
                              5000, 100);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "start" + std::string(95, 'x'));
}

TEST(RunCaptureTest, EndsAChildThatClosedItsOutputButKeepsRunning) {
  LinuxProcessLauncher launcher;
  const auto out = RunCapture(launcher, shell("echo $$; exec >&- 2>&-; exec sleep 30"), 100);
  ASSERT_TRUE(out);
  const pid_t pid = std::stoi(*out);
  // Terminated and reaped: the pid no longer exists.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST(RunCaptureTest, ReturnsWhenTheChildEndsThoughItsBackgroundJobHoldsTheOutput) {
  LinuxProcessLauncher launcher;
  const auto out = RunCapture(launcher, shell("echo $$; sleep 30 & echo started"));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->substr(out->find('\n')), "\nstarted\n");
  ::kill(-std::stoi(*out), SIGKILL);  // the background sleep, still in the child's group
}

// The whole run has one deadline: a child that holds its output open and never ends,
// silent or still talking, is terminated and what it printed so far comes back.
TEST(RunCaptureTest, EndsAChildThatOutlivesTheDeadlineWithItsOutputOpen) {
  LinuxProcessLauncher launcher;
  for (const char* script : {"echo $$; exec sleep 30", "echo $$; while :; do echo more; sleep 0.01; done"}) {
    SCOPED_TRACE(script);
    const auto out = RunCapture(launcher, shell(script), 300);
    ASSERT_TRUE(out);
    const pid_t pid = std::stoi(*out);
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
  }
}

}  // namespace
}  // namespace korvanta
