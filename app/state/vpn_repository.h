#pragma once
// Every change to the stored node and subscription lists. It keeps no copy: each operation
// loads the current list, changes it and saves it whole. Callers make one when they need
// one; repositories share nothing but the storage.
#include <QCoroTask>
#include <optional>
#include <string>
#include <vector>

#include "app/base/models/server_node.h"
#include "app/base/models/subscription.h"
#include "app/base/storage/local_storage.h"
#include "app/sources/subscription_data_source.h"

namespace korvanta::app {

class VpnRepository {
 public:
  explicit VpnRepository(LocalStorage& storage);

  std::vector<ServerNode> getAllServers() const;
  std::vector<Subscription> getAllSubscriptions() const;
  std::optional<ServerNode> getServerById(const std::string& id) const;

  // StorageException "订阅已存在" when a stored subscription has exactly the same url.
  QCoro::Task<> addSubscription(Subscription subscription);
  // StorageException "订阅不存在" when no stored subscription has its id.
  QCoro::Task<> updateSubscription(Subscription subscription);
  QCoro::Task<> deleteSubscription(std::string id);
  // Replaces the subscription's nodes with those parsed from its current content (appended
  // after every other node) and returns how many there are now.
  QCoro::Task<int> refreshSubscription(Subscription subscription);
  // Fetches `fresh`'s content first; only then puts `fresh` in the place of the
  // subscriptions `replaced`, and their nodes by its nodes. A node whose share link is
  // unchanged keeps its id, latency and date, so a selection survives. A failure leaves
  // everything as it was. StorageException "订阅已存在" when another subscription has
  // fresh's url. Returns the count of fresh's nodes.
  QCoro::Task<int> replaceSubscriptions(std::vector<std::string> replaced, Subscription fresh);
  // After a refresh or replacement: the run-log line on the lines its content had that
  // gave no node (skippedLinesNote), empty when every line gave one.
  const std::string& skippedNote() const { return skippedNote_; }

  QCoro::Task<> deleteServer(std::string id);
  // Unknown ids change nothing.
  QCoro::Task<> updateServerLatency(std::string id, int latencyMs);

  // One latency measurement; never throws (see latency_probe.h).
  QCoro::Task<int> pingServer(ServerNode node);

 private:
  LocalStorage& storage_;
  SubscriptionDataSource dataSource_;
  std::string skippedNote_;
};

}  // namespace korvanta::app
