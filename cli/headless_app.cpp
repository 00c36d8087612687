#include "cli/headless_app.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "app/base/core/text_args.h"
#include "app/base/core/user_text.h"
#include "app/base/storage/data_folder.h"
#include "app/base/vpn/connect_mode.h"
#include "app/state/selected_server.h"
#include "app/state/server_list_notifier.h"
#include "app/state/settings_notifier.h"
#include "app/vpn/channel_call.h"
#include "runner/vpn/local_vpn_host.h"

namespace korvanta::cli {
namespace {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::filesystem::path privateFolderForCli() { return PrivateFolderForUser(); }

std::string credentialServiceForCli() {
  // dataFolder() is KORVANTA_HOME made absolute when that is set, read as wide text on
  // Windows so that a folder name outside the ANSI code page arrives whole.
  if (environment("KORVANTA_HOME"))
    return "Korvanta (" + app::dataFolder().lexically_normal().string() + ")";
  return "Korvanta";
}

HeadlessApp::HeadlessApp(HeadlessOptions options) : options_(std::move(options)) {}

HeadlessApp::~HeadlessApp() = default;

QCoro::Task<void> HeadlessApp::start() {
  app::AppAssemblyOptions assembly;
  app::AppStartupOptions& startup = assembly.startup;
  startup.verifySessionInBackground = false;
  startup.providers.credentialService = credentialServiceForCli();
  if (!options_.probeHost.empty()) startup.providers.vpn.probe.host = options_.probeHost;
  if (!options_.probeUrl.empty()) startup.providers.vpn.probe.url = options_.probeUrl;
  assembly.service = options_.withHost ? app::AppAssemblyOptions::Service::link
                                       : app::AppAssemblyOptions::Service::none;
  assembly.link.host.coreDir = options_.coreDir;
  assembly.link.host.probeHost = startup.providers.vpn.probe.host;
  assembly.link.host.resolvConf = options_.resolvConf;
  assembly_ = std::make_unique<app::AppAssembly>(std::move(assembly));

  VpnServiceLink* link = assembly_->serviceLink();
  if (link) {
    if (link->mode() == VpnServiceLink::Mode::helper) {
      // A caller the helper does not serve learns it from its first answer.
      MethodChannel vpn(assembly_->appChannels(), VpnHost::kMethodChannel);
      app::MethodCallAwaiter askStatus{vpn, "getStatus", {}, {}};
      const MethodReply status = co_await askStatus;
      if (status.isError()) throw std::runtime_error(status.errorMessage);
    }
  }
  co_await assembly_->start();
  // A proxy-only connection runs in this process, as this user, and needs no service.
  if (link && link->mode() == VpnServiceLink::Mode::unavailable &&
      app::connectModeFromId(assembly_->container().settings().state().connectMode) !=
          app::ConnectMode::proxyOnly)
    throw std::runtime_error(link->unavailableText());
}

std::optional<app::ServerNode> chooseNode(app::ProviderContainer& container,
                                          const std::optional<std::string>& nodeId) {
  if (!nodeId) {
    const auto& selected = container.selectedServer().value();
    if (!selected) std::cerr << app::translate("cli", "没有节点") << "\n";
    return selected;
  }
  for (const auto& node : container.serverList().state())
    if (node.id == *nodeId) return node;
  std::cerr << app::fillArgs(app::translate("cli", "节点不存在: %1"), {*nodeId}) << "\n";
  return std::nullopt;
}

namespace {

// A plain function, not a lambda: the coroutine frame keeps its own copy of `command`,
// while a lambda's captures would go away with the timer's slot object.
QCoro::Task<void> runCommand(std::function<QCoro::Task<int>()> command, int* exitCode) {
  try {
    *exitCode = co_await command();
  } catch (const std::exception& e) {
    std::cerr << app::fillArgs(app::translate("cli", "错误: %1"), {e.what()}) << "\n";
    *exitCode = 1;
  }
  QCoreApplication::exit(*exitCode);
}

}  // namespace

int runOnEventLoop(std::function<QCoro::Task<int>()> command) {
  static int argc = 1;
  static char name[] = "korvanta-cli";
  static char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  int exitCode = 1;
  QTimer::singleShot(0, [&] { runCommand(command, &exitCode); });
  QCoreApplication::exec();
  return exitCode;
}

}  // namespace korvanta::cli
