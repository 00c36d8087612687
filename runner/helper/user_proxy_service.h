#pragma once

// The system proxy switch in a user's own process, on that user's desktop settings, for
// when the privileged helper runs the rest of the VPN service: answers "setSystemProxy"
// and "clearSystemProxy" on the VPN method channel, and hands every other call to
// `otherCalls` ("not implemented" without one). The user's settings from before a
// switch are backed up in `backupFile`, in the user's private folder.

#include <filesystem>
#include <functional>
#include <memory>

#include "channel/binary_messenger.h"
#include "channel/method_call.h"
#include "channel/method_channel.h"
#include "channel/method_result.h"
#include "runner/net/system_proxy.h"
#include "runner/platform/file_store.h"
#include "runner/platform/proxy_settings.h"

namespace korvanta {

class UserProxyService {
 public:
  // What becomes of a backup that an earlier run left behind.
  enum class Leftover {
    // Put back at once: no tunnel can still be using the proxy.
    restore,
    // Kept as this run's own backup: the helper's tunnel, started by this user's
    // korvanta-cli or an earlier window, may still be up and the proxy with it.
    adopt,
  };
  using CallHandler = std::function<void(const MethodCall& call, const MethodResult& result)>;

  // `settings` and `files`, which keeps the backup, must outlive the service.
  UserProxyService(ProxySettings& settings, FileStore& files, std::filesystem::path backupFile,
                   Leftover leftover, CallHandler otherCalls = nullptr);
  // The backup on this machine's disk.
  UserProxyService(ProxySettings& settings, std::filesystem::path backupFile, Leftover leftover,
                   CallHandler otherCalls = nullptr);
  // Removes its handler.
  ~UserProxyService();
  UserProxyService(const UserProxyService&) = delete;
  UserProxyService& operator=(const UserProxyService&) = delete;

  // Answers the VPN method channel on `messenger`, which must outlive the service.
  void Register(BinaryMessenger& messenger);

 private:
  void handle(const MethodCall& call, const MethodResult& result);

  SystemProxy proxy_;
  CallHandler otherCalls_;
  std::unique_ptr<MethodChannel> channel_;
};

}  // namespace korvanta
