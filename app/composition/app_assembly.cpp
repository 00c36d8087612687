#include "app/composition/app_assembly.h"

#include <utility>

#include "app/base/storage/local_storage.h"
#include "app/composition/platform_host_resolver.h"
#include "app/composition/runnable_file.h"
#include "app/vpn/qt_task_runner.h"
#include "runner/platform/os_services.h"
#include "runner/platform/core_texts.h"
#include "runner/vpn/local_vpn_host.h"

namespace korvanta::app {
namespace {

// The core in the cores' folder when this user may run it; empty otherwise.
std::filesystem::path userLatencyCore(const std::filesystem::path& preferredFolder) {
  const std::filesystem::path core = korvanta::CoreFolderForUser(preferredFolder) / korvanta::kXrayCoreFileName;
  return userMayRun(core) ? core : std::filesystem::path();
}

}  // namespace

AppAssembly::AppAssembly(AppAssemblyOptions options)
    : options_(std::move(options)),
      appRunner_(std::make_shared<QtTaskRunner>()),
      hostRunner_(std::make_shared<QtTaskRunner>()),
      ends_(korvanta::InProcessMessenger::createPair(appRunner_, hostRunner_)) {
  switch (options_.service) {
    case AppAssemblyOptions::Service::link:
      link_ = std::make_unique<korvanta::VpnServiceLink>(ends_, appRunner_, hostRunner_,
                                                         options_.link);
      break;
    case AppAssemblyOptions::Service::custom:
      if (options_.customHost) customHost_ = options_.customHost(*ends_.host, hostRunner_);
      break;
    case AppAssemblyOptions::Service::none:
      break;
  }
}

AppAssembly::~AppAssembly() {
  stopApp();
  link_.reset();
  customHost_.reset();
}

void AppAssembly::stopApp() {
  if (!container_) return;
  container_.reset();
  LocalStorage* storage = options_.startup.storage;
  (storage ? *storage : LocalStorage::instance()).flush();
}

korvanta::BinaryMessenger& AppAssembly::appChannels() {
  return link_ ? link_->messenger() : static_cast<korvanta::BinaryMessenger&>(*ends_.app);
}

QCoro::Task<void> AppAssembly::start() {
  AppStartupOptions startup = options_.startup;
  // The probe's "system DNS" is the resolver file a service in this process switches.
  if (link_ && link_->mode() == korvanta::VpnServiceLink::Mode::inProcess &&
      !startup.providers.vpn.probe.resolver) {
    startup.providers.vpn.probe.resolver = platformHostResolver(std::shared_ptr<korvanta::NameResolver>(
        korvanta::createSystemNameResolver(options_.link.host.resolvConf)));
  }
  // Real latency runs the same core the service would connect with, as this user; the
  // test harnesses' hosts name theirs.
  if (options_.service != AppAssemblyOptions::Service::custom && startup.providers.latencyCore.empty())
    startup.providers.latencyCore = userLatencyCore(options_.link.host.coreDir);
  auto starting = startApp(appChannels(), std::move(startup));
  container_ = co_await std::move(starting);
}

}  // namespace korvanta::app
