#include "runner/helper/vpn_service_link.h"

#include <stdexcept>
#include <utility>

#include "runner/helper/helper_client.h"
#include "runner/net/system_proxy_call.h"
#include "runner/platform/os_services.h"
#include "runner/platform/privilege.h"

namespace korvanta {

VpnServiceLink::VpnServiceLink(InProcessMessenger::Pair& ends, std::shared_ptr<TaskRunner> appRunner,
                               std::shared_ptr<TaskRunner> hostRunner, VpnServiceLinkOptions options)
    : helperSocket_(options.helperSocket.empty() ? HelperSocketPath() : options.helperSocket),
      channels_(*ends.app),
      tunnelChannels_(*ends.app),
      appRunner_(appRunner),
      hostRunner_(hostRunner) {
  const std::filesystem::path privateFolder =
      options.host.privateFolder.empty() ? PrivateFolderForUser() : options.host.privateFolder;
  proxyOnlyOptions_ = options.host;
  proxyOnlyOptions_.privateFolder = privateFolder / "proxy";
  proxyOnlyOptions_.proxyOnly = true;
  SysStatus unreachable;
  helper_ = ConnectHelper(helperSocket_, std::move(appRunner), unreachable);
  if (helper_) {
    mode_ = Mode::helper;
    useHelper(ends, privateFolder);
  } else if (options.mayRunService.value_or(RunsPrivileged())) {
    mode_ = Mode::inProcess;
    host_ = std::make_unique<LocalVpnHost>(std::move(hostRunner), std::move(options.host));
    host_->RegisterVpnChannels(*ends.host);
  } else {
    mode_ = Mode::unavailable;
    unavailableText_ = HelperMissingText(helperSocket_, unreachable);
    // No helper, so no tunnel of this user's can still use a proxy an earlier run set.
    serveProxyHere(ends, privateFolder, UserProxyService::Leftover::restore,
                   refuseCalls(unavailableText_));
  }
  router_ = std::make_unique<ProxyOnlyRouter>(
      tunnelChannels_, VpnHost::kMethodChannel, VpnHost::kEventChannel,
      [this](std::string& error) { return openProxyOnlyService(error); });
  channels_.route(VpnHost::kMethodChannel, *router_);
  channels_.route(VpnHost::kEventChannel, *router_);
}

BinaryMessenger* VpnServiceLink::openProxyOnlyService(std::string& error) {
  // Opened on first use: another window or korvanta-cli of this user may hold it, and
  // that should stop only a proxy-only start, never the rest.
  try {
    proxyOnlyEnds_ = InProcessMessenger::createPair(appRunner_, hostRunner_);
    proxyOnlyHost_ = std::make_unique<LocalVpnHost>(hostRunner_, proxyOnlyOptions_);
    proxyOnlyHost_->RegisterVpnChannels(*proxyOnlyEnds_.host);
    return proxyOnlyEnds_.app.get();
  } catch (const std::exception& e) {
    proxyOnlyHost_.reset();
    proxyOnlyEnds_ = {};
    error = std::string("仅代理模式无法启动：") + e.what();
    return nullptr;
  }
}

UserProxyService::CallHandler VpnServiceLink::refuseCalls(std::string why) {
  return [why = std::move(why)](const MethodCall&, const MethodResult& result) {
    result.error(kUnavailableError, why);
  };
}

VpnServiceLink::~VpnServiceLink() = default;

void VpnServiceLink::useHelper(InProcessMessenger::Pair& ends, const std::filesystem::path& privateFolder) {
  // The helper's tunnel may have been started by this user's korvanta-cli or an earlier
  // window, with the proxy switched: its backup is taken over, not put back.
  serveProxyHere(ends, privateFolder, UserProxyService::Leftover::adopt, nullptr);
  split_ = std::make_unique<MethodSplitMessenger>(
      *helper_, *ends.app, VpnHost::kMethodChannel,
      std::set<std::string, std::less<>>{std::string(kSetSystemProxyMethod),
                                         std::string(kClearSystemProxyMethod)});
  tunnelChannels_.route(VpnHost::kMethodChannel, *split_);
  tunnelChannels_.route(VpnHost::kEventChannel, *helper_);
}

void VpnServiceLink::serveProxyHere(InProcessMessenger::Pair& ends,
                                    const std::filesystem::path& privateFolder,
                                    UserProxyService::Leftover leftover,
                                    UserProxyService::CallHandler otherCalls) {
  // The user's own desktop and disk: this process is the user's.
  FileStore& files = SystemFileStore();
  if (const SysStatus folder = files.ensurePrivateFolder(privateFolder); !folder.ok())
    throw std::runtime_error("private folder: " + folder.message);
  desktopProxy_ = createDesktopProxySettings();
  proxyService_ = std::make_unique<UserProxyService>(*desktopProxy_, files,
                                                     privateFolder / VpnHost::kProxyBackupFileName,
                                                     leftover, std::move(otherCalls));
  proxyService_->Register(*ends.host);
}

}  // namespace korvanta
