/*
 * Builds the servers screen's rows from the node list, the selected server and the signed-in
 * profile, and carries out the actions on nodes. A change in any of those three runs readSources,
 * which takes fresh values and calls rebuild; search, sorting and continent changes call rebuild
 * alone. rebuild filters, then fills either the flat list or the country groups, and emits
 * changed. Actions look a node up by id and pass the work to the holders, whose signals bring new
 * data back the same way. Coroutines check that the view model still exists before using it after
 * an await.
 */
#include "servers_view_model.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <algorithm>

#include "app/base/nodes/latency_mode.h"
#include "app/base/nodes/server_grouping.h"
#include "app/composition/provider_container.h"
#include "app/state/auth_notifier.h"
#include "app/state/selected_server.h"
#include "app/state/server_list_notifier.h"
#include "app/state/settings_notifier.h"
#include "app_context.h"
#include "servers_texts.h"

namespace korvanta::app {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

void notify(AppContext& app, const QString& message, int durationMs = 4000) {
  app.snackBar()->show(message, durationMs);
}

}  // namespace

ServersViewModel::ServersViewModel(QObject* parent) : ViewModel(parent) {}

void ServersViewModel::onAttached() {
  connect(&container().serverList(), &ServerListNotifier::stateChanged, this,
          [this] { readSources(); });
  connect(&container().selectedServer(), &SelectedServer::changed, this,
          [this] { readSources(); });
  connect(&container().auth(), &AuthNotifier::stateChanged, this, [this] { readSources(); });
  // The latency mode is not part of any row, so a settings change needs no rebuild.
  connect(&container().settings(), &SettingsNotifier::stateChanged, this,
          &ServersViewModel::latencyModeChanged);
  readSources();
}

// Labels follow the order of kAllContinents, so a position in this list is the index that
// selectContinent expects.
QStringList ServersViewModel::continents() const {
  QStringList labels;
  for (Continent c : kAllContinents) labels << QCoreApplication::translate("region", label(c));
  return labels;
}

// Re-reads all the sources whichever one changed, so rows never mix a new node list with an old
// selection. With nothing selected, selectedId_ is empty.
void ServersViewModel::readSources() {
  nodes_ = container().serverList().state();
  const auto& selected = container().selectedServer().value();
  selectedId_ = selected ? selected->id : std::string();
  profile_ = container().auth().state();
  entitlement_ = profile_ ? servers::entitlementText(*profile_) : QString();
  rebuild();
}

// "shareable" uses the same condition as shareNode, so a row offers sharing exactly when the call
// would act.
QVariantMap ServersViewModel::rowFor(const ServerNode& node, bool fastest) const {
  const servers::LatencyBadge badge = servers::latencyBadge(node.latencyMs);
  return {{"id", text(node.id)},
          {"remark", text(node.remark)},
          {"address", text(node.displayAddress())},
          {"icon", servers::protocolIcon(node.protocol)},
          {"latencyText", badge.text},
          {"latencyColor", badge.color},
          {"selected", node.id == selectedId_},
          {"shareable", node.rawUri.has_value() && !node.rawUri->empty()},
          {"fastest", fastest}};
}

void ServersViewModel::rebuild() {
  std::vector<ServerNode> visible;
  for (const ServerNode& node : nodes_)
    if (servers::matchesQuery(node, query_)) visible.push_back(node);
  // Counted before grouping, so the figure covers matches from all continents, not just the chosen
  // one.
  visibleCount_ = static_cast<int>(visible.size());

  // Both lists are cleared because only one is filled below; otherwise the other would keep stale
  // rows.
  flatNodes_.clear();
  groups_.clear();
  if (flat()) {
    if (sortByLatency_) visible = rankedByLatency(std::move(visible));
    for (size_t i = 0; i < visible.size(); ++i)
      flatNodes_.append(rowFor(visible[i], i == 0 && sortByLatency_ && visible[i].latencyMs >= 0));
  } else {
    for (CountryGroup& group : groupByCountry(visible, continent())) {
      // Moves the nodes out of the group; its key stays intact and is still needed below.
      std::vector<ServerNode> members = std::move(group.nodes);
      if (sortByLatency_) members = rankedByLatency(std::move(members));
      QVariantList rows;
      for (const ServerNode& node : members) rows.append(rowFor(node, false));
      const QString key = text(group.key);
      // `key` is the untranslated identity that toggleGroup receives back, while `name` is for
      // display.
      groups_.append(QVariantMap{{"key", key},
                                 {"name", text(groupDisplayName(group.key))},
                                 {"count", tr("%1 个节点").arg(members.size())},
                                 {"nodes", rows}});
    }
  }
  emit changed();
}

