#pragma once
// The traffic history (per day) and the per-node totals that the statistics screen reads.
// Both start from storage; each finished connection is added with `record`, which
// publishes the new list first and writes it afterwards.
#include <QObject>
#include <vector>

#include "app/base/models/traffic_accounting.h"
#include "app/base/models/traffic_record.h"
#include "app/base/storage/local_storage.h"

namespace korvanta::app {

class TrafficNotifier : public QObject {
  Q_OBJECT

 public:
  explicit TrafficNotifier(LocalStorage& storage, QObject* parent = nullptr);

  const std::vector<TrafficRecord>& state() const { return state_; }
  void record(const ConnectionTraffic& traffic);

 signals:
  void stateChanged();

 private:
  LocalStorage& storage_;
  std::vector<TrafficRecord> state_;
};

class ServerTrafficNotifier : public QObject {
  Q_OBJECT

 public:
  explicit ServerTrafficNotifier(LocalStorage& storage, QObject* parent = nullptr);

  const std::vector<ServerTraffic>& state() const { return state_; }
  void record(const ConnectionTraffic& traffic);

 signals:
  void stateChanged();

 private:
  LocalStorage& storage_;
  std::vector<ServerTraffic> state_;
};

}  // namespace korvanta::app
