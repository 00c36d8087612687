/*
 * Starts a small test child through `WindowsProcessLauncher` and checks what arrives at each end:
 * arguments, working folder, output, exit code and process lifetime. The child's first argument
 * picks what it does, and its printed lines are the evidence the tests compare. Processes outside
 * the direct child are followed by pid, through `identify`, `end` and `processGone`. Tests that
 * need a live process confirm it is running before they end it, so a process that never ran cannot
 * pass as one that was stopped.
 */
#include "runner/platform/windows/process_launcher.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/platform/exe_directory.h"
#include "tests/support/temp_dir.h"

namespace korvanta {
namespace {

// Generous bounds for a loaded machine; the tests never assert how fast anything is.
constexpr std::uint32_t kPatienceMs = 20000;

std::string childPath() { return (ExeDirectory() / "korvanta_platform_test_child.exe").string(); }

// Everything the child printed until it closed its output.
std::string drain(ChildProcess& child) {
  std::string all;
  char buffer[1000];
  for (;;) {
    const OutputRead read = child.readOutput(buffer, sizeof buffer, kPatienceMs);
    // Closed is the one good ending. A timeout or an error fails the test here but still returns
    // the text so far, so the caller's comparison shows how far the child got.
    if (read.status != ReadStatus::Data) {
      EXPECT_EQ(read.status, ReadStatus::Closed);
      return all;
    }
    all.append(buffer, read.bytes);
  }
}

// One line of the child's output, up to its newline.
std::string readLine(ChildProcess& child) {
  std::string line;
  char c = 0;
  while (line.empty() || line.back() != '\n') {
    // Reads one byte at a time, so nothing after the newline is taken from the pipe and a later
    // read still finds it. If the output ends first, the partial line is returned.
    const OutputRead read = child.readOutput(&c, 1, kPatienceMs);
    if (read.status != ReadStatus::Data) return line;
    line += c;
  }
  line.pop_back();
  return line;
}

// Counts a pid that cannot be opened as gone. Otherwise it waits for the end, because a terminated
// process may take a moment to finish.
bool processGone(int pid) {
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return true;
  const bool ended = WaitForSingleObject(process, kPatienceMs) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

class WindowsProcessLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in `SetUp` keeps the test body from running, so a missing child gives one
    // clear message.
    if (GetFileAttributesW(std::filesystem::path(childPath()).wstring().c_str()) == INVALID_FILE_ATTRIBUTES)
      GTEST_FAIL() << "the test child is missing beside the test program: " << childPath();
  }

  // Reports a failed start but still returns the null pointer, so each test has to assert the
  // result before using it.
  std::unique_ptr<ChildProcess> start(std::vector<std::string> arguments, std::string folder = {}) {
    SysStatus error;
    auto child = launcher_.spawn({childPath(), std::move(arguments), std::move(folder)}, error);
    EXPECT_TRUE(child) << error.message;
    EXPECT_TRUE(error.ok());
    return child;
  }

