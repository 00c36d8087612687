// xray-standin: a stand-in for the Xray core in tests, behaving like it at the interfaces
// the host uses. Never installed.
//
//   xray-standin run -c FILE -format json   check FILE like the core; refused → reason on
//                                           stderr, exit 23. Otherwise create the tun
//                                           device of the tun inbound (name, MTU, up,
//                                           gateway addresses; no routes, no DNS), answer
//                                           DNS queries on it (A → 198.18.0.1, AAAA →
//                                           fc00::1, other types → empty NOERROR), count
//                                           traffic, serve statistics on the API inbound,
//                                           and stay until SIGTERM/SIGINT (exit 0).
//   xray-standin run -test -c FILE          only the check.
//   xray-standin api statsquery --server=HOST:PORT [-pattern TEXT]
//                                           print the counters as the core does.
//   xray-standin version | -version
//
// Environment variables for tests:
//   XRAY_STANDIN_EXIT_CODE=N         exit with N (0..255) instead of running on; without
//                                    XRAY_STANDIN_EXIT_AFTER_MS right after start.
//   XRAY_STANDIN_EXIT_AFTER_MS=N     exit N ms after the process started (code from
//                                    XRAY_STANDIN_EXIT_CODE, else 23), closing the device.
//   XRAY_STANDIN_EXIT_BEFORE_TUN=1   exit before creating the device (after
//                                    XRAY_STANDIN_EXIT_AFTER_MS, code as above), as a
//                                    core whose tun start failed.
//   XRAY_STANDIN_FLOOD_ACCESS_LINES=N  print N access lines at once after start, from a
//                                    few sources and ports.
//   XRAY_STANDIN_DNS_DELAY_MS=N      answer DNS queries N ms late.
//   XRAY_STANDIN_DNS_DROP=1          log DNS queries but never answer (a tunnel that
//                                    carries nothing).
//   XRAY_STANDIN_IGNORE_SIGTERM=1    ignore SIGTERM (a core that must be killed).
//   XRAY_STANDIN_ADDRESS_DELAY_MS=N  wait N ms between bringing the tun device up and
//                                    adding its gateway addresses (a slow core).
// Values that do not parse are reported on stderr and ignored.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/xray_standin/core_log.h"
#include "tools/xray_standin/run_core.h"
#include "tools/xray_standin/stats_api.h"
#include "tools/xray_standin/test_controls.h"

namespace {

using namespace korvanta::tools;

constexpr int kUsageError = 2;

int usage(const std::string& problem) {
  writeLine(stderr, "xray-standin: " + problem);
  writeLine(stderr,
            "usage: xray-standin run -c FILE [-format json] [-test] | "
            "api statsquery --server=HOST:PORT [-pattern TEXT] | version");
  return kUsageError;
}

// Command-line flags as Go's flag package reads them: "-name value", "-name=value",
// with one or two dashes. Flags named in `switches` take no value.
struct FlagReader {
  std::vector<std::string> args;
  std::size_t next = 0;

  struct Flag {
    std::string name;
    std::string value;
  };

  // Nothing at the end; sets `problem` for a stray word or a flag without its value.
  std::optional<Flag> read(const std::vector<std::string_view>& switches, std::string& problem) {
    if (next >= args.size()) return std::nullopt;
    std::string_view word = args[next++];
    if (!word.starts_with("-") || word == "-" || word == "--") {
      problem = "unexpected argument \"" + std::string(word) + "\"";
      return std::nullopt;
    }
    word.remove_prefix(word.starts_with("--") ? 2 : 1);
    Flag flag;
    if (const auto equals = word.find('='); equals != std::string_view::npos) {
      flag.name = word.substr(0, equals);
      flag.value = word.substr(equals + 1);
      return flag;
    }
    flag.name = word;
    for (const auto name : switches)
      if (name == word) return flag;
    if (next >= args.size()) {
      problem = "flag -" + flag.name + " needs a value";
      return std::nullopt;
    }
    flag.value = args[next++];
    return flag;
  }
};

int printVersion() {
  writeLine(stdout, std::string("Xray ") + kStandinVersion + " (stand-in) Korvanta test core (linux)");
  writeLine(stdout, "A unified platform for anti-censorship.");
  return 0;
}

int runCommand(std::vector<std::string> args) {
  FlagReader flags{std::move(args)};
  std::string configPath;
  bool testOnly = false;
  std::string problem;
  while (const auto flag = flags.read({"test"}, problem)) {
    if (flag->name == "c" || flag->name == "config") {
      configPath = flag->value;
    } else if (flag->name == "format") {
      if (flag->value != "json") return usage("only -format json is supported");
    } else if (flag->name == "test") {
      testOnly = true;
    } else {
      return usage("unknown flag -" + flag->name);
    }
  }
  if (!problem.empty()) return usage(problem);
  if (configPath.empty()) return usage("run needs -c FILE");
  if (testOnly) return testConfig(configPath);

  std::vector<std::string> complaints;
  const TestControls controls = TestControls::fromEnvironment(complaints);
  for (const std::string& complaint : complaints) writeLine(stderr, "xray-standin: " + complaint);
  return runCore(configPath, controls);
}

int statsQueryCommand(std::vector<std::string> args) {
  FlagReader flags{std::move(args)};
  std::string server = "127.0.0.1:8080";  // the core's default
  std::string pattern;
  std::string problem;
  while (const auto flag = flags.read({}, problem)) {
    if (flag->name == "s" || flag->name == "server") {
      server = flag->value;
    } else if (flag->name == "pattern") {
      pattern = flag->value;
    } else {
      return usage("unknown flag -" + flag->name);
    }
  }
  if (!problem.empty()) return usage(problem);

  StatsQueryResult result = queryStats(server);
  if (!result.ok) {
    writeLine(stderr, "xray-standin: " + result.error);
    return 1;
  }
  std::erase_if(result.counters, [&](const StatCounter& counter) {
    return counter.name.find(pattern) == std::string::npos;
  });
  writeLine(stdout, formatStatsQueryOutput(result.counters));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage("no command");
  const std::string command = args.front();
  args.erase(args.begin());
  if (command == "version" || command == "-version" || command == "--version")
    return printVersion();
  if (command == "run") return runCommand(std::move(args));
  if (command == "api") {
    if (args.empty() || args.front() != "statsquery")
      return usage("the only api command is statsquery");
    args.erase(args.begin());
    return statsQueryCommand(std::move(args));
  }
  return usage("unknown command \"" + command + "\"");
}
