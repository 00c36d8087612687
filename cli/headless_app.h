#pragma once
// The app module without a window: the local store, the provider container and, for
// `connect`, the VPN service: the privileged helper's when its socket answers, else (as
// root) the host's in the same process (VpnServiceLink decides). Both channel ends run on
// this thread's Qt event loop, as the window thread would.
#include <QCoroTask>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/composition/app_assembly.h"
#include "app/composition/provider_container.h"

namespace korvanta::cli {

struct HeadlessOptions {
  // Runs the VPN service too (connect); otherwise the channels have no host and every
  // call to it fails quietly.
  bool withHost = false;
  // Where the xray core is; empty: as korvanta::CoreFolderForUser() finds it.
  std::filesystem::path coreDir;
  // Where the reachability probe and the diagnostics look; empty keeps the defaults.
  std::string probeHost;
  std::string probeUrl;
  // The resolver file switched to the tunnel's DNS when systemd-resolved is not running;
  // the reachability probe reads the same file.
  std::filesystem::path resolvConf = "/etc/resolv.conf";
};

// $KORVANTA_HOME/run when KORVANTA_HOME is set, else the user's private folder.
std::filesystem::path privateFolderForCli();
// The credential store's service name: one per KORVANTA_HOME, so a script's session
// never replaces the user's own.
std::string credentialServiceForCli();

class HeadlessApp {
 public:
  explicit HeadlessApp(HeadlessOptions options);
  ~HeadlessApp();

  // Opens the store and reads the session. Throws when the store cannot be opened, or
  // (with the host) when no VPN service serves this user and the stored connect mode
  // is not proxy-only, which this process serves itself.
  QCoro::Task<void> start();

  app::ProviderContainer& container() { return assembly_->container(); }

 private:
  HeadlessOptions options_;
  std::unique_ptr<app::AppAssembly> assembly_;
};

// The node a command works on: the one with `nodeId` when given, else the selected node.
// None when the id is unknown or there is no node; the message then says which.
std::optional<app::ServerNode> chooseNode(app::ProviderContainer& container,
                                          const std::optional<std::string>& nodeId);

// What the privileged helper reports, if it answers.
struct HelperState {
  std::string socket;
  bool running = false;      // its socket answered
  std::string unreachable;   // why it did not
  bool refused = false;      // the socket is there but this user may not use it
  std::string status;        // its connection's status; empty when it sent none in time
  std::string error;         // the status's error text, if any
};
QCoro::Task<HelperState> readHelperState();
// Prints the state as "VPN 服务: …", or that the helper is not running.
void printHelperState(const HelperState& state);
QCoro::Task<void> printHelperState();

// Runs `command` on a Qt event loop and returns its exit code. An exception that escapes
// is printed as "错误: " + its text and gives 1.
int runOnEventLoop(std::function<QCoro::Task<int>()> command);

}  // namespace korvanta::cli
