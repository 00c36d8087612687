#include "app/vpn/vpn_manager.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDebug>
#include <QUuid>
#include <stdexcept>

#include "app/base/core/app_exception.h"
#include "app/base/models/server_node.h"
#include "app/base/vpn/channel_values.h"
#include "app/base/vpn/credential_mask.h"
#include "app/vpn/channel_call.h"
#include "app/vpn/connect_slots.h"

namespace korvanta::app {

namespace {

using korvanta::EncodableMap;
using korvanta::EncodableValue;
using korvanta::MethodReply;

constexpr const char* kInboundTag = "tun-in";
constexpr const char* kConnectTimedOut =
    QT_TRANSLATE_NOOP("vpn", "connect() 没有收到 connected 事件, 已超时 12s");

// A user text of this file in the chosen language.
std::string translated(const char* text) {
  return QCoreApplication::translate("vpn", text).toStdString();
}

struct LaterDeleter {
  void operator()(QObject* object) const { object->deleteLater(); }
};

bool isBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

// A reply value as the error texts show it.
std::string valueText(const EncodableValue& value) {
  if (value.isNull()) return "null";
  if (const auto* text = value.getIf<std::string>()) return *text;
  if (const auto* flag = value.getIf<bool>()) return *flag ? "true" : "false";
  return toJson(value).dump();
}

std::string errorText(const MethodReply& reply) {
  if (reply.isError()) return PlatformException::describe(reply.errorCode, reply.errorMessage);
  return "not implemented";
}

// Thrown inside a connect that a disconnect has cancelled: it ends quietly.
struct ConnectCancelled {};

void throwIfCancelled(const ConnectSlots& outcome) {
  if (outcome.cancelled()) throw ConnectCancelled{};
}

// Counts one of the manager's own sequences for as long as it runs, however it ends.
class OwnSequence {
 public:
  explicit OwnSequence(int& running) : running_(running) { ++running_; }
  ~OwnSequence() { --running_; }
  OwnSequence(const OwnSequence&) = delete;
  OwnSequence& operator=(const OwnSequence&) = delete;

