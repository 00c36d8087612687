#pragma once
// The app's single contact with the host's VPN service over "com.korvanta/vpn" and
// "com.korvanta/vpn_events". It owns the connection state and publishes every change of it
// in one place (`stateChanged`), turns host events into state changes, traffic samples and
// run-log lines, runs the connect and disconnect sequences, polls the host's traffic
// figures while connected, and checks through the tunnel that traffic really flows.
//
// Everything runs on the Qt event loop of the thread that owns the manager; the messenger
// must deliver replies and events there (QtTaskRunner). Overlapping calls are refused by
// status: `connect` while connecting or disconnecting throws, `disconnect` acts only from
// connected, connecting or error, and a disconnect while connecting cancels the connect.
//
// Each connect names its start ("attempt", unique to this manager), and the host tags
// that start's states with it; states of a start this manager has given up or ended are
// dropped, so a late "connected" cannot revive it.
//
// The host may hold a connection this manager did not start (the privileged helper's,
// made by korvanta-cli or an earlier window): a "connected" state arriving while the
// manager is not connecting or disconnecting itself is adopted as its own connection.
// An end the host reports at such a time ("disconnected", "error") puts the system
// proxy back, so the desktop never points at a dead port.
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QCoroTask>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/base/core/json.h"
#include "app/base/vpn/run_log.h"
#include "app/base/vpn/vpn_event.h"
#include "app/base/vpn/vpn_protocol.h"
#include "app/base/vpn/vpn_state.h"
#include "app/vpn/connect_slots.h"
#include "app/vpn/interface_probe.h"
#include "app/vpn/proxy_switch.h"
#include "app/vpn/tunnel_probe.h"
#include "channel/binary_messenger.h"
#include "channel/event_channel.h"
#include "channel/method_channel.h"

namespace korvanta::app {

// Starts the post-connect diagnostics for (node name, outcome, family) without waiting.
using DiagnosticsStarter = std::function<void(const std::string& node, const std::string& outcome,
                                              const std::optional<std::string>& family)>;

struct VpnManagerSettings {
  // How long connect waits for the host's "connected" state event.
  std::chrono::milliseconds connectWait{12000};
  // Traffic figures are asked for ("getTraffic") this often while connected.
  std::chrono::milliseconds trafficInterval{1000};
  // The reachability probe: first run after this delay, then every period.
  std::chrono::milliseconds probeFirstDelay{1500};
  std::chrono::milliseconds probePeriod{5000};
  TunnelProbeSettings probe;
  std::size_t runLogCapacity = RunLog::kDefaultCapacity;
  // Run after every connect attempt; empty: none. The composition root gives a DiagLog
  // report in the private folder.
  DiagnosticsStarter diagnostics;
  // The name of the node with this id, for a connection the manager did not start; empty
  // or none: the connection shows no node name.
  std::function<std::optional<std::string>(const std::string& serverId)> nodeName;
  // Times a GET of `url` through the core's local SOCKS inbound on `socksPort`: whole ms,
  // or ServerNode::kLatencyTimedOut / kLatencyFailed. The reachability check of a
  // proxy-only connection, whose traffic never meets the system resolver. Empty: such a
  // connection is not checked.
  std::function<QCoro::Task<int>(quint16 socksPort, QUrl url, std::chrono::milliseconds timeout)>
      proxiedRequest;
};

class VpnManager : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kMethodChannel = "com.korvanta/vpn";
  static constexpr const char* kEventChannel = "com.korvanta/vpn_events";
  // User texts, shown through QCoreApplication::translate("vpn", ...).
  static constexpr const char* kBusyMessage = QT_TRANSLATE_NOOP("vpn", "VPN 正在处理中，请稍候");
  static constexpr const char* kPermissionRefused = QT_TRANSLATE_NOOP("vpn", "用户未授予 VPN 权限");
  static constexpr const char* kUnsupportedDesktopNotice =
      QT_TRANSLATE_NOOP("vpn",
                        "当前桌面不支持自动设置系统代理，流量仍经隧道；需要时请手动设为 "
                        "127.0.0.1:10808 (SOCKS) / 10809 (HTTP)");

  // `messenger` is the app's end of the channels and must outlive the manager. Calls still
  // in flight when the manager ends are dropped with it.
  explicit VpnManager(korvanta::BinaryMessenger& messenger, VpnManagerSettings settings = {},
                      QObject* parent = nullptr);
  ~VpnManager() override;

  // (Re)subscribes to the host's event stream; the subscription lasts until dispose.
  void init();
  // Cancels the subscription and stops the timers.
  void dispose();

  const VpnState& state() const { return state_; }
  const RunLog& runLog() const { return runLog_; }
  // A line of the app's own for the run log (what it left out of a subscription, say).
  void note(const std::string& line) { log(line); }
  bool systemProxyOn() const { return systemProxyOn_; }
  InterfaceProbe& outboundInterface() { return outboundInterface_; }

