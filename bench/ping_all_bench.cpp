// pingAll over 500 loopback nodes, each on its own port, served from a separate thread
// that answers every request after a fixed delay (so a figure is that delay plus the
// measurement's own cost). Reported:
//   - the wall time of pingAll with the default limit of measurements in flight, and with
//     every measurement started at once for comparison;
//   - how far each node's figure in the bounded pingAll lies from a one-at-a-time
//     measurement of the same node (median and worst relative difference).
// Goals: wall time <= 6 s, relative difference within 10 %. Nothing is asserted.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/base/storage/local_storage.h"
#include "app/state/latency_probe.h"
#include "app/state/server_list_notifier.h"

namespace {

using korvanta::app::LocalStorage;
using korvanta::app::ServerListNotifier;
using korvanta::app::ServerNode;

constexpr int kNodes = 500;
constexpr int kAnswerDelayMs = 50;

// 500 listening ports on their own thread and event loop; every request is answered
// kAnswerDelayMs after its head arrived.
class DelayedServers : public QThread {
 public:
  std::vector<quint16> ports;

  void startAndWait() {
    start();
    while (!ready_.load()) QThread::msleep(5);
  }

 protected:
  void run() override {
    std::vector<std::unique_ptr<QTcpServer>> servers;
    for (int i = 0; i < kNodes; ++i) {
      auto server = std::make_unique<QTcpServer>();
      server->listen(QHostAddress::LocalHost, 0);
      ports.push_back(server->serverPort());
      QTcpServer* raw = server.get();
      QObject::connect(raw, &QTcpServer::newConnection, raw, [raw] {
        while (QTcpSocket* socket = raw->nextPendingConnection()) {
          QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
          QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            if (!socket->readAll().contains("\r\n\r\n")) return;
            QTimer::singleShot(kAnswerDelayMs, Qt::PreciseTimer, socket, [socket] {
              socket->write("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
              socket->disconnectFromHost();
            });
          });
        }
      });
      servers.push_back(std::move(server));
    }
    ready_ = true;
    exec();
  }

 private:
  std::atomic<bool> ready_{false};
};

struct Setup {
  DelayedServers servers;
  std::filesystem::path file;
  LocalStorage storage;

  Setup() {
    servers.startAndWait();
    file = std::filesystem::temp_directory_path() /
           ("korvanta-ping-bench-" + std::to_string(::getpid()) + ".json");
    storage.init(file);
    std::vector<ServerNode> nodes;
    for (int i = 0; i < kNodes; ++i) {
      ServerNode node;
      node.id = "n" + std::to_string(i);
      node.subscriptionId = "bench";
      node.remark = node.id;
      node.address = "127.0.0.1";
      node.port = servers.ports[static_cast<std::size_t>(i)];
      nodes.push_back(node);
    }
    storage.saveServers(nodes);
  }
  ~Setup() {
    servers.quit();
    servers.wait();
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
};

Setup& setup() {
  static Setup instance;
  return instance;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void pingAllOnce(benchmark::State& state, int limit, bool compareWithSingle) {
  ServerListNotifier notifier(setup().storage);
  notifier.setPingConcurrency(limit);
  for (auto _ : state) QCoro::waitFor(notifier.pingAll());
  state.counters["nodes"] = static_cast<double>(notifier.state().size());
  if (!compareWithSingle) return;

  // One node at a time, nothing else in flight.
  std::vector<double> differences;
  for (const ServerNode& node : notifier.state()) {
    const int single = QCoro::waitFor(korvanta::app::measureLatency(node.address, node.port));
    differences.push_back(std::abs(node.latencyMs - single) / static_cast<double>(single));
  }
  const double worst = *std::max_element(differences.begin(), differences.end());
  state.counters["median_rel_diff_pct"] = 100 * median(differences);
  state.counters["worst_rel_diff_pct"] = 100 * worst;
  std::printf("figure vs one-at-a-time (limit %d): median %.1f %%, worst %.1f %% (goal <= 10 %%)\n",
              limit, 100 * median(differences), 100 * worst);
}

void BM_PingAllBounded(benchmark::State& state) {
  pingAllOnce(state, ServerListNotifier::kDefaultPingConcurrency, true);
}
// Other limits, to show what the default trades.
void BM_PingAllLimit(benchmark::State& state) {
  pingAllOnce(state, static_cast<int>(state.range(0)), true);
}
void BM_PingAllUnbounded(benchmark::State& state) { pingAllOnce(state, kNodes, true); }

BENCHMARK(BM_PingAllBounded)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PingAllLimit)->Arg(8)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PingAllUnbounded)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Three descriptors per node (listener, server side, client side) when all run at once.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("goal: pingAll of %d nodes <= 6000 ms wall time (answer delay %d ms)\n", kNodes,
              kAnswerDelayMs);
  return 0;
}