 private:
  int& running_;
};

}  // namespace

VpnManager::VpnManager(korvanta::BinaryMessenger& messenger, VpnManagerSettings settings,
                       QObject* parent)
    : QObject(parent),
      methods_(messenger, kMethodChannel),
      events_(messenger, kEventChannel),
      settings_(std::move(settings)),
      systemProxy_(methods_, lifetime_),
      outboundInterface_(methods_, lifetime_),
      runLog_(settings_.runLogCapacity),
      attemptPrefix_(QUuid::createUuid().toString(QUuid::Id128).left(12).toStdString() + "-") {
  QObject::connect(&probeTimer_, &QTimer::timeout, this, [this] {
    // The first run comes after the short delay, the rest on the steady period.
    if (probeTimer_.isSingleShot()) {
      probeTimer_.setSingleShot(false);
      probeTimer_.start(settings_.probePeriod);
    }
    probeTunnel();
  });
  QObject::connect(&trafficTimer_, &QTimer::timeout, this, [this] { pollTraffic(); });
}

VpnManager::~VpnManager() { dispose(); }

// ---- events ------------------------------------------------------------------------------

void VpnManager::init() {
  subscribed_ = true;
  events_.listen({}, korvanta::EventCallbacks{
                         [this](const EncodableValue& event) { onEvent(event); },
                         [this](const std::string& code, const std::string& message) {
                           onStreamError(code, message);
                         },
                         nullptr});
}

void VpnManager::dispose() {
  stopProbeLoop();
  trafficTimer_.stop();
  if (subscribed_) events_.cancel();
  subscribed_ = false;
}

int VpnManager::addListener(EventListener listener) {
  listeners_.emplace(++nextListenerId_, std::move(listener));
  return nextListenerId_;
}

void VpnManager::removeListener(int id) { listeners_.erase(id); }

bool VpnManager::isStale(const VpnStateEvent& event) const {
  if (!event.attempt) return false;
  return event.attempt->rfind(attemptPrefix_, 0) == 0 && *event.attempt != currentAttempt_;
}

void VpnManager::onEvent(const EncodableValue& event) {
  const VpnEvent read = readVpnEvent(event);
  if (const auto* s = std::get_if<VpnStateEvent>(&read)) {
    if (isStale(*s)) {
      debugLog("[VpnManager] dropped state=" + s->status + " of an earlier attempt " + *s->attempt);
      return;
    }
    applyHostState(*s);
  } else if (const auto* traffic = std::get_if<VpnTraffic>(&read)) {
    applyTraffic(*traffic);
  } else if (const auto* line = std::get_if<VpnLogEvent>(&read)) {
    log("[XRAY] " + line->line);
  }
  // A listener may remove itself (or another) while it runs.
  const auto listeners = listeners_;
  for (const auto& [id, listener] : listeners) listener(&event, nullptr);
}

void VpnManager::applyHostState(const VpnStateEvent& event) {
  // During its own sequences the manager publishes the steps itself; the host's states
  // are read by the sequence (a connect waits for "connected"), so a host error that the
  // start still gets through does not flash up.
  if (ownSequences_ > 0) return;
  const VpnStatus status = vpnStatusFromName(event.status);
  if (status == VpnStatus::connected && state_.status() != VpnStatus::connected) {
    adoptConnection(event);
    return;
  }
  VpnState::Changes changes;
  changes.status = status;
  changes.errorMessage = event.error;
  changes.clearError = !event.error.has_value();
  publish(state_.copyWith(changes));
  if (status == VpnStatus::disconnected || status == VpnStatus::error) {
    stopProbeLoop();
    // Also when this app did not switch it: a client of this user that crashed while
    // connected left its switch, and its backup, behind. Clearing without one is a no-op.
    clearProxyAfterRemoteEnd();
  }
}

QCoro::Task<void> VpnManager::adoptConnection(VpnStateEvent event) {
  VpnState::Changes changes;
  changes.status = VpnStatus::connected;
  changes.serverId = event.serverId;
  if (event.serverId && settings_.nodeName) changes.serverName = settings_.nodeName(*event.serverId);
  changes.connectedSince = std::chrono::system_clock::now();
  // A fresh state: nothing of an earlier connection carries over.
  publish(VpnState().copyWith(changes));
  log("[VpnManager] following a connection this app did not start: server=" +
      event.serverId.value_or("?") + " family=" + event.family.value_or("?"));
  startProbeLoop();
  if (event.family != "xray") co_return;
  // Whoever started it switched the proxy of its own user; this user's process adopted
  // the backup of such a switch at start, so switching again keeps the user's own
  // settings as the ones a disconnect puts back.
  co_await switchProxyOn();
}

QCoro::Task<void> VpnManager::switchProxyOn() {
  // On before the call: an end reported, or a disconnect made, meanwhile puts it back
  // after the switch.
  systemProxyOn_ = true;
  try {
    auto enabling = systemProxy_.enable();
    const ProxySwitch result = co_await std::move(enabling);
    if (result == ProxySwitch::unsupportedDesktop) {
      const std::string text = translated(kUnsupportedDesktopNotice);
      log("[VpnManager] " + text);
      if (!unsupportedDesktopTold_) {
        unsupportedDesktopTold_ = true;
        emit notice(QString::fromStdString(text));
      }
    } else if (result == ProxySwitch::failed) {
      log("[VpnManager] SystemProxy.enable() failed");
    }
  } catch (const std::exception& e) {
    log(std::string("[VpnManager] SystemProxy.enable() failed: ") + e.what());
  }
}

QCoro::Task<void> VpnManager::clearProxyAfterRemoteEnd() {
  if (systemProxyOn_) log("[VpnManager] the connection ended outside this app; restoring the system proxy");
  systemProxyOn_ = false;
  ++proxyRestoresPending_;
  try {
    auto disabling = systemProxy_.disable();
    co_await std::move(disabling);
  } catch (const std::exception& e) {
    log(std::string("[VpnManager] SystemProxy.disable() failed: ") + e.what());
  }
  --proxyRestoresPending_;
  emit proxyRestoreDone();
}

QCoro::Task<void> VpnManager::settleProxyRestores() {
  while (proxyRestoresPending_ > 0) {
    auto done = qCoro(this, &VpnManager::proxyRestoreDone);
    co_await std::move(done);
  }
}

void VpnManager::onStreamError(const std::string& code, const std::string& message) {
  const std::string error = PlatformException::describe(code, message);
  log("[VpnManager] event error: " + error);
  const auto listeners = listeners_;
  for (const auto& [id, listener] : listeners) listener(nullptr, &error);
}

void VpnManager::applyTraffic(const VpnTraffic& traffic) {
  VpnState::Changes changes;
  changes.bytesIn = traffic.bytesIn;
  changes.bytesOut = traffic.bytesOut;
  changes.bytesInPerSec = traffic.bytesInPerSec;
  changes.bytesOutPerSec = traffic.bytesOutPerSec;
  changes.connectedTime = traffic.connectedTime;
  publish(state_.copyWith(changes));
  emit trafficSampled(traffic);
}

// ---- the one place where the state changes ------------------------------------------

void VpnManager::publish(VpnState next) {
  state_ = std::move(next);
  updateTrafficPolling();
  emit stateChanged(state_);
}

void VpnManager::log(const std::string& line) {
  qInfo().noquote() << QString::fromStdString(line);
  runLog_.append(line);
  emit logAppended(QString::fromStdString(line));
}

void VpnManager::debugLog(const std::string& line) {
  qDebug().noquote() << QString::fromStdString(line);
}

// ---- calls ---------------------------------------------------------------------------------

QCoro::Task<bool> VpnManager::requestPermission() {
  const MethodReply reply = co_await callMethod(methods_, lifetime_, "requestPermission");
  if (!reply.isSuccess()) {
    std::string message = reply.isError() ? reply.errorMessage : "No implementation found for method requestPermission on channel " + std::string(kMethodChannel);
    throw VpnException(QCoreApplication::translate("vpn", "申请 VPN 权限失败: %1")
                           .arg(QString::fromStdString(message))
                           .toStdString());
  }
  co_return reply.value.isBool() && reply.value.asBool();
}

QCoro::Task<void> VpnManager::selectBackend(VpnProtocolFamily family) {
  // The host falls back to the family named in "startVpn"; a refusal here changes nothing.
  EncodableMap arguments;
  arguments["family"] = std::string(id(family));
  co_await callMethod(methods_, lifetime_, "selectBackend", std::move(arguments));
}

QCoro::Task<bool> VpnManager::checkCore() {
  EncodableMap arguments;
  arguments["family"] = "openvpn";
  const MethodReply reply = co_await callMethod(methods_, lifetime_, "checkCore", std::move(arguments));
  co_return reply.isSuccess() && reply.value.isBool() && reply.value.asBool();
}

// ---- connect and disconnect -----------------------------------------------------------

QCoro::Task<void> VpnManager::connect(std::string config, Json tunnelOptions,
                                      std::string serverId, std::string serverName,
                                      std::optional<VpnProtocol> protocol,
                                      std::optional<VpnProtocolFamily> family) {
  const VpnProtocol chosenProtocol = protocol.value_or(VpnProtocol::vless);
  const VpnProtocolFamily chosenFamily =
      family.value_or(vpnProtocolFamilyFromString(chosenProtocol == VpnProtocol::openvpn ? "openvpn" : "xray"));
  const std::string familyId(id(chosenFamily));

  if (chosenFamily == VpnProtocolFamily::openvpn && isBlank(config)) {
    throw VpnException(QCoreApplication::translate(
                           "vpn",
                           "节点 \"%1\" 没有可用的 OpenVPN 配置 (.ovpn 为空)。请检查订阅里的 "
                           "openvpn:// 节点是否包含 <ca>/<cert>/<key>。")
                           .arg(QString::fromStdString(serverName))
                           .toStdString());
  }
  if (state_.status() == VpnStatus::connecting || state_.status() == VpnStatus::disconnecting)
    throw VpnException(translated(kBusyMessage));
  const OwnSequence own(ownSequences_);
  const std::string attempt = attemptPrefix_ + std::to_string(++attemptCount_);
  currentAttempt_ = attempt;
  const bool proxyOnly = tunnelOptions.is_object() && tunnelOptions.value("proxyOnly", false) == true;

  {
    VpnState::Changes changes;
    changes.status = VpnStatus::connecting;
    changes.serverId = serverId;
    changes.serverName = serverName;
    changes.proxyOnly = proxyOnly;
    changes.clearError = true;
    publish(state_.copyWith(changes));
  }

  // Deleted later: the wait below may resume from inside its signal.
  std::unique_ptr<ConnectSlots, LaterDeleter> ownedOutcome(new ConnectSlots());
  ConnectSlots* outcome = ownedOutcome.get();
  pendingConnect_ = outcome;
  const int listenerId = addListener([this, outcome](const EncodableValue* event,
                                                     const std::string* streamError) {
    if (streamError != nullptr) {
      outcome->fillError("event channel error: " + *streamError);
      return;
    }
    const VpnEvent read = readVpnEvent(*event);
    if (const auto* line = std::get_if<VpnLogEvent>(&read)) {
      // Already in the run log as the host's own line; the console shows the echo.
      qInfo().noquote() << QString::fromStdString("[VPN-NATIVE] " + line->line);
    } else if (const auto* s = std::get_if<VpnStateEvent>(&read)) {
      qInfo().noquote() << QString::fromStdString("[VPN-NATIVE] state=" + s->status +
                                                  " error=" + s->error.value_or("null"));
      if (s->status == "connected") outcome->fillConnected();
      if (s->status == "error") outcome->fillError(s->error.value_or("VPN connect failed"));
    }
  });

  std::exception_ptr failure;
  bool cancelled = false;
  try {
    debugLog("[VpnManager] connect server=" + serverId + " family=" + familyId +
             " protocol=" + std::string(name(chosenProtocol)) + " config=" + maskCredentials(config));
    // A proxy-only run needs neither the VPN permission nor the tunnel service's backend.
    if (!proxyOnly) {
      if (!co_await requestPermission()) throw PermissionException(translated(kPermissionRefused));
      throwIfCancelled(*outcome);

      EncodableMap prepareArguments;
      prepareArguments["config"] = config;
      successValueOf(co_await callMethod(methods_, lifetime_, "prepareConfig", std::move(prepareArguments)),
                     "prepareConfig", kMethodChannel);
      throwIfCancelled(*outcome);
      co_await selectBackend(chosenFamily);
    }
    // Checked right before the start: a disconnect meanwhile must not be followed by one.
    throwIfCancelled(*outcome);

    Json options = tunnelOptions.is_object() ? std::move(tunnelOptions) : Json::object();
    options["protocol"] = std::string(name(chosenProtocol));
    options["family"] = familyId;
    EncodableMap startArguments;
    startArguments["config"] = config;
    startArguments["serverId"] = serverId;
    startArguments["attempt"] = attempt;
    startArguments["inboundTag"] = kInboundTag;
    startArguments["options"] = toEncodable(options);
    const EncodableValue started = successValueOf(
        co_await callMethod(methods_, lifetime_, "startVpn", std::move(startArguments)), "startVpn",
        kMethodChannel);
    const bool accepted = started == EncodableValue("started") ||
                          started == EncodableValue("ok") || started == EncodableValue(true);
    if (!accepted) {
      throw VpnException(QCoreApplication::translate("vpn", "启动失败: %1")
                             .arg(QString::fromStdString(valueText(started)))
                             .toStdString());
    }

    // An error state alone does not end the wait: the host may still get through.
    if (!outcome->settled()) co_await qCoro(outcome, &ConnectSlots::waitEnded, settings_.connectWait);
    throwIfCancelled(*outcome);

    if (outcome->connected()) {
      VpnState::Changes changes;
      changes.status = VpnStatus::connected;
      changes.connectedTime = std::chrono::milliseconds(0);
      changes.bytesIn = 0;
      changes.bytesOut = 0;
      changes.connectedSince = std::chrono::system_clock::now();
      changes.clearError = true;
      publish(state_.copyWith(changes));
      if (chosenFamily == VpnProtocolFamily::xray) co_await switchProxyOn();
      startDiagnostics("connected", familyId);
    } else {
      const MethodReply stopped = co_await callMethod(methods_, lifetime_, "stopVpn");
      (void)stopped;  // the time-out is what gets reported
      startDiagnostics(std::string("timeout: ") + kConnectTimedOut, familyId);
      throw VpnException(translated(kConnectTimedOut));
    }
  } catch (const ConnectCancelled&) {
    cancelled = true;
  } catch (...) {
    failure = std::current_exception();
  }

  removeListener(listenerId);
  if (pendingConnect_ == outcome) pendingConnect_ = nullptr;
  if (cancelled) {
    log("[VpnManager] connect cancelled by a disconnect");
    co_return;
  }
  if (failure) {
    // The start is given up: whatever the host still reports of it is stale.
    if (currentAttempt_ == attempt) currentAttempt_.clear();
    // The host's own error text says more than the exception that ended the sequence.
    const std::string message = outcome->error().value_or(describeException(failure));
    VpnState::Changes changes;
    changes.status = VpnStatus::error;
    changes.errorMessage = message;
    publish(state_.copyWith(changes));
    startDiagnostics("failed: " + message, std::nullopt);
  }
  // Also after a failure: the first run then finds the status not connected and stops.
  startProbeLoop();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> VpnManager::disconnect() {
  // From "error" too: a failed probe leaves the tunnel, its routes and DNS in place.
  if (state_.status() != VpnStatus::connected && state_.status() != VpnStatus::connecting &&
      state_.status() != VpnStatus::error) {
    // An end the host reported may still be putting the proxy back: a caller about to
    // exit waits for that.
    co_await settleProxyRestores();
    co_return;
  }
  const OwnSequence own(ownSequences_);
  // A connect under way ends at its next step, without starting or reporting anything.
  if (pendingConnect_ != nullptr) pendingConnect_->cancel();
  // What the host still reports of the last start comes after this end.
  currentAttempt_.clear();
  stopProbeLoop();
  {
    VpnState::Changes changes;
    changes.status = VpnStatus::disconnecting;
    publish(state_.copyWith(changes));
  }
  if (systemProxyOn_) {
    try {
      co_await systemProxy_.disable();
    } catch (const std::exception& e) {
      log(std::string("[VpnManager] SystemProxy.disable() failed: ") + e.what());
    }
  }
  const MethodReply stopped = co_await callMethod(methods_, lifetime_, "stopVpn");
  if (!stopped.isSuccess()) log("[VpnManager] stop error: " + errorText(stopped));
  systemProxyOn_ = false;
  co_await settleProxyRestores();
  publish(VpnState());
}

void VpnManager::startDiagnostics(const std::string& outcome,
                                  const std::optional<std::string>& family) {
  const std::string node = state_.serverName().value_or("");
  if (!settings_.diagnostics) return;
  settings_.diagnostics(node, outcome, family);
  emit diagnosticsStarted();
}

// ---- traffic -------------------------------------------------------------------------------

void VpnManager::updateTrafficPolling() {
  const bool wanted = state_.status() == VpnStatus::connected;
  if (wanted && !trafficTimer_.isActive()) {
    trafficTimer_.start(settings_.trafficInterval);
  } else if (!wanted) {
    trafficTimer_.stop();
  }
}

QCoro::Task<void> VpnManager::pollTraffic() {
  // A slow answer is not overtaken by the next tick.
  if (pollingTraffic_) co_return;
  pollingTraffic_ = true;
  const MethodReply reply = co_await callMethod(methods_, lifetime_, "getTraffic");
  pollingTraffic_ = false;
  if (reply.isSuccess() && reply.value.isMap() && state_.status() == VpnStatus::connected)
    applyTraffic(readTraffic(reply.value));
}

// ---- reachability probe ------------------------------------------------------------------

void VpnManager::startProbeLoop() {
  stopProbeLoop();
  probeTimer_.setSingleShot(true);
  probeTimer_.start(settings_.probeFirstDelay);
}

void VpnManager::stopProbeLoop() { probeTimer_.stop(); }

QCoro::Task<void> VpnManager::probeTunnel() {
  if (probing_) co_return;
  if (state_.status() != VpnStatus::connected) {
    stopProbeLoop();
    co_return;
  }
  probing_ = true;
  TunnelProbeResult result;
  if (state_.proxyOnly()) {
    auto probing = probeLocalProxy();
    result = co_await std::move(probing);
  } else {
    auto probing =
        runTunnelProbe(settings_.probe, [this](const std::string& line) { log(line); });
    result = co_await std::move(probing);
  }
  probing_ = false;
  VpnState::Changes changes;
  if (result.reachable) {
    if (state_.tunnelVerified() != true) log("[VPN-PROBE] tunnelVerified=true (Google reachable)");
    changes.tunnelVerified = true;
    changes.clearError = true;
  } else {
    log("[VPN-PROBE] FAIL: " + result.reason);
    changes.tunnelVerified = false;
    changes.errorMessage = "tunnel not reachable: " + result.reason;
  }
  publish(state_.copyWith(changes));
}

QCoro::Task<TunnelProbeResult> VpnManager::probeLocalProxy() {
  if (!settings_.proxiedRequest) co_return TunnelProbeResult{true, {}};
  const QUrl url(QString::fromStdString(settings_.probe.url));
  auto request = settings_.proxiedRequest(ProxySwitcher::kSocksPort, url, settings_.probe.tcpLimit);
  const int result = co_await std::move(request);
  if (result >= 0) co_return TunnelProbeResult{true, {}};
  const std::string where = "through the local proxy 127.0.0.1:" +
                            std::to_string(ProxySwitcher::kSocksPort) + " (" + settings_.probe.url + ")";
  if (result == ServerNode::kLatencyTimedOut)
    co_return TunnelProbeResult{false, "no answer " + where + " within " +
                                           std::to_string(settings_.probe.tcpLimit.count()) + " ms"};
  co_return TunnelProbeResult{false, "the request " + where + " failed"};
}

}  // namespace korvanta::app
