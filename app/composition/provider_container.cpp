/*
 * Builds the app's holders and services on first request and wires them to each other. The
 * accessors hand a factory to lazy(), which runs it while the slot is empty and keeps the result;
 * a factory calls other accessors for what it needs, so asking for one object creates its
 * dependencies first. A slot stays empty until its factory returns, so a factory that reached its
 * own accessor, even through another holder, would recurse without end. Signal handlers and
 * callbacks mostly go through the accessors when they run, and bindAppListeners() adds the
 * reactions between holders that no single factory sets up.
 */
#include "app/composition/provider_container.h"

#include "app/base/core/app_constants.h"
#include "app/composition/private_folder_diagnostics.h"
#include "app/services/connect_orchestrator.h"
#include "app/services/connection_settings_watch.h"
#include "app/services/traffic_recorder.h"
#include "app/services/tray_service.h"
#include "app/sources/auth_api.h"
#include "app/sources/credential_store.h"
#include "app/sources/session_token_store.h"
#include "app/state/auth_notifier.h"
#include "app/state/daily_prize_notifier.h"
#include "app/state/daily_prize_rolling_notifier.h"
#include "app/state/messages_list_notifier.h"
#include "app/state/referral_rewards_notifier.h"
#include "app/state/referral_summary_notifier.h"
#include "app/state/selected_server.h"
#include "app/base/vpn/connection_notices.h"
#include "app/state/proxied_request_timing.h"
#include "app/state/real_latency_probe.h"
#include "app/state/server_list_notifier.h"
#include "app/services/app_translator.h"
#include "app/state/settings_notifier.h"
#include "app/state/subscription_list_notifier.h"
#include "app/state/traffic_notifiers.h"
#include "app/state/unread_count_notifier.h"

