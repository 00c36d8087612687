// Node list load and save through LocalStorage, each next to a baseline that does only the
// unavoidable work on the same data: for loading, read a file holding the stored node array's
// bytes and parse it as JSON; for saving, serialise the same array (already built as JSON)
// and write the bytes.
//
// Each benchmark runs its operation and the baseline alternately in every iteration, so a
// change in the machine's load (other builds share it) hits both alike. The reported time is
// the operation's; the counters give both means and their ratio, and the medians of the
// ratios are printed at the end ("load ratio X.XX, save ratio Y.YY, ...").
//
// saveServers returns once the list is in memory; the background writer puts it on disk.
// "SaveServers" measures the caller's share, "SaveServersPersisted" also waits for the disk
// (flush), next to a baseline that syncs its file as well.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/base/core/json.h"
#include "app/base/storage/local_storage.h"
#include "app/base/storage/preferences_store.h"

namespace {

using korvanta::app::fromEpochMs;
using korvanta::app::Json;
using korvanta::app::LocalStorage;
using korvanta::app::ServerNode;
using korvanta::app::VpnProtocol;
namespace fs = std::filesystem;

constexpr int kNodeCount = 10'000;

std::string uuidFor(int i) {
  char text[40];
  std::snprintf(text, sizeof text, "%08x-4b1e-4c2d-9e3f-%012x", 0x1a2b0000u + i, 0x5f00ab00u + i);
  return text;
}

// A VLESS node with REALITY or a VMess node over WebSocket and TLS, as a subscription
// refresh would produce them.
ServerNode makeNode(int i) {
  ServerNode node;
  char id[48];
  std::snprintf(id, sizeof id, "17000000%08d-%016llx", i, 0x9e3779b97f4a7c15ull * (i + 1));
  node.id = id;
  node.subscriptionId = "auto-1700000000000";
  node.address = "node" + std::to_string(i) + ".hk.example-edge.net";
  node.port = 443 + i % 50;
  node.addedAt = fromEpochMs(1700000000000 + i);
  node.latencyMs = i % 3 == 0 ? -1 : 40 + i % 300;
  if (i % 2 == 0) {
    node.protocol = VpnProtocol::vless;
    node.remark = "香港 " + std::to_string(i) + " | VLESS Reality";
    node.outbound = Json{
        {"tag", "proxy"},
        {"protocol", "vless"},
        {"settings",
         {{"vnext", Json::array({{{"address", node.address},
                                  {"port", node.port},
                                  {"users", Json::array({{{"id", uuidFor(i)},
                                                          {"encryption", "none"},
                                                          {"flow", "xtls-rprx-vision"}}})}}})}}},
        {"streamSettings",
         {{"network", "tcp"},
          {"security", "reality"},
          {"realitySettings",
           {{"serverName", "www.microsoft.com"},
            {"fingerprint", "chrome"},
            {"publicKey", "jNXHt1yRo0vDuchQlIP6Z0ZvjT3KtzVI-T4E7RoLJS0"},
            {"shortId", "6ba85179e30d4fc2"},
            {"spiderX", "/"}}}}}};
    node.rawUri = "vless://" + uuidFor(i) + "@" + node.address + ":" + std::to_string(node.port) +
                  "?encryption=none&flow=xtls-rprx-vision&security=reality&sni=www.microsoft.com"
                  "&fp=chrome&pbk=jNXHt1yRo0vDuchQlIP6Z0ZvjT3KtzVI-T4E7RoLJS0&sid=6ba85179e30d4fc2"
                  "&type=tcp#%E9%A6%99%E6%B8%AF";
  } else {
    node.protocol = VpnProtocol::vmess;
    node.remark = "日本 " + std::to_string(i) + " | VMess WS";
    node.outbound = Json{
        {"tag", "proxy"},
        {"protocol", "vmess"},
        {"settings",
         {{"vnext", Json::array({{{"address", node.address},
                                  {"port", node.port},
                                  {"users", Json::array({{{"id", uuidFor(i)},
                                                          {"alterId", 0},
                                                          {"security", "auto"}}})}}})}}},
        {"streamSettings",
         {{"network", "ws"},
          {"security", "tls"},
          {"tlsSettings",
           {{"serverName", node.address}, {"allowInsecure", false}, {"fingerprint", "chrome"}}},
          {"wsSettings", {{"path", "/ray?ed=2048"}, {"headers", {{"Host", node.address}}}}}}}};
    node.rawUri = "vmess://eyJ2IjoiMiIsInBzIjoi5pel5pysIiwiYWRkIjoibm9kZS5qcC5leGFtcGxlLWVkZ2Uu"
                  "bmV0IiwicG9ydCI6IjQ0MyIsImlkIjoiMWEyYjAwMDEtNGIxZS00YzJkLTllM2YtMDAwMDVmMDBh"
                  "YjAxIiwiYWlkIjoiMCIsIm5ldCI6IndzIiwicGF0aCI6Ii9yYXkiLCJ0bHMiOiJ0bHMifQ==";
  }
  return node;
}

const std::vector<ServerNode>& nodes() {
  static const std::vector<ServerNode> list = [] {
    std::vector<ServerNode> made;
    made.reserve(kNodeCount);
    for (int i = 0; i < kNodeCount; ++i) made.push_back(makeNode(i));
    return made;
  }();
  return list;
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "korvanta-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() { fs::remove_all(path_); }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& file, const std::string& bytes, bool sync) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot open " + file.string());
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("cannot write " + file.string());
    done += static_cast<std::size_t>(n);
  }
  if (sync) ::fsync(fd);
  ::close(fd);
}

