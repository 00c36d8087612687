#pragma once
// The servers screen: the node list filtered by search text and continent, flat or grouped
// by country, with latency badges, the fastest-node action, reload from the operator,
// selection, measurement and deletion of single nodes.
#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

#include "app/base/models/server_node.h"
#include "app/base/models/user_profile.h"
#include "app/base/nodes/region_table.h"
#include "view_model.h"

namespace korvanta::app {

class ServersViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QStringList continents READ continents CONSTANT)
  Q_PROPERTY(int continentIndex READ continentIndex NOTIFY changed)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
  Q_PROPERTY(bool sortByLatency READ sortByLatency NOTIFY changed)
  // How 测速 measures: "real" (through the node) or "tcp"; real only with a core. Follows
  // the stored setting wherever it is changed (here or on the settings screen).
  Q_PROPERTY(QString latencyMode READ latencyMode NOTIFY latencyModeChanged)
  Q_PROPERTY(bool realLatencyAvailable READ realLatencyAvailable NOTIFY changed)
  Q_PROPERTY(bool autoSelecting READ autoSelecting NOTIFY changed)
  Q_PROPERTY(bool reloading READ reloading NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool hasNodes READ hasNodes NOTIFY changed)
  Q_PROPERTY(QString entitlementText READ entitlementText NOTIFY changed)
  Q_PROPERTY(bool showMembershipButton READ showMembershipButton NOTIFY changed)
  // The visible nodes, flat (continent "all") or grouped by country (any other).
  Q_PROPERTY(bool flat READ flat NOTIFY changed)
  Q_PROPERTY(QVariantList flatNodes READ flatNodes NOTIFY changed)
  Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
  // Keys of the open country groups; kept apart from `groups` so that opening one does not
  // rebuild the list (its arrow turns in place).
  Q_PROPERTY(QStringList expandedKeys READ expandedKeys NOTIFY expandedChanged)
  // No visible node at all: the general empty state.
  Q_PROPERTY(bool emptyVisible READ emptyVisible NOTIFY changed)
  Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
  Q_PROPERTY(bool emptyBusy READ emptyBusy NOTIFY changed)
  // Visible nodes exist, but none in the chosen continent.
  Q_PROPERTY(bool continentEmpty READ continentEmpty NOTIFY changed)
  Q_PROPERTY(QString continentEmptyTitle READ continentEmptyTitle NOTIFY changed)

 public:
  explicit ServersViewModel(QObject* parent = nullptr);

  QStringList continents() const;
  int continentIndex() const { return continentIndex_; }
  QString query() const { return query_; }
  void setQuery(const QString& query);
  bool sortByLatency() const { return sortByLatency_; }
  QString latencyMode() const;
  bool realLatencyAvailable() const;
  bool autoSelecting() const { return autoSelecting_; }
  bool reloading() const { return reloading_; }
  bool busy() const { return autoSelecting_ || reloading_; }
  bool hasNodes() const { return !nodes_.empty(); }
  QString entitlementText() const { return entitlement_; }
  bool showMembershipButton() const { return !entitlement_.isEmpty(); }
  bool flat() const { return continent() == Continent::all; }
  QVariantList flatNodes() const { return flatNodes_; }
  QVariantList groups() const { return groups_; }
  QStringList expandedKeys() const { return QStringList(expanded_.begin(), expanded_.end()); }
  bool emptyVisible() const { return visibleCount_ == 0; }
  QString emptyTitle() const;
  QString emptyText() const;
  bool emptyBusy() const;
  bool continentEmpty() const { return visibleCount_ > 0 && !flat() && groups_.isEmpty(); }
  QString continentEmptyTitle() const;

  Q_INVOKABLE void selectContinent(int index);
  Q_INVOKABLE void toggleSort();
  // Stores "tcp" or "real" (anything else is ignored) as the way 测速 measures.
  Q_INVOKABLE void setLatencyMode(const QString& mode);
  Q_INVOKABLE void toggleGroup(const QString& key);
  Q_INVOKABLE void selectNode(const QString& id);
  Q_INVOKABLE void pingNode(const QString& id);
  Q_INVOKABLE void deleteNode(const QString& id);
  // Asks the screen to show the node's share link as a QR code (shareRequested); nothing
  // for a node without one.
  Q_INVOKABLE void shareNode(const QString& id);
  Q_INVOKABLE void selectFastest();
  Q_INVOKABLE void reload();
  Q_INVOKABLE void openMembership();

 signals:
  void changed();
  void shareRequested(const QString& title, const QString& link);
  void expandedChanged();
  void latencyModeChanged();

 private:
  void onAttached() override;
  // The rows keep texts built in the language of the moment: build them again.
  void retranslate() override {
    rebuild();
    ViewModel::retranslate();
  }
  Continent continent() const { return kAllContinents[static_cast<size_t>(continentIndex_)]; }
  std::optional<ServerNode> nodeById(const QString& id) const;
  void readSources();
  void rebuild();
  QVariantMap rowFor(const ServerNode& node, bool fastest) const;
  QCoro::Task<> runPing(ServerNode node);
  QCoro::Task<> runDelete(std::string id);
  QCoro::Task<> runFastest();
  QCoro::Task<> runReload();

  std::vector<ServerNode> nodes_;
  std::string selectedId_;
  std::optional<UserProfile> profile_;
  QString entitlement_;

  int continentIndex_ = 0;
  QString query_;
  bool sortByLatency_ = false;
  bool autoSelecting_ = false;
  bool reloading_ = false;
  QSet<QString> expanded_;

  int visibleCount_ = 0;
  QVariantList flatNodes_;
  QVariantList groups_;
};

}  // namespace korvanta::app
