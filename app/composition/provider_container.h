#pragma once
// The one place through which shared state is reached: every holder and service is
// created on first use, wired to what it depends on, and lives as long as the container.
// Screens (through QML later), the command-line tool and the tray all read from here.
#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/base/storage/local_storage.h"
#include "app/sources/api_http_client.h"
#include "app/vpn/vpn_manager.h"
#include "channel/binary_messenger.h"

namespace korvanta::app {

class AuthApi;
class AuthNotifier;
class ConnectOrchestrator;
class ConnectionSettingsWatch;
class ConnectionNotices;
class CredentialStore;
class DailyPrizeNotifier;
class DailyPrizeRollingNotifier;
class MessagesListNotifier;
class ReferralRewardsNotifier;
class ReferralSummaryNotifier;
class SelectedServer;
class ServerListNotifier;
class ServerTrafficNotifier;
class SessionTokenStore;
class SettingsNotifier;
class AppTranslator;
class SubscriptionListNotifier;
class TrafficNotifier;
class TrafficRecorder;
class TrayService;
class UnreadCountNotifier;

struct ProviderSettings {
  // Empty: AppConstants::effectiveApiBaseUrl().
  std::string apiBaseUrl;
  ApiTimeouts apiTimeouts;
  VpnManagerSettings vpn;
  // Empty: the platform's credential store under the service name below.
  std::function<std::unique_ptr<CredentialStore>()> credentialStore;
  std::string credentialService = "Korvanta";
  std::chrono::milliseconds unreadPollInterval{60'000};
  // The Xray core program that real latency measurements run as this user; empty: none,
  // and nodes are measured by TCP only.
  std::filesystem::path latencyCore;
};

class ProviderContainer : public QObject {
  Q_OBJECT

 public:
  // `messenger` is the app's end of the host channels; it and `storage` (already
  // initialised) must outlive the container.
  ProviderContainer(korvanta::BinaryMessenger& messenger, ProviderSettings settings,
                    LocalStorage& storage, QObject* parent = nullptr);
  ~ProviderContainer() override;

  LocalStorage& storage() { return storage_; }
  AuthApi& authApi();
  SessionTokenStore& sessions();
  AuthNotifier& auth();
  SettingsNotifier& settings();
  ServerListNotifier& serverList();
  SelectedServer& selectedServer();
  SubscriptionListNotifier& subscriptionList();
  ServerTrafficNotifier& serverTraffic();
  TrafficNotifier& trafficHistory();
  UnreadCountNotifier& unreadCount();
  MessagesListNotifier& messagesList();
  DailyPrizeNotifier& dailyPrize();
  DailyPrizeRollingNotifier& dailyPrizeRolling();
  ReferralSummaryNotifier& referral();
  ReferralRewardsNotifier& referralRewards();
  VpnManager& vpnManager();
  TrayService& trayService();
  ConnectOrchestrator& connectOrchestrator();
  ConnectionSettingsWatch& connectionSettingsWatch();
  // The language the settings choose, installed for the process once first asked for.
  AppTranslator& translator();

  // The app root's listeners: the tray follows the connection status, the unread poller
  // follows sign-in and sign-out, each finished connection's traffic is recorded, and the
  // settings each connection starts with are noted.
  void bindAppListeners();

 private:
  template <typename T, typename Make>
  T& lazy(std::unique_ptr<T>& slot, Make make) {
    if (!slot) slot = make();
    return *slot;
  }

  korvanta::BinaryMessenger& messenger_;
  ProviderSettings settings_;
  LocalStorage& storage_;
  bool listenersBound_ = false;

  // Declared in dependency order, so members are destroyed before what they use.
  std::unique_ptr<AuthApi> authApi_;
  std::unique_ptr<CredentialStore> credentials_;
  std::unique_ptr<SessionTokenStore> sessions_;
  std::unique_ptr<SettingsNotifier> settingsNotifier_;
  std::unique_ptr<ServerListNotifier> serverList_;
  std::unique_ptr<SelectedServer> selectedServer_;
  std::unique_ptr<SubscriptionListNotifier> subscriptionList_;
  std::unique_ptr<ServerTrafficNotifier> serverTraffic_;
  std::unique_ptr<TrafficNotifier> trafficHistory_;
  std::unique_ptr<AuthNotifier> auth_;
  std::unique_ptr<UnreadCountNotifier> unreadCount_;
  std::unique_ptr<MessagesListNotifier> messagesList_;
  std::unique_ptr<DailyPrizeRollingNotifier> dailyPrizeRolling_;
  std::unique_ptr<DailyPrizeNotifier> dailyPrize_;
  std::unique_ptr<ReferralSummaryNotifier> referral_;
  std::unique_ptr<ReferralRewardsNotifier> referralRewards_;
  std::unique_ptr<VpnManager> vpnManager_;
  std::unique_ptr<TrayService> trayService_;
  std::unique_ptr<ConnectOrchestrator> orchestrator_;
  std::unique_ptr<ConnectionSettingsWatch> connectionSettingsWatch_;
  std::unique_ptr<TrafficRecorder> trafficRecorder_;
  std::unique_ptr<ConnectionNotices> connectionNotices_;
  std::unique_ptr<AppTranslator> translator_;
};

}  // namespace korvanta::app