  // Connects with an Xray configuration or an OpenVPN profile (`config`) and the tunnel
  // options map. Options with "proxyOnly" true start a proxy-only run, which asks for no
  // permission and selects no backend: the user's own process runs the core. `protocol` defaults to vless; `family` to openvpn for the openvpn
  // protocol, else xray. Completes once the host reported "connected", or once a
  // disconnect cancelled it; throws
  // VpnException / PermissionException / PlatformException otherwise (the state then
  // shows `error`, except for the two refusals before anything starts).
  QCoro::Task<void> connect(std::string config, Json tunnelOptions, std::string serverId,
                            std::string serverName, std::optional<VpnProtocol> protocol = {},
                            std::optional<VpnProtocolFamily> family = {});
  // Restores the system proxy, stops the host and publishes the initial state; from
  // connected, connecting and error. A connect under way then completes without error
  // as soon as it resumes, having started nothing further. From any other status it
  // only waits for a put-back of the proxy still under way. Never throws.
  QCoro::Task<void> disconnect();

  QCoro::Task<bool> requestPermission();
  // Failures are ignored.
  QCoro::Task<void> selectBackend(VpnProtocolFamily family);
  // Whether the OpenVPN core is present; false on any failure.
  QCoro::Task<bool> checkCore();

  // One reachability run now (the probe loop runs the same): while connected, records
  // the outcome in `tunnelVerified` / `errorMessage`; otherwise stops the loop.
  QCoro::Task<void> probeTunnel();
  bool probeLoopActive() const { return probeTimer_.isActive(); }

  // Where the probe and the diagnostics look (tests point them at their own names).
  void setProbeSettings(TunnelProbeSettings probe) { settings_.probe = std::move(probe); }
  const TunnelProbeSettings& probeSettings() const { return settings_.probe; }

 signals:
  void stateChanged(const korvanta::app::VpnState& state);
  void trafficSampled(const korvanta::app::VpnTraffic& traffic);
  void logAppended(const QString& line);
  // Something the user should be told, once (e.g. that the desktop proxy cannot be set).
  void notice(const QString& text);
  // The diagnostics of an attempt's outcome have started; they write their report alone.
  void diagnosticsStarted();
  // A put-back of the proxy after an end the host reported has finished.
  void proxyRestoreDone();

 private:
  using EventListener = std::function<void(const korvanta::EncodableValue* event,
                                           const std::string* streamError)>;

  void publish(VpnState next);
  void log(const std::string& line);
  void debugLog(const std::string& line);

  void onEvent(const korvanta::EncodableValue& event);
  // A state of one of this manager's own starts that is not the current one.
  bool isStale(const VpnStateEvent& event) const;
  void applyHostState(const VpnStateEvent& event);
  QCoro::Task<void> adoptConnection(VpnStateEvent event);
  QCoro::Task<void> clearProxyAfterRemoteEnd();
  // Points the desktop proxy at the core's inbounds; failures are logged, an unsupported
  // desktop is also told once.
  QCoro::Task<void> switchProxyOn();
  QCoro::Task<void> settleProxyRestores();
  void onStreamError(const std::string& code, const std::string& message);
  void applyTraffic(const VpnTraffic& traffic);
  int addListener(EventListener listener);
  void removeListener(int id);

  void startDiagnostics(const std::string& outcome, const std::optional<std::string>& family);

  void startProbeLoop();
  void stopProbeLoop();

  QCoro::Task<void> pollTraffic();
  QCoro::Task<TunnelProbeResult> probeLocalProxy();
  void updateTrafficPolling();

  // Replies to calls still in flight when the manager ends are dropped by it expiring,
  // so no sequence resumes on a manager that is gone.
  std::shared_ptr<const bool> lifetime_ = std::make_shared<const bool>(true);
  korvanta::MethodChannel methods_;
  korvanta::EventChannel events_;
  VpnManagerSettings settings_;
  ProxySwitcher systemProxy_;
  InterfaceProbe outboundInterface_;
  VpnState state_;
  RunLog runLog_;
  bool subscribed_ = false;
  bool systemProxyOn_ = false;
  bool probing_ = false;
  bool pollingTraffic_ = false;
  int ownSequences_ = 0;  // connect and disconnect sequences of this manager under way
  const std::string attemptPrefix_;  // "<random>-": this manager's attempts start with it
  std::uint64_t attemptCount_ = 0;
  std::string currentAttempt_;  // empty when no start of this manager is current
  ConnectSlots* pendingConnect_ = nullptr;  // the wait of the connect under way
  int proxyRestoresPending_ = 0;
  bool unsupportedDesktopTold_ = false;
  std::map<int, EventListener> listeners_;
  int nextListenerId_ = 0;
  QTimer probeTimer_;
  QTimer trafficTimer_;
};

}  // namespace korvanta::app
