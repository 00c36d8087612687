// Time from "startVpn" to the "connected" event with the OpenVPN backend and Debian's
// openvpn against a real server in network namespaces, against a plain openvpn client
// started by hand with the same profile until it prints "Initialization Sequence
// Completed", measured the same way in the same run. Needs root (it creates namespaces).
//
//   openvpn_connect [RUNS]      (default 5)
//
// The last line is "connect_ms_median=N baseline_ms_median=B ratio=R".
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "runner/vpn/openvpn_timings.h"
#include "runner/vpn/vpn_host_settings.h"
#include "tests/netns/support/openvpn_server.h"
#include "tests/netns/support/vpn_host_harness.h"

namespace {

using korvanta::test::NetworkNamespace;
using korvanta::test::OpenVpnServer;
using korvanta::test::VpnHostHarness;
using Millis = std::chrono::duration<double, std::milli>;

constexpr auto kLimit = std::chrono::seconds(30);

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "openvpn_connect: %s\n", message.c_str());
  std::exit(1);
}

// startVpn until "connected", then a clean stop; the server is up before the clock starts.
double connectOnce() {
  VpnHostHarness h({}, [](korvanta::VpnHostSettings& settings) {
    settings.openVpnCoreFolder = korvanta::test::openVpnProgram().value().parent_path();
    settings.pingTarget = OpenVpnServer::kTunnelAddress;
  });
  OpenVpnServer server(h.ns());
  const auto arguments = h.startArguments(korvanta::test::openVpnPlan(server.clientProfile()));
  const auto begin = std::chrono::steady_clock::now();
  const auto reply = h.call("startVpn", arguments, kLimit);
  if (!reply.isSuccess()) fail("startVpn failed: " + reply.errorMessage);
  if (!h.waitForState("connected", kLimit)) fail("no \"connected\" within 30 s");
  const double elapsed = Millis(std::chrono::steady_clock::now() - begin).count();
  h.call("stopVpn");
  return elapsed;
}

// openvpn alone with the same profile, on a device made beforehand as the host makes it.
double plainClientOnce() {
  NetworkNamespace ns;
  OpenVpnServer server(ns);
  korvanta::test_support::TempDir folder("korvanta-bench-");
  korvanta::test_support::writeFile(folder / "client.ovpn", server.clientProfile());
  if (ns.run("ip tuntap add dev Korvanta mode tun").exitCode != 0) fail("cannot make the device");
  korvanta::test::ScopedNamespaceEntry inside(ns);
  const auto begin = std::chrono::steady_clock::now();
  korvanta::test_support::ChildProcess client(
      {korvanta::test::openVpnProgram()->string(), "--config", (folder / "client.ovpn").string(),
       "--dev", "Korvanta", "--dev-type", "tun", "--verb", "3"},
      folder / "openvpn.log");
  while (client.output().find("Initialization Sequence Completed") == std::string::npos) {
    if (!client.running() || std::chrono::steady_clock::now() - begin > kLimit)
      fail("the plain client did not connect: " + client.output());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double elapsed = Millis(std::chrono::steady_clock::now() - begin).count();
  client.stop();
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  if (::geteuid() != 0 || !NetworkNamespace::available() || !OpenVpnServer::available()) {
    std::fprintf(stderr, "openvpn_connect: needs root, network namespaces, openvpn and openssl\n");
    return 2;
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<double> connects;
  std::vector<double> baselines;
  for (int i = 0; i < runs; ++i) {
    baselines.push_back(plainClientOnce());
    connects.push_back(connectOnce());
    std::printf("run %d: startVpn->connected %.1f ms, plain openvpn %.1f ms\n", i + 1,
                connects.back(), baselines.back());
  }
  const double connectMedian = median(connects);
  const double baselineMedian = median(baselines);
  const korvanta::OpenVpnTimings timings;
  std::printf("backend waits: server report up to %u ms, monitor period %u ms\n",
              static_cast<unsigned>(timings.serverReportMs),
              static_cast<unsigned>(timings.monitorPeriodMs));
  std::printf("connect_ms_median=%.0f baseline_ms_median=%.0f ratio=%.2f\n", connectMedian,
              baselineMedian, connectMedian / baselineMedian);
  return 0;
}
