// connect: the app module and the VPN service in this process, without a window. The
// connection stays up until the user asks to stop (SIGINT or SIGTERM; Ctrl+C or closing
// the console on Windows), then it is taken down cleanly so routes, DNS and proxy
// settings are as before.
#include <QCoroSignal>
#include <QObject>
#include <iostream>

#include "app/base/core/format_utils.h"
#include "app/base/core/text_args.h"
#include "app/base/core/user_text.h"
#include "app/base/vpn/state_line.h"
#include "app/services/connect_orchestrator.h"
#include "app/state/auth_notifier.h"
#include "app/state/selected_server.h"
#include "app/state/server_list_notifier.h"
#include "app/state/settings_notifier.h"
#include "app/vpn/diag_log.h"
#include "app/vpn/vpn_manager.h"
#include "cli/cli_io.h"
#include "cli/commands.h"
#include "cli/headless_app.h"
#include "cli/stop_signals.h"
#include "runner/platform/private_folder.h"

namespace korvanta::cli {
namespace {

bool ended(app::VpnStatus status) {
  return status == app::VpnStatus::disconnected || status == app::VpnStatus::error;
}

}  // namespace

int runConnect(const ConnectOptions& options) {
  return runOnEventLoop([&]() -> QCoro::Task<int> {
    StopSignals stopSignals;  // before anything changes the system
    HeadlessOptions headlessOptions;
    headlessOptions.withHost = true;
    headlessOptions.coreDir = options.coreDir;
    headlessOptions.probeHost = options.probeHost;
    headlessOptions.probeUrl = options.probeUrl;
    headlessOptions.resolvConf = options.resolvConf;
    HeadlessApp headless(headlessOptions);
    co_await headless.start();
    auto& container = headless.container();
    app::AuthNotifier& auth = container.auth();
    if (auth.state()) co_await auth.verifyOnStartup();

    // No node at all is left to the connect path, which says so in its own words.
    std::optional<app::ServerNode> node = container.selectedServer().value();
    if (options.nodeId) {
      node = chooseNode(container, options.nodeId);
      if (!node) co_return kNothingUsable;
    }
    app::VpnManager& manager = container.vpnManager();
    container.bindAppListeners();  // traffic is recorded when the connection ends
    app::ConnectInputs inputs;
    inputs.selectedNode = [node] { return node; };
    inputs.settings = [&container] { return container.settings().state(); };
    inputs.profile = [&auth] { return auth.state(); };
    app::ConnectOrchestrator orchestrator(manager, std::move(inputs));

    QObject::connect(&manager, &app::VpnManager::notice,
                     [](const QString& text) { std::cerr << text.toStdString() << std::endl; });
    app::StateLinePrinter stateLines;
    QObject::connect(&manager, &app::VpnManager::stateChanged,
                     [&stateLines](const app::VpnState& state) {
                       if (const auto line = stateLines.next(state)) std::cout << *line << std::endl;
                     });
    // A signal while connecting cancels the connect at once; later ones end the wait below.
    bool interrupted = false;
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &manager, [&] {
      interrupted = true;
      if (manager.state().status() == app::VpnStatus::connecting) manager.disconnect();
    });
    // Where to look, instead of the report itself.
    QObject::connect(&manager, &app::VpnManager::diagnosticsStarted, [] {
      const std::string report = (DefaultPrivateFolder() / app::DiagLog::kFileName).string();
      std::cout << app::fillArgs(app::translate("cli", "诊断信息: %1"), {report}) << std::endl;
    });
    if (node) {
      std::cout << app::fillArgs(app::translate("cli", "连接到 %1 (%2)"), {node->remark, node->id})
                << std::endl;
    }
    const app::ConnectOutcome outcome = co_await orchestrator.connectSelected();
    if (outcome.notice) {
      std::cerr << *outcome.notice << "\n";
      co_await manager.disconnect();
      co_return kNothingUsable;
    }

    if (options.verbose)
      QObject::connect(&manager, &app::VpnManager::trafficSampled, [](const app::VpnTraffic& t) {
        std::cout << app::fillArgs(app::translate("cli", "流量: ↓ %1 (%2)  ↑ %3 (%4)"),
                                   {app::FormatUtils::formatBytes(t.bytesIn),
                                    app::FormatUtils::formatSpeed(t.bytesInPerSec),
                                    app::FormatUtils::formatBytes(t.bytesOut),
                                    app::FormatUtils::formatSpeed(t.bytesOutPerSec)})
                  << std::endl;
      });
    // Up until a signal, or until the connection ends by itself.
    QEventLoop wait;
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &wait, [&wait] { wait.quit(); });
    QObject::connect(&manager, &app::VpnManager::stateChanged, &wait,
                     [&wait](const app::VpnState& state) {
                       if (ended(state.status())) wait.quit();
                     });
    // A cancelled connect returns while its disconnect may still be under way.
    if (!interrupted || manager.state().status() == app::VpnStatus::disconnecting) {
      if (!ended(manager.state().status())) wait.exec();
    }

    co_await manager.disconnect();
    std::cout << (interrupted ? app::translate("cli", "已断开")
                              : app::translate("cli", "连接已结束"))
              << std::endl;
    co_return interrupted ? kOk : kNothingUsable;
  });
}

}  // namespace korvanta::cli