QString ServersViewModel::emptyTitle() const {
  // Uses the unfiltered nodes_, so a search that hides everything reads as "no match" rather than
  // "no nodes". A present profile counts as signed in. The title, text and busy getters must pass
  // the same arguments to describe one state.
  return servers::emptyState(!nodes_.empty(), reloading_, profile_.has_value()).title;
}
QString ServersViewModel::emptyText() const {
  return servers::emptyState(!nodes_.empty(), reloading_, profile_.has_value()).text;
}
bool ServersViewModel::emptyBusy() const {
  return servers::emptyState(!nodes_.empty(), reloading_, profile_.has_value()).busy;
}
QString ServersViewModel::continentEmptyTitle() const {
  // `at` needs a valid index, which selectContinent's range check preserves.
  return tr("%1 暂无节点").arg(continents().at(continentIndex_));
}

void ServersViewModel::setQuery(const QString& query) {
  if (query == query_) return;
  query_ = query;
  rebuild();
}

// Choosing a continent collapses all groups, even when it is the current one. An index out of
// range changes nothing.
void ServersViewModel::selectContinent(int index) {
  if (index < 0 || index >= static_cast<int>(kAllContinents.size())) return;
  continentIndex_ = index;
  expanded_.clear();
  emit expandedChanged();
  rebuild();
}

QString ServersViewModel::latencyMode() const {
  // From the settings holder, which announces a change before the store has it.
  if (!realLatencyAvailable()) return text(std::string(id(LatencyMode::tcp)));
  return text(std::string(id(latencyModeFromId(container().settings().state().latencyMode))));
}

bool ServersViewModel::realLatencyAvailable() const {
  return container().serverList().realLatencyAvailable();
}

void ServersViewModel::setLatencyMode(const QString& mode) {
  // Other ids are ignored, so they never reach the settings.
  if (mode != "tcp" && mode != "real") return;
  SettingsNotifier& settings = container().settings();
  try {
    settings.update(settings.state().copyWith({.latencyMode = mode.toStdString()}));
  } catch (const std::exception& error) {
    qWarning() << "storing the latency mode failed:" << error.what();
  }
  emit changed();
}

void ServersViewModel::toggleSort() {
  sortByLatency_ = !sortByLatency_;
  rebuild();
}

void ServersViewModel::toggleGroup(const QString& key) {
  // remove reports whether the key was there, which makes one line a toggle. Rows do not hold the
  // expanded state, so no rebuild is needed.
  if (!expanded_.remove(key)) expanded_.insert(key);
  emit expandedChanged();
}

// Searches all nodes, including those hidden by the search or the continent, and returns a copy
// that stays valid when the list is replaced.
std::optional<ServerNode> ServersViewModel::nodeById(const QString& id) const {
  const std::string wanted = id.toStdString();
  const auto it = std::find_if(nodes_.begin(), nodes_.end(),
                               [&](const ServerNode& node) { return node.id == wanted; });
  if (it == nodes_.end()) return std::nullopt;
  return *it;
}

