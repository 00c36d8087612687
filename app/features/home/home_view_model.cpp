/*
 * Keeps a copy of the connection state, the profile and the latest traffic sample, and serves them
 * to QML as display values. Changes of connection, account or selected node go through rebuild(),
 * which recomputes the cached banner, button and card before emitting changed(). Durations, byte
 * counts, speeds and the mode line are instead formatted each time QML reads them. All properties
 * share that one signal, so a single emit makes the bindings read everything again.
 */
#include "home_view_model.h"

#include <QPointer>

#include "app/base/core/format_utils.h"
#include "app/composition/provider_container.h"
#include "app/services/connect_orchestrator.h"
#include "app/services/connection_settings_watch.h"
#include "app/state/auth_notifier.h"
#include "app/state/selected_server.h"
#include "app/state/settings_notifier.h"
#include "app_context.h"

namespace korvanta::app {

namespace {
QString text(const std::string& value) { return QString::fromStdString(value); }
}  // namespace

HomeViewModel::HomeViewModel(QObject* parent) : ViewModel(parent) {}

void HomeViewModel::onAttached() {
  VpnManager& vpn = container().vpnManager();
  connect(&vpn, &VpnManager::stateChanged, this, [this](const VpnState& state) {
    state_ = state;
    rebuild();
  });
  // A sample affects only the speed texts, which are formatted on read, so notifying is enough and
  // the cached looks stay valid.
  connect(&vpn, &VpnManager::trafficSampled, this, [this](const VpnTraffic& traffic) {
    traffic_ = traffic;
    emit changed();
  });
  connect(&container().auth(), &AuthNotifier::stateChanged, this, [this] { rebuild(); });
  connect(&container().selectedServer(), &SelectedServer::changed, this, [this] { rebuild(); });
  // settingsPending() asks the watch on each read, so its signal is passed straight on.
  connect(&container().connectionSettingsWatch(), &ConnectionSettingsWatch::changed, this,
          &HomeViewModel::changed);
  // The connections above deliver later changes, so the current state is copied once here before
  // the first rebuild.
  state_ = vpn.state();
  rebuild();
}

void HomeViewModel::rebuild() {
  profile_ = container().auth().state();
  const auto& selected = container().selectedServer().value();
  hasSelection_ = selected.has_value();
  selectedRemark_ = selected ? text(selected->remark) : QString();
  banner_ = profile_ ? home::membershipBanner(*profile_) : home::MembershipBanner{};
  button_ = home::connectButtonLook(state_);
  // The connection's own server name wins over the selection, so the card goes on naming the
  // server in use after the user picks another node.
  const QString name = state_.serverName() ? text(*state_.serverName()) : selectedRemark_;
  status_ = home::statusCardLook(state_, name);
  emit changed();
}

QString HomeViewModel::buttonContent() const {
  switch (button_.content) {
    case home::ButtonContent::errorIcon: return "errorIcon";
    case home::ButtonContent::successImage: return "successImage";
    case home::ButtonContent::smallSpinner: return "smallSpinner";
    case home::ButtonContent::spinner: return "spinner";
    case home::ButtonContent::idleImage: break;
  }
  return "idleImage";
}

QString HomeViewModel::durationText() const {
  return tr("时长：%1").arg(text(FormatUtils::formatDuration(state_.connectedTime())));
}
QString HomeViewModel::downloadText() const {
  return tr("下载：%1").arg(text(FormatUtils::formatBytes(state_.bytesIn())));
}
QString HomeViewModel::uploadText() const {
  return tr("上传：%1").arg(text(FormatUtils::formatBytes(state_.bytesOut())));
}
QString HomeViewModel::errorText() const {
  return state_.errorMessage() ? text(*state_.errorMessage()) : QString();
}
QString HomeViewModel::connectModeText() const {
  return home::connectModeLine(state_, connectModeFromId(container().settings().state().connectMode));
}
bool HomeViewModel::settingsPending() const {
  return container().connectionSettingsWatch().settingsChangedSinceConnect();
}
QString HomeViewModel::serverTitle() const {
  return hasSelection_ ? selectedRemark_ : tr("尚未选择节点");
}
// Empty until the first traffic sample has arrived, like uploadSpeed() and hasSpeed().
QString HomeViewModel::downloadSpeed() const {
  return traffic_ ? "↓ " + text(FormatUtils::formatSpeed(traffic_->bytesInPerSec)) : QString();
}
QString HomeViewModel::uploadSpeed() const {
  return traffic_ ? "↑ " + text(FormatUtils::formatSpeed(traffic_->bytesOutPerSec)) : QString();
}

void HomeViewModel::toggle() {
  if (!tapEnabled()) return;
  // The returned task is dropped on purpose of the flow: the coroutine continues by itself and
  // reports its outcome there.
  runToggle();
}

QCoro::Task<> HomeViewModel::runToggle() {
  // The screen can be destroyed while the toggle is awaited. This pointer then turns null, and no
  // member, app() included, may be used after the await until it has been checked.
  QPointer<HomeViewModel> self(this);
  ConnectOrchestrator& orchestrator = container().connectOrchestrator();
  auto task = orchestrator.toggleFromButton();
  const ConnectOutcome outcome = co_await std::move(task);
  // The notices of a press belong to the screen it was made on.
  if (!self) co_return;
  app().showOutcome(outcome);
}

void HomeViewModel::openServers() { app().router()->go("/servers"); }

void HomeViewModel::openMembership() { app().router()->push("/membership"); }

}  // namespace korvanta::app
