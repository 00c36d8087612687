/*
 * Answers the calls on the VPN method channel and connects the backends' logs and states to the
 * event channel. HandleMethodCall picks a branch by method name, and the backends are reached
 * through a registry created on first need. A start sets the family and the callbacks, tests for
 * refusals, and only then runs the backend between the state gate's beginStart and endStart.
 * States travel from backend to gate to poster, while log lines go straight to the poster.
 */
#include "runner/vpn/vpn_host.h"

#include <iostream>

#include "channel/channel_args.h"
#include "runner/net/outbound_interface.h"
#include "runner/net/system_proxy_call.h"
#include "runner/vpn/openvpn_service.h"
#include "runner/vpn/xray_config_guard.h"
#include "runner/vpn/xray_service.h"

namespace korvanta {

namespace {

constexpr const char* kArgsError = "ARGS";
constexpr const char* kNotServedError = "NOT_SERVED";
constexpr const char* kStartError = "START";
constexpr const char* kCoreMissingError = "CORE_MISSING";

// An attempt name goes to every listening client; a longer one is cut.
constexpr std::size_t kMaxAttemptLength = 64;
}  // namespace

std::unique_ptr<IVpnBackend> MakeOpenVpnBackend(OsServices& os, const VpnHostSettings& settings) {
  OpenVpnServiceSettings openvpn;
  openvpn.coreFolder = settings.openVpnCoreFolder;
  openvpn.tunDevice = settings.tunDevice;
  openvpn.privateFolder = settings.privateFolder;
  openvpn.pingTarget = settings.pingTarget;
  openvpn.timings = settings.openVpnTimings;
  return std::make_unique<OpenVpnService>(os, std::move(openvpn));
}

// Members initialise in the order the class declares them, not the order written here. poster_
// uses streamHandler_ and systemProxy_ uses settings_, so those two must stay declared ahead of
// their users.
VpnHost::VpnHost(OsServices& os, std::shared_ptr<TaskRunner> windowThread, VpnHostSettings settings,
                 OpenVpnBackendFactory openVpnFactory)
    : os_(os),
      settings_(std::move(settings)),
      openVpnFactory_(std::move(openVpnFactory)),
      streamHandler_(std::make_shared<VpnStreamHandler>()),
      stateGate_(std::make_shared<StateGate>()),
      poster_(std::move(windowThread), streamHandler_),
      systemProxy_(os.proxy(), os.files(), settings_.privateFolder / kProxyBackupFileName) {
  os_.files().ensurePrivateFolder(settings_.privateFolder);
  // A host that does not serve the proxy leaves the settings of its own user alone.
  if (settings_.servesSystemProxy) systemProxy_.RestoreLeftoverBackup();
  os_.network().restoreLeftoverDns();
}

VpnHost::~VpnHost() {
  // Detached first, so that whatever the backends report while they are being stopped is dropped.
  // The method handler captures this host and therefore goes before the members it uses are torn
  // down.
  poster_.detachWindow();
  if (methodChannel_) methodChannel_->setMethodCallHandler(nullptr);
  if (eventChannel_) eventChannel_->setStreamHandler(nullptr);
  StopBackends();
  registry_.reset();
}

void VpnHost::RegisterVpnChannels(BinaryMessenger& messenger) {
  streamHandler_->clear();
  methodChannel_ = std::make_unique<MethodChannel>(messenger, kMethodChannel);
  methodChannel_->setMethodCallHandler(
      [this](const MethodCall& call, MethodResult result) { HandleMethodCall(call, result); });
  eventChannel_ = std::make_unique<EventChannel>(messenger, kEventChannel);
  eventChannel_->setStreamHandler(streamHandler_);
}

void VpnHost::StopBackends() {
  if (registry_) registry_->Stop();
}

VpnBackendRegistry& VpnHost::ensureRegistry() {
  // Built by the first checkCore, selectBackend or startVpn. Before that, stopVpn has nothing to
  // stop and still answers "ok", and getTraffic answers with zero figures.
  if (!registry_) {
    XrayServiceSettings xray;
    xray.coreFolder = settings_.xrayCoreFolder;
    xray.privateFolder = settings_.privateFolder;
    xray.probeHost = settings_.probeHost;
    xray.timings = settings_.xrayTimings;
    xray.localPortAccepts = settings_.localPortAccepts;
    // An empty factory leaves the OpenVPN backend null, and the registry then returns false for a
    // start of that family.
    registry_ = std::make_unique<VpnBackendRegistry>(
        std::make_unique<XrayService>(os_, std::move(xray)),
        openVpnFactory_ ? openVpnFactory_(os_, settings_) : nullptr,
        CoreLocations{settings_.xrayCoreFolder, settings_.openVpnCoreFolder, settings_.tunDevice},
        os_.files());
  }
  return *registry_;
}

void VpnHost::HandleMethodCall(const MethodCall& call, const MethodResult& result) {
  const std::string& method = call.method;
  const EncodableValue& arguments = call.arguments;
  if (method == "requestPermission") {
    result.success(true);
  } else if (method == "prepareConfig") {
    prepareConfig(arguments, result);
  } else if (method == "checkCore") {
    checkCore(arguments, result);
  } else if (method == "selectBackend") {
    selectBackend(arguments, result);
  } else if (method == "detectOutboundInterface") {
    result.success(DetectOutboundInterface(os_.network()));
  } else if (method == "startVpn") {
    startVpn(arguments, result);
  } else if (method == "stopVpn") {
    // The registry stays in place with its family and callbacks, so a later start reuses the same
    // backends.
    StopBackends();
    result.success("ok");
  } else if (method == "getStatus") {
    result.success(registry_ ? "started" : "disconnected");
  } else if (method == "getTraffic") {
    result.success(TrafficStatsToMap(registry_ ? registry_->GetTraffic() : TrafficStats{}));
  } else if (IsSystemProxyMethod(method)) {
    switchSystemProxy(call, result);
  } else {
    result.notImplemented();
  }
}

void VpnHost::prepareConfig(const EncodableValue& arguments, const MethodResult& result) {
  // Overwrites the kept configuration even with an empty one, so such a call clears it. That is
  // answered as a success with the text "empty", not as an error.
  preparedConfig_ = readStringArgument(arguments, "config");
  result.success(preparedConfig_.empty() ? "empty" : "ok");
}

void VpnHost::checkCore(const EncodableValue& arguments, const MethodResult& result) {
  if (arguments.isNull()) {
    result.error(kArgsError, "checkCore requires a family");
    return;
  }
  VpnBackendRegistry& registry = ensureRegistry();
  // Without a family the earlier selection stands. In a fresh registry the family is empty, which
  // selects Xray.
  if (std::string family = readStringArgument(arguments, "family"); !family.empty()) {
    registry.SetFamily(std::move(family));
  }
  const CoreCheckResult check = registry.CheckCore();
  if (check.ok) {
    result.success(true);
  } else {
    result.error(kCoreMissingError, check.message);
  }
}

void VpnHost::selectBackend(const EncodableValue& arguments, const MethodResult& result) {
  std::string family = readStringArgument(arguments, "family");
  if (family.empty()) {
    result.error(kArgsError, "selectBackend requires a family");
    return;
  }
  // startVpn sets the family again from its own arguments, so this choice serves the calls in
  // between, such as getTraffic or a checkCore that names no family.
  ensureRegistry().SetFamily(std::move(family));
  result.success(true);
}

void VpnHost::startVpn(const EncodableValue& arguments, const MethodResult& result) {
  if (arguments.isNull()) {
    result.error(kArgsError, "Missing arguments");
    return;
  }
  std::string configuration = readStringArgument(arguments, "config");
  // A configuration in the call itself wins over the prepared one. The prepared one is copied and
  // kept, so further starts can use it again.
  if (configuration.empty()) configuration = preparedConfig_;
  if (configuration.empty()) {
    result.error(kArgsError, "Missing config (neither startVpn nor prepareConfig supplied one)");
    return;
  }

  VpnBackendRegistry& registry = ensureRegistry();
  const std::string family = readStartFamily(arguments);
  registry.SetFamily(family);
  std::clog << "[korvanta] startVpn backend=" << family << std::endl;

  // The callbacks keep their own copy of the poster, so a worker that reports late
  // never reaches a host that has gone. State events name the run's family and node
  // ("serverId", the app's own id), so a client that attaches later knows what is up.
  registry.SetLogCallback(
      [poster = poster_](const std::string& line) { poster.post(MakeLogEvent(line)); });
  // "attempt" is the client's own name for this start: a client tells by it the states
  // of its current start from late ones of a start it has given up.
  stateGate_->setForward([poster = poster_, family, serverId = readStringArgument(arguments, "serverId"),
                          attempt = readStringArgument(arguments, "attempt").substr(0, kMaxAttemptLength)](
                             const std::string& status, const std::string& error) {
    EncodableMap event = MakeStateEvent(status, error);
    // These values were captured when the start was requested, so a selectBackend during the run
    // does not change the family its states carry.
    event.emplace("family", family);
    if (!serverId.empty()) event.emplace("serverId", serverId);
    if (!attempt.empty()) event.emplace("attempt", attempt);
    poster.post(std::move(event));
  });
  // Both backends receive this callback and share the one gate. When Start stops the other family,
  // a plain "disconnected" from that backend is therefore held back as well.
  registry.SetStateCallback(
      [gate = stateGate_](const std::string& status, const std::string& error) { gate->report(status, error); });

  const TunOptions options = readTunOptions(arguments);
  // Refusals come before registry.Start, which is what stops the other backend, so a refused
  // request does not end a running connection.
  if (std::string refused = startKindRefusal(options, family); !refused.empty()) {
    result.error(kStartError, std::move(refused));
    return;
  }
  if (!settings_.ownDeviceName.empty() && family == "xray") {
    if (std::string refused = XrayDeviceRefusal(configuration, options.adapterName, settings_.ownDeviceName);
        !refused.empty()) {
      result.error(kStartError, std::move(refused));
      return;
    }
  }
  // endStart has to follow on every path, since the gate holds back plain disconnects until then.
  // If a connected run is ended and the new start fails without reporting a state, endStart(false)
  // sends the missing "disconnected".
  stateGate_->beginStart();
  const bool started = registry.Start(configuration, options);
  stateGate_->endStart(started);
  if (started) {
    result.success("started");
    return;
  }
  std::string message = registry.LastError();
  // LastError is also empty when the selected family has no backend, and the client still needs a
  // text.
  if (message.empty()) message = "unknown error";
  if (const std::string logPath = registry.LogPath(); !logPath.empty()) {
    // For example, the error "no reply" with the log path /tmp/a.log becomes "no reply (log:
    // /tmp/a.log)".
    message += " (log: " + logPath + ")";
  }
  result.error(kStartError, message);
}

// The kind of start must match the kind of service before the family counts. In a proxy-only
// service, a proxy-only start with family "openvpn" passes the first two tests and is refused by
// the third.
std::string VpnHost::startKindRefusal(const TunOptions& options, const std::string& family) const {
  const bool proxyOnlyService = settings_.starts == VpnHostSettings::Starts::proxyOnly;
  if (options.proxyOnly && !proxyOnlyService)
    return "proxy-only connections run in the user's own process, not in this VPN service";
  if (!options.proxyOnly && proxyOnlyService)
    return "this process runs proxy-only connections only; the tunnel is the VPN service's";
  if (options.proxyOnly && family != "xray") return "a proxy-only connection runs the Xray core only";
  return {};
}

void VpnHost::switchSystemProxy(const MethodCall& call, const MethodResult& result) {
  // The same setting decides in the constructor whether a leftover proxy backup is restored, so a
  // host that does not serve the proxy neither restores nor switches it.
  if (!settings_.servesSystemProxy) {
    result.error(kNotServedError, "the system proxy is switched in the user's own session");
    return;
  }
  AnswerSystemProxyCall(systemProxy_, call, result);
}

}  // namespace korvanta