void ServersViewModel::selectNode(const QString& id) {
  const auto node = nodeById(id);
  if (!node) return;
  try {
    container().settings().selectServer(node->id);
  } catch (const std::exception& error) {
    qWarning() << "selecting a node failed:" << error.what();
  }
  notify(app(), tr("已选择：%1").arg(text(node->remark)));
}

void ServersViewModel::pingNode(const QString& id) {
  if (auto node = nodeById(id)) runPing(std::move(*node));
}

// `node` is taken by value because the coroutine outlives the caller's variable.
QCoro::Task<> ServersViewModel::runPing(ServerNode node) {
  QPointer<ServersViewModel> self(this);
  ServerListNotifier& list = container().serverList();
  auto measure = list.pingServer(node);
  const int latency = co_await std::move(measure);
  // If the screen closed during the measurement, the result is dropped.
  if (!self) co_return;
  try {
    auto store = list.updateLatency(node.id, latency);
    co_await std::move(store);
  } catch (const std::exception& error) {
    qWarning() << "storing a latency failed:" << error.what();
  }
}

void ServersViewModel::shareNode(const QString& id) {
  const auto node = nodeById(id);
  if (!node || !node->rawUri || node->rawUri->empty()) return;
  emit shareRequested(text(node->remark), QString::fromStdString(*node->rawUri));
}

void ServersViewModel::deleteNode(const QString& id) { runDelete(id.toStdString()); }

// The id is held in the coroutine's frame during the removal. Nothing of the view model is used
// after the await, so there is no guarded pointer.
QCoro::Task<> ServersViewModel::runDelete(std::string id) {
  ServerListNotifier& list = container().serverList();
  try {
    auto task = list.remove(id);
    co_await std::move(task);
  } catch (const std::exception& error) {
    qWarning() << "deleting a node failed:" << error.what();
  }
}

void ServersViewModel::selectFastest() {
  if (busy() || nodes_.empty()) return;
  runFastest();
}

QCoro::Task<> ServersViewModel::runFastest() {
  QPointer<ServersViewModel> self(this);
  ServerListNotifier& list = container().serverList();
  SettingsNotifier& settings = container().settings();
  // Set and announced before the measurement starts, so the screen can show progress meanwhile.
  autoSelecting_ = true;
  emit changed();
  try {
    auto task = list.selectFastest();
    const std::optional<ServerNode> fastest = co_await std::move(task);
    if (!self) co_return;
    if (!fastest) {
      notify(app(), tr("没有可用的节点，请检查网络或刷新订阅"), 4000);
    } else {
      settings.selectServer(fastest->id);
      // Turns sorting on so the list is ranked when rebuild runs at the end; it is left on
      // afterwards.
      sortByLatency_ = true;
      notify(app(), tr("已切换到最快节点：%1（%2 ms）")
                        .arg(text(fastest->remark), QString::number(fastest->latencyMs)));
    }
  } catch (const std::exception& error) {
    qWarning() << "choosing the fastest node failed:" << error.what();
  }
  // Checked again because an exception from the await skips the check inside the try block.
  if (!self) co_return;
  autoSelecting_ = false;
  // Emits changed, which also announces the cleared flag.
  rebuild();
}

void ServersViewModel::reload() {
  if (busy()) return;
  runReload();
}

QCoro::Task<> ServersViewModel::runReload() {
  QPointer<ServersViewModel> self(this);
  AuthNotifier& auth = container().auth();
  reloading_ = true;
  emit changed();
  auto task = auth.reprovisionNodes();
  const bool succeeded = co_await std::move(task);
  if (!self) co_return;
  // Cleared before rebuild emits changed, so the empty state read in response no longer says that
  // nodes are being fetched.
  reloading_ = false;
  rebuild();
  const servers::ReloadNotice notice =
      servers::reloadNotice(succeeded, static_cast<int>(container().serverList().state().size()),
                            auth.lastReprovisionError());
  notify(app(), notice.text, notice.durationMs);
}

void ServersViewModel::openMembership() { app().router()->push("/membership"); }

}  // namespace korvanta::app