namespace korvanta::app {
// Creates no holder yet; only the references and the settings are kept for the factories.
ProviderContainer::ProviderContainer(korvanta::BinaryMessenger& messenger,
                                     ProviderSettings settings, LocalStorage& storage,
                                     QObject* parent)
    : QObject(parent), messenger_(messenger), settings_(std::move(settings)), storage_(storage) {}

ProviderContainer::~ProviderContainer() {
  // Users first, then what they use (members go in reverse declaration order anyway; the
  // manager is disposed explicitly so no event reaches a half-destroyed container).
  translator_.reset();
  trafficRecorder_.reset();
  connectionNotices_.reset();
  connectionSettingsWatch_.reset();
  orchestrator_.reset();
  // Tests the member instead of calling vpnManager(), which would build and start a manager just
  // to dispose of it.
  if (vpnManager_) vpnManager_->dispose();
}

AuthApi& ProviderContainer::authApi() {
  return lazy(authApi_, [&] {
    const std::string base =
        settings_.apiBaseUrl.empty() ? AppConstants::effectiveApiBaseUrl() : settings_.apiBaseUrl;
    return std::make_unique<AuthApi>(base, settings_.apiTimeouts);
  });
}

SessionTokenStore& ProviderContainer::sessions() {
  return lazy(sessions_, [&] {
    // The credential store has a slot of its own because the token store is built on it; declared
    // before sessions_, it is destroyed after it.
    if (!credentials_) {
      credentials_ = settings_.credentialStore
                         ? settings_.credentialStore()
                         : std::make_unique<KeychainCredentialStore>(
                               QString::fromStdString(settings_.credentialService));
    }
    return std::make_unique<SessionTokenStore>(storage_, *credentials_);
  });
}

AuthNotifier& ProviderContainer::auth() {
  return lazy(auth_, [&] {
    auto auth = std::make_unique<AuthNotifier>(authApi(), sessions(), serverList(), storage_);
    // The node provisioning picked is the one the next connect uses, in this run as well.
    connect(auth.get(), &AuthNotifier::fastestNodeSelected, this,
            [this](const QString& id) { settings().selectServer(id.toStdString()); });
    return auth;
  });
}

SettingsNotifier& ProviderContainer::settings() {
  return lazy(settingsNotifier_, [&] { return std::make_unique<SettingsNotifier>(storage_); });
}

ServerListNotifier& ProviderContainer::serverList() {
  return lazy(serverList_, [&] {
    auto list = std::make_unique<ServerListNotifier>(storage_);
    // Without a core program no measure is installed. The callback holds its own copy of the path,
    // independent of settings_.
    if (!settings_.latencyCore.empty()) {
      list->setRealLatencyMeasure(
          [core = settings_.latencyCore](std::vector<ServerNode> nodes, std::string testUrl) {
            return measureNodesThroughCore(core, std::move(nodes), std::move(testUrl));
          });
    }
    return list;
  });
}

SelectedServer& ProviderContainer::selectedServer() {
  return lazy(selectedServer_,
              [&] { return std::make_unique<SelectedServer>(settings(), serverList()); });
}

SubscriptionListNotifier& ProviderContainer::subscriptionList() {
  return lazy(subscriptionList_, [&] {
    auto subscriptions = std::make_unique<SubscriptionListNotifier>(storage_);
    // Adding, refreshing or deleting a subscription changes the stored nodes: the lists
    // the screens show (and the selection that follows them) are read again.
    connect(subscriptions.get(), &SubscriptionListNotifier::stateChanged, this,
            [this] { serverList().refresh(); });
    return subscriptions;
  });
}

ServerTrafficNotifier& ProviderContainer::serverTraffic() {
  return lazy(serverTraffic_, [&] { return std::make_unique<ServerTrafficNotifier>(storage_); });
}

TrafficNotifier& ProviderContainer::trafficHistory() {
  return lazy(trafficHistory_, [&] { return std::make_unique<TrafficNotifier>(storage_); });
}

UnreadCountNotifier& ProviderContainer::unreadCount() {
  return lazy(unreadCount_, [&] {
    return std::make_unique<UnreadCountNotifier>(auth(), authApi(), settings_.unreadPollInterval);
  });
}

MessagesListNotifier& ProviderContainer::messagesList() {
  return lazy(messagesList_, [&] {
    return std::make_unique<MessagesListNotifier>(auth(), authApi(), unreadCount());
  });
}

DailyPrizeRollingNotifier& ProviderContainer::dailyPrizeRolling() {
  return lazy(dailyPrizeRolling_, [] { return std::make_unique<DailyPrizeRollingNotifier>(); });
}

DailyPrizeNotifier& ProviderContainer::dailyPrize() {
  return lazy(dailyPrize_, [&] {
    return std::make_unique<DailyPrizeNotifier>(auth(), authApi(), dailyPrizeRolling());
  });
}

ReferralSummaryNotifier& ProviderContainer::referral() {
  return lazy(referral_,
              [&] { return std::make_unique<ReferralSummaryNotifier>(auth(), authApi()); });
}

ReferralRewardsNotifier& ProviderContainer::referralRewards() {
  return lazy(referralRewards_,
              [&] { return std::make_unique<ReferralRewardsNotifier>(auth(), authApi()); });
}

VpnManager& ProviderContainer::vpnManager() {
  return lazy(vpnManager_, [&] {
    // Defaults are filled into a copy, so settings_ keeps what the caller supplied and a hook that
    // is already set wins over the default.
    VpnManagerSettings vpn = settings_.vpn;
    // A connection another client made names its node by id only.
    if (!vpn.nodeName) {
      // Searches the server list as it stands at each call, so nodes added later are found; an id
      // that is not in the list gives nullopt.
      vpn.nodeName = [this](const std::string& serverId) -> std::optional<std::string> {
        for (const ServerNode& node : serverList().state())
          if (node.id == serverId) return node.remark;
        return std::nullopt;
      };
    }
    // Must run before vpn is moved into the manager, since the default starter copies its host and
    // URL from vpn.probe.
    if (!vpn.diagnostics) vpn.diagnostics = privateFolderDiagnostics(vpn.probe);
    if (!vpn.proxiedRequest) vpn.proxiedRequest = timeRequestThroughSocks;
    auto manager = std::make_unique<VpnManager>(messenger_, std::move(vpn));
    // Runs before the slot is filled: if it throws, the manager is destroyed and the next
    // vpnManager() call starts over. For the same reason nothing reached from here may call
    // vpnManager().
    manager->init();
    return manager;
  });
}

TrayService& ProviderContainer::trayService() {
  return lazy(trayService_, [&] { return std::make_unique<TrayService>(messenger_); });
}

ConnectOrchestrator& ProviderContainer::connectOrchestrator() {
  return lazy(orchestrator_, [&] {
    ConnectInputs inputs;
    // These callbacks read the current state on every call, so a node, setting or profile changed
    // after the orchestrator was built still counts.
    inputs.selectedNode = [this] { return selectedServer().value(); };
    inputs.settings = [this] { return settings().state(); };
    inputs.profile = [this] { return auth().state(); };
    return std::make_unique<ConnectOrchestrator>(vpnManager(), std::move(inputs));
  });
}

ConnectionSettingsWatch& ProviderContainer::connectionSettingsWatch() {
  return lazy(connectionSettingsWatch_, [&] {
    return std::make_unique<ConnectionSettingsWatch>(vpnManager(), settings());
  });
}

AppTranslator& ProviderContainer::translator() {
  return lazy(translator_, [&] { return std::make_unique<AppTranslator>(settings()); });
}

void ProviderContainer::bindAppListeners() {
  // A second pass would connect every handler again and deliver each state change twice.
  if (listenersBound_) return;
  listenersBound_ = true;
  // The handlers below may hold this reference because lazy() never replaces a filled slot; it
  // stays valid until the container's members are destroyed.
  TrayService& tray = trayService();
  connect(&vpnManager(), &VpnManager::stateChanged, this,
          [&tray](const VpnState& state) { tray.setVpnState(state.status()); });
  // The tray's menu speaks the app's language.
  auto followLanguage = [this, &tray] { tray.setEnglish(translator().language() == AppLanguage::en); };
  connect(&translator(), &AppTranslator::languageChanged, this, followLanguage);
  // The signal reports later changes, so the tray gets the present language by this direct call.
  followLanguage();
  // Desktop notifications go out through the tray icon, as long as the user wants them.
  connectionNotices_ = std::make_unique<ConnectionNotices>(
      [this] { return settings().state().notifications; },
      [&tray](const DesktopNotice& notice) { tray.showNotification(notice.title, notice.body); });
  connect(&vpnManager(), &VpnManager::stateChanged, this,
          [this](const VpnState& state) {
            // The destructor resets the notices while the manager still exists, and this
            // connection lasts until the QObject base is destroyed; a state change in between
            // finds null here.
            if (connectionNotices_) connectionNotices_->onState(state);
          });
  // Changes only: the profile present at this moment does not start the poller.
  connect(&auth(), &AuthNotifier::stateChanged, this, [this] {
    const auto& profile = auth().state();
    // No profile, a profile without a token and a profile with an empty token all count as signed
    // out. Any other change calls startPolling(), including one made while already signed in.
    if (!profile || !profile->token || profile->token->empty())
      unreadCount().stopPolling();
    else
      unreadCount().startPolling();
  });
  // What a subscription's content left out goes to the run log, where users look when a
  // node they expected is missing.
  auto toRunLog = [this](const QString& note) { vpnManager().note(note.toStdString()); };
  connect(&auth(), &AuthNotifier::linesSkipped, this, toRunLog);
  connect(&subscriptionList(), &SubscriptionListNotifier::linesSkipped, this, toRunLog);
  // No accessor leads to the recorder; the member keeps it alive. Its arguments create the manager
  // and both traffic holders if they do not exist yet.
  trafficRecorder_ =
      std::make_unique<TrafficRecorder>(vpnManager(), trafficHistory(), serverTraffic());
  // Called for its side effect: the first request creates the watch, and the slot then keeps it.
  connectionSettingsWatch();
}

}  // namespace korvanta::app
