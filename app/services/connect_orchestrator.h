#pragma once
// The three places that start or stop the VPN: the home screen's connect button, the tray
// menu and the start-up auto-connector. Each checks the account's rights and the selected
// node before it asks the connection manager to connect; the button path also builds the
// configuration and tunnel options. What the user should see (a notice, a screen to open)
// comes back as an outcome for the window to show.
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "app/base/models/app_settings.h"
#include "app/base/models/server_node.h"
#include "app/base/models/user_profile.h"

namespace korvanta::app {

class VpnManager;

struct ConnectOutcome {
  static constexpr std::chrono::milliseconds kDefaultNoticeDuration{4000};

  std::optional<std::string> notice;  // a short notice, e.g. "连接失败: …"
  std::chrono::milliseconds noticeDuration{kDefaultNoticeDuration};
  std::optional<std::string> route;   // a screen to open: "/membership", "/servers", "/"
  bool pushRoute = false;             // push on top (true) or switch to it (false)

  bool operator==(const ConnectOutcome&) const = default;
};

// What the paths read at the moment they run.
struct ConnectInputs {
  std::function<std::optional<ServerNode>()> selectedNode;
  std::function<AppSettings()> settings;
  std::function<std::optional<UserProfile>()> profile;
};

class ConnectOrchestrator {
 public:
  // Shown through QCoreApplication::translate("connect", ...).
  static constexpr const char* kMembershipRequired =
      QT_TRANSLATE_NOOP("connect", "开通会员后即可连接");
  static constexpr const char* kNoNodeYet = QT_TRANSLATE_NOOP("connect", "正在获取节点，请稍候…");

  // `manager` must outlive the orchestrator and the tasks it returns.
  ConnectOrchestrator(VpnManager& manager, ConnectInputs inputs);

  // The connect button: disconnects while connected or connecting; otherwise checks the
  // profile and the node, builds the plan and connects. Never throws.
  QCoro::Task<ConnectOutcome> toggleFromButton();

  // The command line's connect: as the button, but never a disconnect. Already connected
  // to the selected node (a connection the VPN service holds for another client): nothing
  // to do; connected to another: switches. Never throws.
  QCoro::Task<ConnectOutcome> connectSelected();

  // The tray's connect (`wantConnect`) and disconnect requests, through the button's plan. Failures of the connect
  // are dropped: the manager's error state is what the user sees. Never throws.
  QCoro::Task<ConnectOutcome> toggleFromTray(bool wantConnect);

  // Once at start-up: connects to the selected node when the autoConnect setting is on,
  // nothing is connecting yet, and the profile (when there is one) may connect. True when
  // a connect was made and succeeded. Never throws.
  QCoro::Task<bool> autoConnectAtStartup();

 private:
  QCoro::Task<void> connectWithPlan(const ServerNode& node, const AppSettings& settings);
  // The profile and node checks, then the connect; failures become the notice.
  QCoro::Task<ConnectOutcome> connectChecked();

  VpnManager& manager_;
  ConnectInputs inputs_;
};

}  // namespace korvanta::app