  WindowsProcessLauncher launcher_;
};

TEST_F(WindowsProcessLauncherTest, ArgumentsArriveAsGiven) {
  // The cases CommandLineToArgvW reads differently from what was meant unless quoted.
  const std::vector<std::string> arguments = {
      "plain", "", "two words", "tab\there", "say \"hi\"", "back\\slash", "trailing\\",
      "\\\"", "spaced trailing\\", "a\\\\\"b", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"};
  // The leading word selects the child's mode. The brackets it prints around each argument make
  // empty ones and edge spaces visible.
  std::vector<std::string> all = {"args"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  auto child = start(all);
  ASSERT_TRUE(child);
  std::string expected;
  for (const auto& argument : arguments) expected += "[" + argument + "]\n";
  EXPECT_EQ(drain(*child), expected);
}

TEST_F(WindowsProcessLauncherTest, OutputAndErrorsShareOnePipeAndInputIsEmpty) {
  auto child = start({"out-err"});
  ASSERT_TRUE(child);
  EXPECT_EQ(drain(*child), "to stdout\nto stderr\n");

  // Nothing is ever written to this child's input, yet it must finish by itself.
  auto reader = start({"input"});
  ASSERT_TRUE(reader);
  EXPECT_EQ(drain(*reader), "input 0\n");
}

TEST_F(WindowsProcessLauncherTest, OutputLargerThanThePipeIsReadToTheEnd) {
  auto child = start({"bulk", "300000"});
  ASSERT_TRUE(child);
  // Draining comes before the wait: a child whose output fills the pipe blocks until someone
  // reads, so waiting first could last until the timeout.
  EXPECT_EQ(drain(*child), std::string(300000, 'x'));
  EXPECT_TRUE(child->waitForExit(kPatienceMs));
}

TEST_F(WindowsProcessLauncherTest, ExitCodesAreReported) {
  // An exit code of 259 must not be taken for a child that is still running, so the code alone
  // cannot decide whether it has ended.
  for (const int code : {0, 3, 259}) {  // 259 is STILL_ACTIVE's value
    auto child = start({"exit", std::to_string(code)});
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->waitForExit(kPatienceMs));
    EXPECT_EQ(child->exitCode(), code);
  }
}

TEST_F(WindowsProcessLauncherTest, WorkingFolderIsTheOneGiven) {
  test_support::TempDir folder;
  auto child = start({"cwd"}, folder.path().string());
  ASSERT_TRUE(child);
  const std::string printed = readLine(*child);
  // Compares the folders themselves, not their spelling, since one path can be written in several
  // ways.
  EXPECT_TRUE(std::filesystem::equivalent(printed, folder.path())) << printed;
}

TEST_F(WindowsProcessLauncherTest, RunningChildHasNoExitCodeUntilTerminated) {
  auto child = start({"sleep"});
  ASSERT_TRUE(child);
  // A wait of 0 ms just asks whether the child has ended.
  EXPECT_FALSE(child->waitForExit(0));
  EXPECT_EQ(child->exitCode(), std::nullopt);
  EXPECT_EQ(child->readOutput(nullptr, 0, 50).status, ReadStatus::Timeout);
  child->terminate(100);
  EXPECT_TRUE(child->waitForExit(0));
  EXPECT_EQ(child->exitCode(), 1);
  // The child's end of the pipe went with it.
  char buffer[16];
  EXPECT_EQ(child->readOutput(buffer, sizeof buffer, kPatienceMs).status, ReadStatus::Closed);
}

TEST_F(WindowsProcessLauncherTest, TerminateAlsoEndsWhatTheChildStarted) {
  auto child = start({"spawn-sleeper"});
  ASSERT_TRUE(child);
  // The child prints the pid of the process it started. Reading that line also waits until the
  // grandchild exists.
  const int grandchild = std::stoi(readLine(*child));
  ASSERT_TRUE(launcher_.identify(grandchild));
  child->terminate(100);
  EXPECT_TRUE(processGone(grandchild));
}

TEST_F(WindowsProcessLauncherTest, ChildEndsWhenItsOwnerIsKilled) {
  // The middle process owns the sleeper's kill-on-close job; killing only the middle one
  // (not its job) closes that job's last handle.
  auto owner = start({"spawn-sleeper"});
  ASSERT_TRUE(owner);
  const int sleeper = std::stoi(readLine(*owner));
  const std::optional<ProcessIdentity> ownerIdentity = launcher_.identify(owner->pid());
  ASSERT_TRUE(ownerIdentity);
  // `end` acts on the one process named by the identity, whereas `terminate` on the child object
  // would take the whole job and prove nothing about the closing handle.
  ASSERT_TRUE(launcher_.end(*ownerIdentity, 100));
  EXPECT_TRUE(processGone(sleeper));
}

TEST_F(WindowsProcessLauncherTest, DestroyedChildObjectLeavesTheChildRunning) {
  int pid = 0;
  std::optional<ProcessIdentity> identity;
  {
    auto child = start({"sleep"});
    ASSERT_TRUE(child);
    pid = child->pid();
  }
  // The child object is gone by now, so the process is found and ended by its pid and identity.
  // Without this step the sleeper would outlive the test.
  identity = launcher_.identify(pid);
  ASSERT_TRUE(identity) << "the child ended with its object";
  EXPECT_TRUE(launcher_.end(*identity, 100));
  EXPECT_TRUE(processGone(pid));
}

TEST_F(WindowsProcessLauncherTest, IdentifyNamesTheImageAndEndRefusesAnotherProcess) {
  auto child = start({"sleep"});
  ASSERT_TRUE(child);
  const std::optional<ProcessIdentity> identity = launcher_.identify(child->pid());
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->pid, child->pid());
  EXPECT_TRUE(std::filesystem::equivalent(identity->executable, childPath())) << identity->executable;
  EXPECT_NE(identity->startTime, 0u);
  EXPECT_EQ(launcher_.identify(child->pid()), identity);

  // The same pid with another start time names a process that is gone: nothing is ended.
  ProcessIdentity older = *identity;
  // Windows reuses pids, so the start time and image must match too. `end` answers true for a
  // mismatch because the process that was named no longer runs, and the 200 ms wait below shows
  // that the real child was left alone.
  older.startTime -= 1;
  EXPECT_TRUE(launcher_.end(older, 100));
  ProcessIdentity otherImage = *identity;
  otherImage.executable += ".old";
  EXPECT_TRUE(launcher_.end(otherImage, 100));
  EXPECT_FALSE(child->waitForExit(200));

  EXPECT_TRUE(launcher_.end(*identity, 100));
  EXPECT_TRUE(child->waitForExit(kPatienceMs));
  // The ended process must not be identified any more, even though `child` still exists.
  EXPECT_EQ(launcher_.identify(child->pid()), std::nullopt);
}

// Each spec has one defect, and each must give a null child together with an error that has a
// message. The NUL case passes an explicit length of 3, as the string would otherwise stop after
// its first letter.
TEST_F(WindowsProcessLauncherTest, SpawnRefusesWhatItCannotStartSafely) {
  struct Case {
    const char* what;
    ProcessSpec spec;
  };
  const std::vector<Case> cases = {
      {"relative program", {"korvanta_platform_test_child.exe", {"exit", "0"}}},
      {"quote in the program", {"C:\\a\"b.exe", {}}},
      {"NUL in an argument", {childPath(), {std::string("a\0b", 3)}}},
      {"missing program", {(ExeDirectory() / "no-such-program.exe").string(), {}}},
  };
  for (const auto& c : cases) {
    SysStatus error;
    EXPECT_EQ(launcher_.spawn(c.spec, error), nullptr) << c.what;
    EXPECT_FALSE(error.ok()) << c.what;
    EXPECT_FALSE(error.message.empty()) << c.what;
  }
}

}  // namespace
}  // namespace korvanta
