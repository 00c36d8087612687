#pragma once

// Where the window and korvanta-cli find the VPN service, decided in one place:
//   helper       the privileged helper's socket answers: the VPN channels are the
//                helper's, except the system proxy switch, which belongs to the user's
//                desktop and is served in this process;
//   inProcess    no helper, and this process runs as root: the whole service runs here;
//   unavailable  neither: every VPN call but the proxy's is answered here with an error
//                saying why (HelperMissingText), so connecting fails with that text.
// In all three, a proxy-only connection (the core's local inbounds only, no device) runs
// in this process, as its user, on a service opened at its first start (ProxyOnlyRouter).
// The app module sees one messenger whichever it is.

#include <memory>
#include <optional>
#include <string>

#include "channel/in_process_messenger.h"
#include "channel/routing_messenger.h"
#include "channel/stream_messenger.h"
#include "channel/task_runner.h"
#include "runner/helper/method_split_messenger.h"
#include "runner/helper/proxy_only_router.h"
#include "runner/helper/user_proxy_service.h"
#include "runner/vpn/local_vpn_host.h"

namespace korvanta {

struct VpnServiceLinkOptions {
  // Empty: HelperSocketPath().
  std::string helperSocket;
  // The in-process service's set-up. Its private folder (empty: PrivateFolderForUser())
  // also holds the backup of the user's proxy settings in the other two modes, and the
  // proxy-only service's folder ("proxy") in all three.
  LocalVpnHostOptions host;
  // Whether this process may run the service itself; empty: only as root.
  std::optional<bool> mayRunService;
};

class VpnServiceLink {
 public:
  enum class Mode { helper, inProcess, unavailable };

  // The error code of a VPN call nobody can serve.
  static constexpr const char* kUnavailableError = "UNAVAILABLE";
  // Answers every call with kUnavailableError and `why`.
  static UserProxyService::CallHandler refuseCalls(std::string why);

  // `ends` is the process's in-process messenger pair, whose host end runs on
  // `hostRunner`: this process serves its part of the VPN channels on the host end, and
  // every other channel goes to the app end. The pair must outlive the link. Throws
  // std::runtime_error when the private folder cannot be used or the in-process service
  // cannot start.
  VpnServiceLink(InProcessMessenger::Pair& ends, std::shared_ptr<TaskRunner> appRunner,
                 std::shared_ptr<TaskRunner> hostRunner, VpnServiceLinkOptions options = {});
  // The service here stops and puts back what it changed; a helper's connection is the
  // helper's and stays.
  ~VpnServiceLink();
  VpnServiceLink(const VpnServiceLink&) = delete;
  VpnServiceLink& operator=(const VpnServiceLink&) = delete;

  Mode mode() const { return mode_; }
  // The app's messenger for every channel.
  BinaryMessenger& messenger() { return channels_; }
  const std::string& helperSocket() const { return helperSocket_; }
  // Why nobody serves the VPN, for the user; empty unless unavailable.
  const std::string& unavailableText() const { return unavailableText_; }

 private:
  void useHelper(InProcessMessenger::Pair& ends, const std::filesystem::path& privateFolder);
  void serveProxyHere(InProcessMessenger::Pair& ends, const std::filesystem::path& privateFolder,
                      UserProxyService::Leftover leftover, UserProxyService::CallHandler otherCalls);
  BinaryMessenger* openProxyOnlyService(std::string& error);

  Mode mode_ = Mode::unavailable;
  std::string helperSocket_;
  std::string unavailableText_;
  RoutingMessenger channels_;
  // The VPN channels of the tunnel service (helper, in-process or refusals).
  RoutingMessenger tunnelChannels_;
  std::shared_ptr<TaskRunner> appRunner_;
  std::shared_ptr<TaskRunner> hostRunner_;
  LocalVpnHostOptions proxyOnlyOptions_;
  // Each after what it uses, so that it goes first.
  std::unique_ptr<StreamMessenger> helper_;
  std::unique_ptr<MethodSplitMessenger> split_;
  std::unique_ptr<ProxySettings> desktopProxy_;
  std::unique_ptr<UserProxyService> proxyService_;
  std::unique_ptr<LocalVpnHost> host_;
  InProcessMessenger::Pair proxyOnlyEnds_;
  std::unique_ptr<LocalVpnHost> proxyOnlyHost_;
  std::unique_ptr<ProxyOnlyRouter> router_;
};

}  // namespace korvanta
