/*
 * Checks the start log, an append-only text file that three writers share: time-stamped steps,
 * bare lines and checkpoints with the seconds elapsed since a given tick. The tests run on an
 * in-memory file store and compare the file's whole text, so the order of the calls is the order
 * of the lines. WriteStartStep comes first on an empty store because it creates the private
 * folder, which AppendStartLog does not. A log that cannot be written must not disturb the caller.
 */
#include "runner/vpn/start_log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "runner/platform/clock.h"
#include "runner/platform/fake/fake_file_store.h"

namespace korvanta {
namespace {

// Exists only inside FakeFileStore; nothing is written to the real disk.
const std::filesystem::path kFolder = "/in-memory/private";

// "[--Oct 25 2026 11:14:09--] " (the day is space-padded by the compiler).
const std::string kStepPrefix = R"(\[--[A-Z][a-z]{2} [ \d]\d \d{4} \d{2}:\d{2}:\d{2}--\] )";

TEST(StartLogTest, StepBareAndCheckpointLinesEachEndWithOneLineFeed) {
  FakeFileStore files;
  WriteStartStep(files, kFolder, "XrayService::Start invoked");  // creates the folder
  AppendStartLog(files, kFolder, "[vpn] XrayService MonitorLoop entered");
  Checkpoint(files, kFolder, TickMs(), 2);

  EXPECT_TRUE(files.isPrivate(kFolder));
  const std::string content = files.content(kFolder / kStartLogFileName).value_or("");
  // regex_match has to cover the whole text, so a blank line, a missing line feed or a line in the
  // wrong place fails. The seconds are matched as digits only, since they depend on the clock.
  const std::regex expected(kStepPrefix + R"(XrayService::Start invoked\n)"
                                          R"(\[vpn\] XrayService MonitorLoop entered\n)"
                                          R"(\[vpn\] ckpt stage=2 elapsed=\d+\n)");
  EXPECT_TRUE(std::regex_match(content, expected)) << content;
  EXPECT_EQ(content.find('\r'), std::string::npos);
}

TEST(StartLogTest, LinesAreAppendedToEarlierRuns) {
  FakeFileStore files;
  files.addFile(kFolder / kStartLogFileName, "from an earlier run\n");
  AppendStartLog(files, kFolder, "bare line");
  WriteStartStep(files, kFolder, "new step");
  const std::string content = files.content(kFolder / kStartLogFileName).value_or("");
  EXPECT_TRUE(content.starts_with("from an earlier run\nbare line\n")) << content;
  // The step's date and time vary, so only the end of its stamp and the text after it are
  // compared.
  EXPECT_TRUE(content.ends_with("--] new step\n")) << content;
}

TEST(StartLogTest, CheckpointLineCountsWholeSeconds) {
  // The seconds are printed as given, without a unit or digit grouping.
  EXPECT_EQ(CheckpointLine(0, 0), "[vpn] ckpt stage=0 elapsed=0");
  EXPECT_EQ(CheckpointLine(1, 4294967), "[vpn] ckpt stage=1 elapsed=4294967");
  EXPECT_EQ(StartStepLine("x").substr(0, 3), "[--");
}

TEST(StartLogTest, AnUnwritableLogIsSkippedSilently) {
  FakeFileStore files;
  // A folder where the file should be: every append fails.
  files.addFolder(kFolder / kStartLogFileName);
  WriteStartStep(files, kFolder, "step");
  AppendStartLog(files, kFolder, "bare");
  Checkpoint(files, kFolder, TickMs(), 1);
  // The blocking folder must survive: none of the writers may clear it away to make room for the
  // file.
  EXPECT_TRUE(files.hasFolder(kFolder / kStartLogFileName));
  EXPECT_TRUE(files.fileNames().empty());
  // AppendStartLog does not create a missing folder.
  AppendStartLog(files, "/in-memory/missing", "bare");
  EXPECT_FALSE(files.exists("/in-memory/missing"));
}

}  // namespace
}  // namespace korvanta
