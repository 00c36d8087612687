// Refreshing a 10,000-node subscription through VpnRepository::refreshSubscription (fetch
// over loopback HTTP, parse, store), next to a baseline that does only the unavoidable
// work on the same data: the same fetch, the same parse into nodes, and one saveServers.
// The subject's extra is reading back the 10,000 stored nodes it replaces (about one more
// parse of the list) and updating the subscription record, hence the goal of 3, the same
// as the store's own goal for loads and saves. Printed as "ratio refresh: X.XX".
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <filesystem>
#include <string>
#include <vector>

#include "app/base/protocols/protocol_parser.h"
#include "app/base/storage/local_storage.h"
#include "app/sources/subscription_data_source.h"
#include "app/state/vpn_repository.h"
#include "bench/ratio_report.h"
#include "bench/subscription_fixture.h"

namespace {

using namespace korvanta::app;

constexpr int kNodes = 10'000;

struct Setup {
  QHttpServer server;
  QByteArray body = QByteArray::fromStdString(korvanta::bench::makeSubscriptionBody(kNodes));
  std::filesystem::path file;
  LocalStorage storage;
  Subscription subscription;

  Setup() {
    server.setMissingHandler([this](const QHttpServerRequest&, QHttpServerResponder&& r) {
      r.write(body, "text/plain");
    });
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    file = std::filesystem::temp_directory_path() /
           ("korvanta-refresh-bench-" + std::to_string(::getpid()) + ".json");
    storage.init(file);
    subscription.id = "1700000000000";
    subscription.name = "bench";
    subscription.url = "http://127.0.0.1:" + std::to_string(port) + "/sub";
    storage.saveSubscriptions({subscription});
  }
  ~Setup() {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
};

Setup& setup() {
  static Setup instance;
  return instance;
}

void BM_Refresh(benchmark::State& state) {
  Setup& s = setup();
  VpnRepository repository(s.storage);
  int count = 0;
  for (auto _ : state) count = QCoro::waitFor(repository.refreshSubscription(s.subscription));
  state.counters["nodes"] = count;
}

void BM_FetchParseSave(benchmark::State& state) {
  Setup& s = setup();
  SubscriptionDataSource source;
  std::size_t count = 0;
  for (auto _ : state) {
    const std::string content = QCoro::waitFor(source.fetch(s.subscription));
    std::vector<ServerNode> nodes;
    for (const ParsedServer& parsed : ProtocolParser::parseSubscription(content))
      nodes.push_back(ServerNode::fromParsed(parsed, s.subscription.id));
    s.storage.saveServers(nodes);
    count = nodes.size();
  }
  state.counters["nodes"] = static_cast<double>(count);
}

BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_FetchParseSave)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  return korvanta::bench::runWithRatios(
      argc, argv, {{"refresh", "BM_Refresh", "BM_FetchParseSave", 3.0}});
}
