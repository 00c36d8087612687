// Time from "startVpn" to the "connected" event, with the stand-in Xray core in a network
// namespace, against the stand-in's own start-up (spawn until its tunnel device is up)
// measured the same way in the same run. Needs root (it creates namespaces).
//
//   connect_latency [RUNS]      (default 7)
//
// The last line is "connect_ms_median=N ratio=R".
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "runner/platform/clock.h"
#include "runner/platform/process.h"
#include "tests/netns/support/vpn_host_harness.h"

namespace {

using korvanta::test::VpnHostHarness;
using Millis = std::chrono::duration<double, std::milli>;

// startVpn -> "connected" may take at most this many times the core's own start.
constexpr double kGoalRatio = 2.0;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

bool deviceUp(korvanta::NetworkConfig& network, const std::string& name) {
  const auto list = network.listLinks();
  for (const auto& link : list.links)
    if (link.name == name) return link.up;
  return false;
}

// startVpn until "connected", then a clean stop.
double connectOnce() {
  VpnHostHarness h;
  const auto plan = korvanta::test::standardPlan();
  const auto arguments = h.startArguments(plan);
  const auto begin = std::chrono::steady_clock::now();
  const auto reply = h.call("startVpn", arguments);
  if (!reply.isSuccess()) {
    std::fprintf(stderr, "startVpn failed: %s\n", reply.errorMessage.c_str());
    std::exit(1);
  }
  if (!h.waitForState("connected", std::chrono::seconds(30))) {
    std::fprintf(stderr, "no \"connected\" within 30 s\n");
    std::exit(1);
  }
  const double elapsed = Millis(std::chrono::steady_clock::now() - begin).count();
  h.call("stopVpn");
  return elapsed;
}

// The stand-in alone: spawned with the same configuration, until its device is up.
double standInStartOnce() {
  korvanta::test::NetworkNamespace ns;
  korvanta::test_support::TempDir folder("korvanta-bench-");
  korvanta::test_support::writeFile(folder / "xray_config.json", korvanta::test::standardPlan().config);
  korvanta::test::ScopedNamespaceEntry inside(ns);
  korvanta::SystemServiceSettings settings;
  settings.stateFolder = folder / "state";
  settings.resolvConfPath = folder / "resolv.conf";
  auto os = korvanta::createSystemServices(settings);

  korvanta::ProcessSpec spec;
  spec.program = korvanta::test::standInCore().string();
  spec.arguments = {"run", "-c", (folder / "xray_config.json").string(), "-format", "json"};
  korvanta::SysStatus error;
  const auto begin = std::chrono::steady_clock::now();
  auto child = os->processes().spawn(spec, error);
  if (!child) {
    std::fprintf(stderr, "cannot start the stand-in: %s\n", error.message.c_str());
    std::exit(1);
  }
  while (!deviceUp(os->network(), "korvanta")) {
    if (child->waitForExit(0) ||
        std::chrono::steady_clock::now() - begin > std::chrono::seconds(10)) {
      std::fprintf(stderr, "the stand-in never brought its device up\n");
      std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double elapsed = Millis(std::chrono::steady_clock::now() - begin).count();
  child->terminate(2000);
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  if (::geteuid() != 0 || !korvanta::test::NetworkNamespace::available()) {
    std::fprintf(stderr, "connect_latency: needs root and network namespaces\n");
    return 2;
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  std::vector<double> connects;
  std::vector<double> standIn;
  for (int i = 0; i < runs; ++i) {
    standIn.push_back(standInStartOnce());
    connects.push_back(connectOnce());
    std::printf("run %d: startVpn->connected %.1f ms, stand-in start %.1f ms\n", i + 1,
                connects.back(), standIn.back());
  }
  const double connectMedian = median(connects);
  const double standInMedian = median(standIn);
  const double ratio = connectMedian / standInMedian;
  std::printf("stand-in start median %.1f ms; goal: ratio <= %.2f%s\n", standInMedian, kGoalRatio,
              ratio <= kGoalRatio ? "" : "  ABOVE GOAL");
  std::printf("connect_ms_median=%.0f ratio=%.2f\n", connectMedian, ratio);
  return ratio <= kGoalRatio ? 0 : 1;
}
