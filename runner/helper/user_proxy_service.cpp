/*
 * Settles an earlier run's backup on construction, then answers calls once Register has attached a
 * handler. Each call is offered to the system proxy switch first and to otherCalls_ only if the
 * switch did not take it.
 */
#include "runner/helper/user_proxy_service.h"

#include <utility>

#include "runner/net/system_proxy_call.h"
#include "runner/platform/os_services.h"
#include "runner/vpn/vpn_host.h"

namespace korvanta {

UserProxyService::UserProxyService(ProxySettings& settings, std::filesystem::path backupFile,
                                   Leftover leftover, CallHandler otherCalls)
    : UserProxyService(settings, SystemFileStore(), std::move(backupFile), leftover,
                       std::move(otherCalls)) {}

UserProxyService::UserProxyService(ProxySettings& settings, FileStore& files,
                                   std::filesystem::path backupFile, Leftover leftover,
                                   CallHandler otherCalls)
    : proxy_(settings, files, std::move(backupFile)), otherCalls_(std::move(otherCalls)) {
  // This runs before Register can attach a handler, so the leftover is dealt with before any new
  // switch could touch the same backup.
  if (leftover == Leftover::adopt) {
    proxy_.AdoptLeftoverBackup();
  } else {
    proxy_.RestoreLeftoverBackup();
  }
}

UserProxyService::~UserProxyService() {
  // The handler captures this, so it is detached before the members it uses are destroyed.
  // channel_ is null if Register was not called.
  if (channel_) channel_->setMethodCallHandler(nullptr);
}

void UserProxyService::Register(BinaryMessenger& messenger) {
  channel_ = std::make_unique<MethodChannel>(messenger, VpnHost::kMethodChannel);
  channel_->setMethodCallHandler(
      [this](const MethodCall& call, MethodResult result) { handle(call, result); });
}

void UserProxyService::handle(const MethodCall& call, const MethodResult& result) {
  // True means the call was answered, so returning here keeps result from being completed twice.
  if (AnswerSystemProxyCall(proxy_, call, result)) return;
  if (otherCalls_) {
    otherCalls_(call, result);
  } else {
    result.notImplemented();
  }
}

}  // namespace korvanta
