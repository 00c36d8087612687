/*
 * Turns connect and disconnect requests into calls on the VpnManager, and refusals or failures
 * into outcomes. Every connect goes through connectWithPlan, which detects the outbound interface,
 * builds the plan from it and hands the result to the manager. The button and the command line get
 * there through connectChecked, which words a failure as a notice; the tray and start-up paths
 * make their own checks and only log one.
 */
#include "app/services/connect_orchestrator.h"

#include <QCoreApplication>
#include <QDebug>

#include "app/base/core/failure_texts.h"
#include "app/base/vpn/connect_plan.h"
#include "app/base/vpn/credential_mask.h"
#include "app/base/vpn/openvpn_profile.h"
#include "app/base/vpn/tunnel_spec.h"
#include "app/base/vpn/xray_config.h"
#include "app/vpn/vpn_manager.h"

namespace korvanta::app {
namespace {

// What the button and the tray's disconnect end. An "error" after the connection was up
// (a failed probe, the host's health check) still holds the tunnel, routes and DNS; one
// from a failed connect holds nothing, and the button connects again.
bool isBusy(const VpnState& state) {
  // `disconnecting` does not count as busy, so a button press during it goes on to the connect
  // path.
  const VpnStatus status = state.status();
  return status == VpnStatus::connected || status == VpnStatus::connecting ||
         (status == VpnStatus::error && state.connectedSince().has_value());
}

// A missing profile does not block; only a known one that may not connect does.
bool profileBlocks(const std::optional<UserProfile>& profile) {
  return profile && !profile->canConnect();
}

// Gives the names of the top-level keys without their values, which keeps credentials out of the
// log: an outbound with protocol and settings gives "[protocol, settings]". Anything but an object
// gives "[]".
std::string outboundKeys(const Json& outbound) {
  std::string keys = "[";
  if (outbound.is_object()) {
    bool first = true;
    for (const auto& item : outbound.items()) {
      if (!first) keys += ", ";
      keys += item.key();
      first = false;
    }
  }
  return keys + "]";
}

void debugLine(const std::string& line) { qDebug().noquote() << QString::fromStdString(line); }

// The configuration shows a node's credentials, so the debug lines print it masked.
void tracePlan(const ServerNode& node, const ConnectPlan& plan, const std::string& dnsText) {
  debugLine("node=\"" + node.remark + "\" family=" + std::string(id(plan.family)) +
            " outboundKeys=" + outboundKeys(node.outbound) +
            " config=" + std::to_string(plan.config.size()) + "ch");
  if (plan.family == VpnProtocolFamily::xray) {
    if (plan.mode == ConnectMode::proxyOnly)
      debugLine("proxy-only: local inbounds only, no tunnel device");
    else
      debugLine("tunnel: " + plan.spec.toInboundSettings(parseDnsServers(dnsText)).dump());
    debugLine("xray config: " + maskCredentials(plan.config));
  } else {
    debugLine("openvpn config: " + openVpnConfigDigest(plan.config));
  }
}

}  // namespace

ConnectOrchestrator::ConnectOrchestrator(VpnManager& manager, ConnectInputs inputs)
    : manager_(manager), inputs_(std::move(inputs)) {}

// Both parameters are references used across suspensions, so the caller must keep them alive until
// the task ends. Exceptions from the steps are left to the caller, as each path answers them
// differently.
QCoro::Task<void> ConnectOrchestrator::connectWithPlan(const ServerNode& node,
                                                       const AppSettings& settings) {
  // Detected anew for each connect and before the plan, which takes it as an input; an empty
  // result is passed on as it is.
  const std::optional<std::string> outbound = co_await manager_.outboundInterface().detect();
  const ConnectPlan plan = buildConnectPlan(node.protocol, node.outbound, settings, outbound);
  tracePlan(node, plan, settings.dns);
  co_await manager_.connect(plan.config, plan.options, node.id, node.remark, node.protocol,
                            plan.family);
}

QCoro::Task<ConnectOutcome> ConnectOrchestrator::toggleFromButton() {
  if (isBusy(manager_.state())) {
    co_await manager_.disconnect();
    co_return ConnectOutcome{};
  }
  ConnectOutcome outcome = co_await connectChecked();
  co_return outcome;
}

QCoro::Task<ConnectOutcome> ConnectOrchestrator::connectSelected() {
  const std::optional<ServerNode> node = inputs_.selectedNode();
  const VpnState& state = manager_.state();
  // Only a finished connection to this very node ends here. While connecting, or when connected to
  // another node, the call goes on to the manager's connect without a disconnect first.
  if (node && state.status() == VpnStatus::connected && state.serverId() == node->id) co_return ConnectOutcome{};
  ConnectOutcome outcome = co_await connectChecked();
  co_return outcome;
}

QCoro::Task<ConnectOutcome> ConnectOrchestrator::connectChecked() {
  // The account is checked before the node, so a user with neither rights nor a node is sent to
  // "/membership", not "/servers".
  if (profileBlocks(inputs_.profile()))
    co_return ConnectOutcome{
        QCoreApplication::translate("connect", kMembershipRequired).toStdString(),
        ConnectOutcome::kDefaultNoticeDuration, "/membership", true};
  const std::optional<ServerNode> node = inputs_.selectedNode();
  if (!node)
    co_return ConnectOutcome{QCoreApplication::translate("connect", kNoNodeYet).toStdString(),
                             ConnectOutcome::kDefaultNoticeDuration, "/servers", false};

  // failureText takes the exception itself, so it is kept whole instead of being reduced to its
  // message.
  std::exception_ptr failure;
  try {
    co_await connectWithPlan(*node, inputs_.settings());
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure) {
    // No route is set: the notice appears for the default time and the user stays on the current
    // screen.
    ConnectOutcome outcome;
    outcome.notice = failureText(failure, failure_texts::kConnect);
    co_return outcome;
  }
  co_return ConnectOutcome{};
}

QCoro::Task<ConnectOutcome> ConnectOrchestrator::toggleFromTray(bool wantConnect) {
  const bool busy = isBusy(manager_.state());
  // The request states the wanted result, so one that is already met does nothing: a disconnect
  // while idle, or a connect while busy. The button decides by the state alone.
  if (!wantConnect) {
    if (busy) co_await manager_.disconnect();
    co_return ConnectOutcome{};
  }
  if (busy) co_return ConnectOutcome{};
  const std::optional<ServerNode> node = inputs_.selectedNode();
  ConnectOutcome outcome;
  // The outcomes built from here on carry a route but no notice, so there is no time to show one
  // for.
  outcome.noticeDuration = std::chrono::milliseconds(0);
  // The node comes before the account here, unlike in connectChecked: with neither, the tray opens
  // "/" rather than "/membership".
  if (!node) {
    outcome.route = "/";
    co_return outcome;
  }
  if (profileBlocks(inputs_.profile())) {
    outcome.route = "/membership";
    outcome.pushRoute = true;
    co_return outcome;
  }
  // The same plan as the button's: the node's family, its configuration and the tunnel.
  try {
    co_await connectWithPlan(*node, inputs_.settings());
  } catch (const std::exception& e) {
    debugLine(std::string("tray connect failed: ") + e.what());
  }
  co_return ConnectOutcome{};
}

QCoro::Task<bool> ConnectOrchestrator::autoConnectAtStartup() {
  // One copy serves both the autoConnect check and the plan, so they cannot see different
  // settings.
  const AppSettings settings = inputs_.settings();
  // Stricter than isBusy: an error or a disconnect in progress also stops the attempt.
  if (!settings.autoConnect || manager_.state().status() != VpnStatus::disconnected) co_return false;
  if (profileBlocks(inputs_.profile())) co_return false;
  const std::optional<ServerNode> node = inputs_.selectedNode();
  if (!node) co_return false;
  try {
    co_await connectWithPlan(*node, settings);
    co_return true;
  } catch (const std::exception& e) {
    debugLine(std::string("auto-connect failed: ") + e.what());
  }
  co_return false;
}

}  // namespace korvanta::app
