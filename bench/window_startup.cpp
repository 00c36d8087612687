// Start-up to the first frame and peak resident memory when idle on the home screen:
// Korvanta (signed in to the dev operator, home screen) against an empty Qt Quick window
// in the same style (korvanta-empty-window), both started the same way on the same Xvfb
// display with the same scene-graph backend, alternately, in the same run.
//
//   window_startup [RUNS]      (default 5)
//
// Prints each program's medians, "ratio first_frame: X (goal <= 1.30)" and
// "ratio peak_memory: Y (goal <= 1.30)", and last
// "window_startup=first_frame:Nms,peak_memory:M.MB ratio=R" with R the larger of the two
// ratios; exits 1 when a ratio is above its goal.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/support/xvfb_display.h"

namespace {

using korvanta::test_support::ChildProcess;
using korvanta::test_support::EnvOverrides;
using Millis = std::chrono::duration<double, std::milli>;

constexpr auto kIdle = std::chrono::seconds(4);
constexpr double kGoal = 1.30;  // both figures, against the empty window

struct Sample {
  double firstFrameMs = 0;
  double peakMemoryMb = 0;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// VmHWM: the most resident memory the process has had, in MB.
double peakMemoryMb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// Starts `argv`, times it to its "first-frame" line, lets it idle, reads its peak memory.
Sample measure(const std::vector<std::string>& argv, const std::filesystem::path& log,
               const EnvOverrides& env) {
  const auto begin = std::chrono::steady_clock::now();
  ChildProcess child(argv, log, env);
  Sample sample;
  while (readText(log).find("first-frame") == std::string::npos) {
    if (!child.running() || std::chrono::steady_clock::now() - begin > std::chrono::seconds(60)) {
      std::fprintf(stderr, "%s did not draw a frame:\n%s\n", argv[0].c_str(), readText(log).c_str());
      std::exit(2);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  sample.firstFrameMs = Millis(std::chrono::steady_clock::now() - begin).count();
  std::this_thread::sleep_for(kIdle);
  sample.peakMemoryMb = peakMemoryMb(child.pid());
  child.stop();
  return sample;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string bin = KORVANTA_BINARY_DIR;
  korvanta::test_support::TempDir home("korvanta-startup-");

  korvanta::ui_test::XvfbDisplay display;
  if (!display.start()) {
    std::fprintf(stderr, "window_startup needs Xvfb\n");
    return 2;
  }

  // The dev operator, and a signed-in session so Korvanta opens on the home screen.
  ChildProcess server({bin + "/tools/korvanta-operator", "--port", "0", "--data",
                       (home.path() / "operator.json").string()},
                      home.path() / "operator.log");
  std::string baseUrl;
  for (int i = 0; i < 500 && baseUrl.empty(); ++i) {
    const std::string text = readText(home.path() / "operator.log");
    const auto at = text.find("listening on ");
    const auto end = text.find('\n', at);
    if (at != std::string::npos && end != std::string::npos)
      baseUrl = text.substr(at + 13, end - at - 13);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (baseUrl.empty()) {
    std::fprintf(stderr, "the dev operator did not start\n");
    return 2;
  }
  const EnvOverrides env{{"KORVANTA_HOME", (home.path() / "korvanta").string()},
                         {"KORVANTA_API_BASE_URL", baseUrl},
                         {"KORVANTA_REPORT_FIRST_FRAME", "1"},
                         {"QT_QPA_PLATFORM", "xcb"}};
  const auto login = korvanta::test_support::runCommand(
      {"/bin/sh", "-c", "echo korvanta-demo | " + bin + "/cli/korvanta-cli login demo --password-stdin"},
      std::chrono::seconds(30), env);
  if (!login.succeeded()) {
    std::fprintf(stderr, "sign-in failed: %s\n", login.describe().c_str());
    return 2;
  }

  const std::vector<std::string> app{bin + "/runner/shell/Korvanta"};
  const std::vector<std::string> empty{bin + "/bench/korvanta-empty-window"};
  // One untimed start of each fills the caches.
  measure(app, home.path() / "app.log", env);
  measure(empty, home.path() / "empty.log", env);

  std::vector<double> appFrame, appMemory, emptyFrame, emptyMemory;
  for (int i = 0; i < runs; ++i) {
    const Sample a = measure(app, home.path() / "app.log", env);
    const Sample e = measure(empty, home.path() / "empty.log", env);
    appFrame.push_back(a.firstFrameMs);
    appMemory.push_back(a.peakMemoryMb);
    emptyFrame.push_back(e.firstFrameMs);
    emptyMemory.push_back(e.peakMemoryMb);
    std::printf("run %d: Korvanta %.0f ms %.1f MB, empty window %.0f ms %.1f MB\n", i + 1,
                a.firstFrameMs, a.peakMemoryMb, e.firstFrameMs, e.peakMemoryMb);
  }
  const double frameRatio = median(appFrame) / median(emptyFrame);
  const double memoryRatio = median(appMemory) / median(emptyMemory);
  std::printf("Korvanta: first frame %.0f ms, peak memory %.1f MB (medians of %d)\n",
              median(appFrame), median(appMemory), runs);
  std::printf("empty window: first frame %.0f ms, peak memory %.1f MB\n", median(emptyFrame),
              median(emptyMemory));
  std::printf("ratio first_frame: %.2f (goal <= %.2f)%s\n", frameRatio, kGoal,
              frameRatio <= kGoal ? "" : "  ABOVE GOAL");
  std::printf("ratio peak_memory: %.2f (goal <= %.2f)%s\n", memoryRatio, kGoal,
              memoryRatio <= kGoal ? "" : "  ABOVE GOAL");
  const double ratio = std::max(frameRatio, memoryRatio);
  std::printf("window_startup=first_frame:%.0fms,peak_memory:%.1fMB ratio=%.2f\n",
              median(appFrame), median(appMemory), ratio);
  return ratio <= kGoal ? 0 : 1;
}
