#include "runner/vpn/start_log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "runner/platform/clock.h"
#include "tests/unit/host/vpn/vpn_test_support.h"

namespace korvanta {
namespace {

using vpn_test::readFile;
using vpn_test::TempFolder;

// "[--Oct 25 2026 11:14:09--] " (the day is space-padded by the compiler).
const std::string kStepPrefix = R"(\[--[A-Z][a-z]{2} [ \d]\d \d{4} \d{2}:\d{2}:\d{2}--\] )";

TEST(StartLogTest, StepBareAndCheckpointLinesEachEndWithOneLineFeed) {
  TempFolder temp;
  const std::filesystem::path folder = temp.path() / "private";
  WriteStartStep(folder, "XrayService::Start invoked");  // creates the folder
  AppendStartLog(folder, "[vpn] XrayService MonitorLoop entered");
  Checkpoint(folder, TickMs(), 2);

  const std::string content = readFile(folder / kStartLogFileName);
  const std::regex expected(kStepPrefix + R"(XrayService::Start invoked\n)"
                                          R"(\[vpn\] XrayService MonitorLoop entered\n)"
                                          R"(\[vpn\] ckpt stage=2 elapsed=\d+\n)");
  EXPECT_TRUE(std::regex_match(content, expected)) << content;
  EXPECT_EQ(content.find('\r'), std::string::npos);
}

TEST(StartLogTest, LinesAreAppendedToEarlierRuns) {
  TempFolder temp;
  const std::filesystem::path folder = temp.path();
  AppendStartLog(folder, "from an earlier run");
  WriteStartStep(folder, "new step");
  const std::string content = readFile(folder / kStartLogFileName);
  EXPECT_TRUE(content.starts_with("from an earlier run\n")) << content;
  EXPECT_TRUE(content.ends_with("--] new step\n")) << content;
}

TEST(StartLogTest, CheckpointLineCountsWholeSeconds) {
  EXPECT_EQ(CheckpointLine(0, 0), "[vpn] ckpt stage=0 elapsed=0");
  EXPECT_EQ(CheckpointLine(1, 4294967), "[vpn] ckpt stage=1 elapsed=4294967");
  EXPECT_EQ(StartStepLine("x").substr(0, 3), "[--");
}

TEST(StartLogTest, AnUnwritableLogIsSkippedSilently) {
  TempFolder temp;
  // A folder where the file should be: every open fails, also for root.
  std::filesystem::create_directories(temp.path() / kStartLogFileName);
  WriteStartStep(temp.path(), "step");
  AppendStartLog(temp.path(), "bare");
  Checkpoint(temp.path(), TickMs(), 1);
  EXPECT_TRUE(std::filesystem::is_directory(temp.path() / kStartLogFileName));
  // AppendStartLog does not create a missing folder.
  AppendStartLog(temp.path() / "missing", "bare");
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "missing"));
}

}  // namespace
}  // namespace korvanta