// --- pairs -------------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

// Runs `baseline` and then `measured` once per iteration, `between` untimed after both.
template <typename Measured, typename Baseline, typename Between>
void runPair(benchmark::State& state, Measured measured, Baseline baseline, Between between) {
  double measuredSeconds = 0, baselineSeconds = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    baseline();
    const Clock::time_point t1 = Clock::now();
    measured();
    const Clock::time_point t2 = Clock::now();
    between();
    const double seconds = std::chrono::duration<double>(t2 - t1).count();
    measuredSeconds += seconds;
    baselineSeconds += std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(seconds);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ms"] = measuredSeconds * 1e3 / n;
  state.counters["baseline_ms"] = baselineSeconds * 1e3 / n;
  state.counters["ratio"] = baselineSeconds > 0 ? measuredSeconds / baselineSeconds : 0;
}

Json nodeArray() {
  Json array = Json::array();
  for (const ServerNode& node : nodes()) array.push_back(node.toMap());
  return array;
}

// loadServers (from the store's memory) against reading and parsing the stored array's bytes.
void BM_LoadServers(benchmark::State& state) {
  TempFolder dir;
  LocalStorage storage;
  storage.init(dir / "preferences.json");
  storage.saveServers(nodes());
  storage.flush();
  const fs::path arrayFile = dir / "servers.json";
  // Exactly the bytes stored under "servers".
  writeFile(arrayFile, korvanta::app::PreferencesStore(dir / "preferences.json").get("servers").value(),
            false);
  runPair(
      state,
      [&] {
        std::vector<ServerNode> loaded = storage.loadServers();
        if (loaded.size() != nodes().size()) state.SkipWithError("nodes lost");
        benchmark::DoNotOptimize(loaded);
      },
      [&] {
        Json servers = Json::parse(readFile(arrayFile));
        benchmark::DoNotOptimize(servers);
      },
      [] {});
}

// saveServers as the caller sees it against serialising the array and writing the bytes;
// the background write is waited for outside both timings.
void BM_SaveServers(benchmark::State& state) {
  TempFolder dir;
  LocalStorage storage;
  storage.init(dir / "preferences.json");
  const Json array = nodeArray();
  runPair(
      state, [&] { storage.saveServers(nodes()); },
      [&] { writeFile(dir / "servers.json", array.dump(), false); }, [&] { storage.flush(); });
}

// saveServers until it is durably on disk against the baseline with an fsync.
void BM_SaveServersPersisted(benchmark::State& state) {
  TempFolder dir;
  LocalStorage storage;
  storage.init(dir / "preferences.json");
  const Json array = nodeArray();
  runPair(
      state,
      [&] {
        storage.saveServers(nodes());
        storage.flush();
      },
      [&] { writeFile(dir / "servers.json", array.dump(), true); }, [] {});
}

void configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5)
      ->ReportAggregatesOnly(true);
}
BENCHMARK(BM_LoadServers)->Apply(configure);
BENCHMARK(BM_SaveServers)->Apply(configure);
BENCHMARK(BM_SaveServersPersisted)->Apply(configure);

// Console output plus the median ratio of every benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if ((median || single) && !run.error_occurred && run.counters.count("ratio"))
        ratios_[run.run_name.function_name] = run.counters.at("ratio");
    }
  }
  double ratio(const std::string& name) const {
    const auto it = ratios_.find(name);
    return it == ratios_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> ratios_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  nodes();  // build the fixture outside every measurement
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("load ratio %.2f, save ratio %.2f, persisted save ratio %.2f\n",
              reporter.ratio("BM_LoadServers"), reporter.ratio("BM_SaveServers"),
              reporter.ratio("BM_SaveServersPersisted"));
  benchmark::Shutdown();
  return 0;
}
