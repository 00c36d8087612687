#pragma once

// The host end of the VPN channels: answers every method of "com.korvanta/vpn", keeps the
// prepared configuration and the backend registry, switches the system proxy, and
// carries the backends' events to "com.korvanta/vpn_events" on the window thread.
//
// Requests arrive on the window thread; Start blocks it until the backend has started or
// failed. Events may come from any thread and are handed to the window thread through
// `windowThread`.

#include <functional>
#include <memory>
#include <string>

#include "channel/binary_messenger.h"
#include "channel/event_channel.h"
#include "channel/method_channel.h"
#include "channel/task_runner.h"
#include "runner/net/system_proxy.h"
#include "runner/platform/os_services.h"
#include "runner/vpn/vpn_backend_registry.h"
#include "runner/vpn/state_gate.h"
#include "runner/vpn/vpn_event_poster.h"
#include "runner/vpn/vpn_host_settings.h"
#include "runner/vpn/vpn_stream_handler.h"

namespace korvanta {

using OpenVpnBackendFactory =
    std::function<std::unique_ptr<IVpnBackend>(OsServices& os, const VpnHostSettings& settings)>;

// The OpenVPN backend on `os`, set up from the host's settings.
std::unique_ptr<IVpnBackend> MakeOpenVpnBackend(OsServices& os, const VpnHostSettings& settings);

class VpnHost {
 public:
  static constexpr const char* kMethodChannel = "com.korvanta/vpn";
  static constexpr const char* kEventChannel = "com.korvanta/vpn_events";
  static constexpr const char* kProxyBackupFileName = "system_proxy.backup";

  // Puts back a DNS switch, and a system proxy when the host serves it, that a run which
  // ended without clearing them left behind. `os` must outlive the host.
  VpnHost(OsServices& os, std::shared_ptr<TaskRunner> windowThread, VpnHostSettings settings,
          OpenVpnBackendFactory openVpnFactory = MakeOpenVpnBackend);
  // Drops further events, removes the channel handlers and stops both backends.
  ~VpnHost();
  VpnHost(const VpnHost&) = delete;
  VpnHost& operator=(const VpnHost&) = delete;

  // Creates both channels on `messenger` (which must outlive the host) and installs the
  // dispatcher and the stream handler; registering again replaces them.
  void RegisterVpnChannels(BinaryMessenger& messenger);

  // The dispatcher: answers `call` exactly once.
  void HandleMethodCall(const MethodCall& call, const MethodResult& result);

  // Any thread: the event reaches the listener on the window thread, or is dropped.
  void PostVpnEvent(EncodableMap event) const { poster_.post(std::move(event)); }
  // The main window is gone: every event from now on is dropped.
  void detachWindow() { poster_.detachWindow(); }

  // At exit: stops both backends when the registry exists.
  void StopBackends();
  bool hasRegistry() const { return registry_ != nullptr; }
  const std::string& preparedConfig() const { return preparedConfig_; }

 private:
  VpnBackendRegistry& ensureRegistry();

  void prepareConfig(const EncodableValue& arguments, const MethodResult& result);
  void checkCore(const EncodableValue& arguments, const MethodResult& result);
  void selectBackend(const EncodableValue& arguments, const MethodResult& result);
  void startVpn(const EncodableValue& arguments, const MethodResult& result);
  void switchSystemProxy(const MethodCall& call, const MethodResult& result);
  // Why this service does not run a start of this kind; empty when it does.
  std::string startKindRefusal(const TunOptions& options, const std::string& family) const;

  OsServices& os_;
  const VpnHostSettings settings_;
  const OpenVpnBackendFactory openVpnFactory_;
  std::shared_ptr<VpnStreamHandler> streamHandler_;
  // Every backend's states pass it; the callbacks keep their own hold on it.
  std::shared_ptr<StateGate> stateGate_;
  VpnEventPoster poster_;
  SystemProxy systemProxy_;
  std::string preparedConfig_;
  std::unique_ptr<VpnBackendRegistry> registry_;
  std::unique_ptr<MethodChannel> methodChannel_;
  std::unique_ptr<EventChannel> eventChannel_;
};

}  // namespace korvanta
