#pragma once
// The in-memory list of stored nodes that screens watch: reloads, deletions, the stored
// selection, latency measurement and the choice of the fastest node.
#include <QCoroTask>
#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/base/models/server_node.h"
#include "app/base/storage/local_storage.h"

namespace korvanta::app {

class ServerListNotifier : public QObject {
  Q_OBJECT

 public:
  // How many measurements pingAll keeps in flight at once.
  static constexpr int kDefaultPingConcurrency = 32;

  // One latency measurement; the default is measureLatency (latency_probe.h) with its
  // default time-outs. A measurement that throws counts as -1 in pingAll.
  using LatencyMeasure = std::function<QCoro::Task<int>(ServerNode)>;

  explicit ServerListNotifier(LocalStorage& storage, QObject* parent = nullptr);

  const std::vector<ServerNode>& state() const { return state_; }

  void refresh();
  QCoro::Task<> remove(std::string id);
  // Stores the id as the selection (selected-server key and settings record); the list
  // and the settings holder are unchanged.
  void select(const std::string& id);
  // Measures every node of the current list, at most pingConcurrency() at once, and
  // publishes each figure on the node it measured, in the list as it is by then (a node
  // removed meanwhile is skipped). Not stored.
  QCoro::Task<> pingAll();
  QCoro::Task<> updateLatency(std::string id, int latencyMs);
  // pingAll, then selects and returns the fastest measured node; none when no node
  // could be reached.
  QCoro::Task<std::optional<ServerNode>> selectFastest();
  QCoro::Task<int> pingServer(ServerNode node);

  int pingConcurrency() const { return pingConcurrency_; }
  // At least one.
  void setPingConcurrency(int limit);
  void setLatencyMeasure(LatencyMeasure measure);

 signals:
  void stateChanged();

 private:
  void publish(std::vector<ServerNode> nodes);

  LocalStorage& storage_;
  std::vector<ServerNode> state_;
  int pingConcurrency_ = kDefaultPingConcurrency;
  LatencyMeasure measure_;
};

}  // namespace korvanta::app
